// The steady band chain per sample, section and channel ("per_smp_sec_ch"), in blocks of 512
// frames: the equaliser's chain (bwFilterChain, peaking bands) beside the anchor, a fused SSE2
// chain written plainly here (both channels in one vector, up to four consecutive sections
// sample by sample with their states in registers), measured in the same run; a table of the
// ratios closes the run. Also the band-by-band form (each band's processBlock) and one channel.
//
// A second table takes the least time of single blocks of each form, the forms in turn, which a
// shared machine disturbs less. `--kernel=byShape|avx512|avx|sse2|plain` (or the environment
// variable BW_CHAIN_KERNEL) picks the chain's kernel for those; the default is the fastest this
// CPU runs.
//
// A third table gives every form of the chain side by side (plain, SSE2, AVX, AVX-512 and the
// choice by shape, and band by band) at host block sizes of 32 to 512 frames, each with its
// ratio to the anchor run on the same blocks: least times over batches of blocks, the forms in
// turn.
#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bwBiquadFilter.h"
#include "bwFilterChain.h"

namespace
{
constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

bwFilterChain::Kernel gKernel = bwFilterChain::fastestKernel();

const char* kernelName(bwFilterChain::Kernel k)
{
    switch (k)
    {
    case bwFilterChain::Kernel::kByShape:
        return "byShape";
    case bwFilterChain::Kernel::kAvx512:
        return "avx512";
    case bwFilterChain::Kernel::kAvx:
        return "avx";
    case bwFilterChain::Kernel::kSse2:
        return "sse2";
    case bwFilterChain::Kernel::kPlain:
        return "plain";
    case bwFilterChain::Kernel::kEachBand:
        break;
    }
    return "eachBand";
}

// Peaking bands spread over the spectrum, settled, each on both channels.
struct Bands
{
    std::vector<std::unique_ptr<bwPeakingEq>> filters;
    std::vector<bwChainBand> chain;

    Bands(int count, int stack, int channels)
    {
        for (int k = 0; k < count; ++k)
        {
            auto f = std::make_unique<bwPeakingEq>();
            f->setup(kRate, 2);
            f->setStack(stack);
            f->setParams(40.0 * 1.1 * (k + 1), k % 2 ? 3.0 : -3.0, 0.71, 1.0 + 0.01 * k);
            for (int i = 0; i < 200; ++i)
                f->tick();
            chain.push_back({f.get(), 0, channels});
            filters.push_back(std::move(f));
        }
    }
};

// Two channels of noise.
struct Buffers
{
    std::vector<double> samples[2];
    double* pointers[2];

    Buffers()
    {
        uint32_t seed = 1;
        for (auto& channel : samples)
        {
            channel.resize(kFrames);
            for (double& v : channel)
            {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
            }
        }
        pointers[0] = samples[0].data();
        pointers[1] = samples[1].data();
    }
};

// ---- the anchor -----------------------------------------------------------------------------

// One two-pole section of both channels: its coefficients in both lanes, the state per lane.
struct AnchorSection
{
    __m128d b0, b1, b2, a1, a2, s1, s2;
};

// The states of N sections of both channels.
template <int N> struct AnchorStates
{
    __m128d s1[N], s2[N];
};

// N consecutive sections of both channels, sample by sample, in place.
template <int N> void anchorPass(AnchorSection* sec, double* l, double* r, int frames)
{
    const __m128d flush = _mm_set1_pd(kCascadeFlush);
    AnchorStates<N> st;
    for (int k = 0; k < N; ++k)
    {
        st.s1[k] = sec[k].s1;
        st.s2[k] = sec[k].s2;
    }
    // A copy held as a whole, so that the compiler keeps it in registers.
    AnchorStates<N> s = st;
    for (int i = 0; i < frames; ++i)
    {
        __m128d x = _mm_loadh_pd(_mm_load_sd(l + i), r + i);
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            const AnchorSection& c = sec[k];
            const __m128d y =
                _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(c.b0, x), s.s1[k]), flush), flush);
            s.s1[k] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(c.b1, x), _mm_mul_pd(c.a1, y)), s.s2[k]);
            s.s2[k] = _mm_sub_pd(_mm_mul_pd(c.b2, x), _mm_mul_pd(c.a2, y));
            x = y;
        }
        _mm_storel_pd(l + i, x);
        _mm_storeh_pd(r + i, x);
    }
    st = s;
    for (int k = 0; k < N; ++k)
    {
        sec[k].s1 = st.s1[k];
        sec[k].s2 = st.s2[k];
    }
}

// Every section of the chain, four at a time.
void anchorChain(std::vector<AnchorSection>& sections, double* l, double* r, int frames)
{
    const int n = static_cast<int>(sections.size());
    for (int k = 0; k < n; k += 4)
    {
        AnchorSection* s = sections.data() + k;
        switch (n - k)
        {
        case 1:
            anchorPass<1>(s, l, r, frames);
            break;
        case 2:
            anchorPass<2>(s, l, r, frames);
            break;
        case 3:
            anchorPass<3>(s, l, r, frames);
            break;
        default:
            anchorPass<4>(s, l, r, frames);
            break;
        }
    }
}

// The anchor's sections for the bands: their coefficients, zero state.
std::vector<AnchorSection> anchorSections(const Bands& bands)
{
    std::vector<AnchorSection> sections;
    for (const auto& f : bands.filters)
    {
        const bwBiquadCoefficients c = f->working();
        for (int s = 0; s < f->sectionCount(); ++s)
            sections.push_back({_mm_set1_pd(c.b0), _mm_set1_pd(c.b1), _mm_set1_pd(c.b2),
                                _mm_set1_pd(c.a1), _mm_set1_pd(c.a2), _mm_setzero_pd(),
                                _mm_setzero_pd()});
    }
    return sections;
}

// ---- the benchmarks -------------------------------------------------------------------------

enum Form
{
    kChain,    // bwFilterChain::process
    kEachBand, // each band's processBlock
    kAnchor,   // the fused SSE2 anchor
};

void perSectionSampleChannel(benchmark::State& state, int sections, int channels)
{
    state.counters["per_smp_sec_ch"] = benchmark::Counter(
        static_cast<double>(kFrames) * sections * channels,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void run(benchmark::State& state, Form form, int count, int stack, int channels)
{
    Bands bands(count, stack, channels);
    Buffers buffers;
    bwFilterChain chain(count, 2);
    chain.setKernel(gKernel);
    std::vector<AnchorSection> anchor = anchorSections(bands);
    for (auto _ : state)
    {
        switch (form)
        {
        case kChain:
            chain.process(bands.chain.data(), count, buffers.pointers, channels, kFrames);
            break;
        case kEachBand:
            bwFilterChain::processEachBand(bands.chain.data(), count, buffers.pointers, channels,
                                           kFrames);
            break;
        case kAnchor:
            anchorChain(anchor, buffers.pointers[0], buffers.pointers[1], kFrames);
            break;
        }
        benchmark::DoNotOptimize(buffers.pointers[0][kFrames - 1]);
        benchmark::ClobberMemory();
    }
    perSectionSampleChannel(state, count * stack, channels);
}

struct Config
{
    const char* name;
    int bands, stack;
};
const Config kConfigs[] = {{"8x1", 8, 1}, {"63x4", 63, 4}};

std::string benchName(const char* form, const Config& c, int channels)
{
    return std::string(form) + "/" + c.name + "/ch:" + std::to_string(channels);
}

// The least of the repetitions, beside the mean and the median: on a shared machine the least
// is the run that others disturbed least.
void withMinimum(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", [](const std::vector<double>& v)
                         { return *std::min_element(v.begin(), v.end()); });
}

void registerAll()
{
    for (const Config& c : kConfigs)
    {
        const Config config = c;
        withMinimum(
            benchmark::RegisterBenchmark(benchName("anchor", c, 2).c_str(), [=](benchmark::State& s)
                                         { run(s, kAnchor, config.bands, config.stack, 2); }));
        for (int channels : {2, 1})
        {
            benchmark::RegisterBenchmark(benchName("chain", c, channels).c_str(),
                                         [=](benchmark::State& s)
                                         { run(s, kChain, config.bands, config.stack, channels); });
            benchmark::RegisterBenchmark(
                benchName("eachBand", c, channels).c_str(), [=](benchmark::State& s)
                { run(s, kEachBand, config.bands, config.stack, channels); });
        }
    }
}

// True when the chain and the anchor give the same samples for the configuration: the anchor
// is only a fair yardstick for the same arithmetic.
bool anchorAgrees(const Config& c)
{
    Bands bands(c.bands, c.stack, 2);
    std::vector<AnchorSection> anchor = anchorSections(bands);
    Buffers a, b;
    bwFilterChain chain(c.bands, 2);
    chain.setKernel(gKernel);
    chain.process(bands.chain.data(), c.bands, a.pointers, 2, kFrames);
    anchorChain(anchor, b.pointers[0], b.pointers[1], kFrames);
    return a.samples[0] == b.samples[0] && a.samples[1] == b.samples[1];
}

// The least time of one block of each form, the forms taken in turn over many rounds so that
// all meet the same load: on a shared machine the least is the block that others disturbed
// least. Prints ns per sample, section and channel, and the ratios to the anchor.
void printPairedLeast(const Config& c)
{
    Bands stereo(c.bands, c.stack, 2), mono(c.bands, c.stack, 1);
    std::vector<AnchorSection> anchor = anchorSections(stereo);
    Buffers buffers;
    bwFilterChain chain2(c.bands, 2), chain1(c.bands, 2);
    chain2.setKernel(gKernel);
    chain1.setKernel(gKernel);
    const std::function<void()> forms[] = {
        [&] { anchorChain(anchor, buffers.pointers[0], buffers.pointers[1], kFrames); },
        [&] { chain2.process(stereo.chain.data(), c.bands, buffers.pointers, 2, kFrames); },
        [&] { chain1.process(mono.chain.data(), c.bands, buffers.pointers, 1, kFrames); },
        [&] {
            bwFilterChain::processEachBand(stereo.chain.data(), c.bands, buffers.pointers, 2,
                                           kFrames);
        },
    };
    double least[4] = {1e30, 1e30, 1e30, 1e30};
    const int rounds = 20000 / (c.bands * c.stack) + 100;
    for (int r = 0; r < rounds; ++r)
        for (int f = 0; f < 4; ++f)
        {
            const auto start = std::chrono::steady_clock::now();
            forms[f]();
            const auto end = std::chrono::steady_clock::now();
            least[f] =
                std::min(least[f], std::chrono::duration<double, std::nano>(end - start).count());
        }
    const double units = static_cast<double>(kFrames) * c.bands * c.stack;
    const double a = least[0] / units / 2, s2 = least[1] / units / 2, s1 = least[2] / units,
                 e = least[3] / units / 2;
    std::printf("%-6s %10.3f %10.3f %6.2f %10.3f %6.2f %10.3f %6.2f\n", c.name, a, s2, s2 / a, s1,
                s1 / a, e, e / a);
}

// ---- every form at host block sizes ---------------------------------------------------------

// A chain shape of the form table: bands x sections per band, on one channel or two.
struct Shape
{
    const char* name;
    int bands, stack, channels;
};
const Shape kShapes[] = {{"8x1", 8, 1, 2},
                         {"16x2", 16, 2, 2},
                         {"63x4", 63, 4, 2},
                         {"1x1 mono", 1, 1, 1},
                         {"1x2 mono", 1, 2, 1}};
const int kHostBlocks[] = {32, 64, 128, 512};
// The forms of the table after the anchor: the chain with each kernel, then band by band.
const bwFilterChain::Kernel kTableForms[] = {
    bwFilterChain::Kernel::kPlain, bwFilterChain::Kernel::kSse2, bwFilterChain::Kernel::kAvx,
    bwFilterChain::Kernel::kAvx512, bwFilterChain::Kernel::kByShape};
constexpr int kTableFormCount = static_cast<int>(std::size(kTableForms));
// Frames per timed batch: enough blocks that the clock's own cost disappears.
constexpr int kBatchFrames = 8192;

// The least time of a batch of each form, the forms in turn; ns per section, sample and
// channel, negative for a form this CPU does not run.
std::vector<double> leastPerForm(const Shape& shape, int frames, double budget = 2e8)
{
    Bands bands(shape.bands, shape.stack, shape.channels);
    std::vector<AnchorSection> anchor = anchorSections(bands);
    Buffers buffers;
    std::vector<std::unique_ptr<bwFilterChain>> chains;
    std::vector<std::function<void()>> forms{
        [&] { anchorChain(anchor, buffers.pointers[0], buffers.pointers[1], frames); }};
    std::vector<bool> runs{true};
    for (bwFilterChain::Kernel k : kTableForms)
    {
        chains.push_back(std::make_unique<bwFilterChain>(shape.bands, 2));
        chains.back()->setKernel(k);
        runs.push_back(chains.back()->kernel() == k);
        bwFilterChain* chain = chains.back().get();
        forms.emplace_back(
            [&, chain] {
                chain->process(bands.chain.data(), shape.bands, buffers.pointers, shape.channels,
                               frames);
            });
    }
    forms.emplace_back(
        [&]
        {
            bwFilterChain::processEachBand(bands.chain.data(), shape.bands, buffers.pointers,
                                           shape.channels, frames);
        });
    runs.push_back(true);
    const int batch = std::max(1, kBatchFrames / frames);
    const double units = static_cast<double>(batch) * frames * shape.bands * shape.stack;
    const int rounds =
        static_cast<int>(std::clamp(budget / (units * shape.channels), 10.0, 2000.0));
    std::vector<double> least(forms.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (size_t f = 0; f < forms.size(); ++f)
        {
            if (!runs[f])
                continue;
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < batch; ++b)
                forms[f]();
            const auto end = std::chrono::steady_clock::now();
            least[f] =
                std::min(least[f], std::chrono::duration<double, std::nano>(end - start).count());
        }
    for (size_t f = 0; f < forms.size(); ++f)
        // The anchor always runs both channels.
        least[f] = runs[f] ? least[f] / units / (f == 0 ? 2 : shape.channels) : -1.0;
    return least;
}

void printFormTable()
{
    std::printf("\nevery form at host block sizes: least batch times, forms in turn; ns per "
                "sample, section and channel (ratio to the anchor on the same blocks)\n");
    std::printf("%-9s %5s %7s", "chain", "block", "anchor");
    for (bwFilterChain::Kernel k : kTableForms)
        std::printf(" %15s", kernelName(k));
    std::printf(" %15s\n", "eachBand");
    for (const Shape& shape : kShapes)
        for (int frames : kHostBlocks)
        {
            const std::vector<double> ns = leastPerForm(shape, frames);
            std::printf("%-9s %5d %7.3f", shape.name, frames, ns[0]);
            for (size_t f = 1; f < ns.size(); ++f)
                if (ns[f] < 0)
                    std::printf(" %15s", "-");
                else
                    std::printf(" %7.3f (%5.2f)", ns[f], ns[f] / ns[0]);
            std::printf("\n");
        }
}

// The forms for one band of 1 to 32 sections (as bands of one section) on one channel or two,
// for choosing the form by shape: `--sweep` prints this alone.
void printSweep()
{
    std::printf("sweep: ns per sample, section and channel\n%-3s %-4s %5s", "ch", "secs", "block");
    for (bwFilterChain::Kernel k : kTableForms)
        std::printf(" %8s", kernelName(k));
    std::printf(" %8s\n", "eachBand");
    for (int channels : {1, 2})
        for (int sections = 1; sections <= 32; ++sections)
            for (int frames : {32, 64, 512})
            {
                char name[32];
                std::snprintf(name, sizeof name, "%d", sections);
                const std::vector<double> ns =
                    leastPerForm(Shape{name, sections, 1, channels}, frames, 2e7);
                std::printf("%-3d %-4d %5d", channels, sections, frames);
                for (size_t f = 1; f < ns.size(); ++f)
                    std::printf(" %8.3f", ns[f]);
                std::printf("\n");
            }
}

// Console output as usual, and the counter kept for the ratio table: the least of the
// repetitions when the run is repeated (--benchmark_repetitions), else the single run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("per_smp_sec_ch");
            if (it == run.counters.end())
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                least[run.run_name.function_name] = it->second.value;
            else if (run.run_type == Run::RT_Iteration)
                singles[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ns(const std::string& name) const
    {
        if (least.count(name))
            return least.at(name) * 1e9;
        return singles.count(name) ? singles.at(name) * 1e9 : -1.0;
    }
    std::map<std::string, double> least, singles;
};

// Takes --kernel=... out of the arguments; false for an unknown kernel.
bool takeKernel(int& argc, char** argv)
{
    const char* choice = std::getenv("BW_CHAIN_KERNEL");
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--kernel=", 9) == 0)
            choice = argv[i] + 9;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (choice == nullptr)
        return true;
    const std::string k(choice);
    if (k == "byShape")
        gKernel = bwFilterChain::Kernel::kByShape;
    else if (k == "avx512")
        gKernel = bwFilterChain::Kernel::kAvx512;
    else if (k == "avx")
        gKernel = bwFilterChain::Kernel::kAvx;
    else if (k == "sse2")
        gKernel = bwFilterChain::Kernel::kSse2;
    else if (k == "plain")
        gKernel = bwFilterChain::Kernel::kPlain;
    else
        return false;
    // A kernel the CPU cannot run falls back, as the chain does.
    bwFilterChain probe(1, 1);
    probe.setKernel(gKernel);
    gKernel = probe.kernel();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!takeKernel(argc, argv))
    {
        std::fprintf(stderr, "unknown kernel: use byShape, avx512, avx, sse2 or plain\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--sweep") == 0)
    {
        printSweep();
        return 0;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("chain kernel: %s (AVX %s on this CPU)\n", kernelName(gKernel),
                bwFilterChain::avxAvailable() ? "available" : "not available");
    for (const Config& c : kConfigs)
        if (!anchorAgrees(c))
            std::printf("warning: the anchor's samples differ from the chain's for %s\n", c.name);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nns per sample, section and channel; kernel %s\n", kernelName(gKernel));
    std::printf("%-6s %-4s %10s %10s %8s %10s %8s\n", "chain", "ch", "chain", "anchor", "ratio",
                "eachBand", "ratio");
    for (const Config& c : kConfigs)
        for (int channels : {2, 1})
        {
            const double ours = reporter.ns(benchName("chain", c, channels));
            const double anchor = reporter.ns(benchName("anchor", c, 2));
            const double each = reporter.ns(benchName("eachBand", c, channels));
            if (ours <= 0 || anchor <= 0 || each <= 0)
                continue;
            std::printf("%-6s %-4d %10.3f %10.3f %8.2f %10.3f %8.2f\n", c.name, channels, ours,
                        anchor, ours / anchor, each, each / anchor);
        }
    std::printf("\nleast block times, forms in turn; ns per sample, section and channel; kernel "
                "%s\n",
                kernelName(gKernel));
    std::printf("%-6s %10s %10s %6s %10s %6s %10s %6s\n", "chain", "anchor", "stereo", "ratio",
                "mono", "ratio", "eachBand", "ratio");
    for (const Config& c : kConfigs)
        printPairedLeast(c);
    printFormTable();
    benchmark::Shutdown();
    return 0;
}
