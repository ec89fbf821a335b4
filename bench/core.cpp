// Real-time factor of the equaliser: CPU seconds spent per second of stereo audio at 48 kHz,
// in blocks of 512 frames, through processReplacing (conversion, stereo coding, oversampling,
// bands, clip stages, analysers and delay as configured). The counter "rtf" is that factor;
// 0.01 means one per cent of one core.
//
// A closing table gives the band stage of the whole effect at host block sizes (32 to 512
// frames, stereo, 1x): the render with bands less the same render with only the master gain,
// per section, sample and channel, and its ratio to the cost at 512 frames; least times over
// batches of blocks, the configurations in turn.
#include <benchmark/benchmark.h>

#include "bwKQ.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

std::unique_ptr<bwKQ> makeEffectAt48k()
{
    auto fx = std::make_unique<bwKQ>(nullptr);
    const CAStreamBasicDescription format(kRate, 2);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    {
        const CAStreamBasicDescription previous = fx->GetStreamFormat(scope, 0);
        fx->ChangeStreamFormat(scope, 0, previous, format);
    }
    fx->resume();
    return fx;
}

void setReal(bwKQ& fx, int index, float real)
{
    fx.setParameter(index, fx.toNormalized(index, real));
}

// Bands 1 .. bands of the given type spread over the spectrum, band 0 the master gain.
void addBands(bwKQ& fx, int bands, int type, int stackIndex)
{
    for (int k = 1; k <= bands; ++k)
    {
        setReal(fx, bandParam(k, kBandType), static_cast<float>(type));
        setReal(fx, bandParam(k, kBandFreq), 40.0f * static_cast<float>(k) * 3.0f);
        setReal(fx, bandParam(k, kBandGain), (k % 2 ? 3.0f : -3.0f));
        setReal(fx, bandParam(k, kBandStack), static_cast<float>(stackIndex));
    }
    setReal(fx, kNumFilters, static_cast<float>(bands + 1));
}

void runBlocks(benchmark::State& state, bwKQ& fx)
{
    std::vector<float> left(kFrames), right(kFrames);
    uint32_t seed = 1;
    for (int i = 0; i < kFrames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        right[i] = -left[i] * 0.5f;
    }
    std::vector<float> l(kFrames), r(kFrames);
    for (int warm = 0; warm < 200; ++warm)
    {
        l = left;
        r = right;
        float* ch[2] = {l.data(), r.data()};
        fx.processReplacing(ch, ch, kFrames);
    }
    // The copy of the input (two times 512 floats) is timed too; it is small beside the block.
    for (auto _ : state)
    {
        l = left;
        r = right;
        float* ch[2] = {l.data(), r.data()};
        fx.processReplacing(ch, ch, kFrames);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

// 8 peaking bands, stereo, analysers fed after the filters; argument: oversampling mode.
void BM_EightPeakingBands(benchmark::State& state)
{
    auto fx = makeEffectAt48k();
    addBands(*fx, 8, 1, 0);
    setReal(*fx, kOversample, static_cast<float>(state.range(0)));
    setReal(*fx, kFftPosition, kFftOut);
    fx->setParameter(kEditorOpen, 1.0f);
    runBlocks(state, *fx);
}
BENCHMARK(BM_EightPeakingBands)->ArgName("oversample")->Arg(0)->Arg(1)->Arg(2);

// The heaviest chain: 63 bands of four sections each at 4x, soft clipping, analysers fed.
void BM_SixtyThreeBandsFourSections4x(benchmark::State& state)
{
    auto fx = makeEffectAt48k();
    addBands(*fx, 62, 1, 3);
    setReal(*fx, bandParam(0, kBandType), 1.0f);
    setReal(*fx, bandParam(0, kBandStack), 3.0f);
    setReal(*fx, kOversample, 2.0f);
    setReal(*fx, kClipType, 2.0f);
    fx->setParameter(kEditorOpen, 1.0f);
    runBlocks(state, *fx);
}
BENCHMARK(BM_SixtyThreeBandsFourSections4x);

// The kernels of BM_BandStageKernels that this CPU runs.
std::vector<int64_t> kernelsOfThisCpu()
{
    std::vector<int64_t> k{0, 2};
    if (bwFilterChain::avxAvailable())
        k.push_back(3);
    if (bwFilterChain::avx512Available())
        k.push_back(4);
    k.push_back(5);
    return k;
}

// The whole effect with each kernel of the band stage, in one run; kernel 0 runs the bands one
// processBlock after another, as the stage did before its steady bands were fused. Arguments:
// the configuration (0 to 2: eight peaking bands at 1x, 2x, 4x, analysers fed after the
// filters; 3: 63 bands of four sections at 4x, both analysers at 32768 samples, soft clipping)
// and the kernel (bwFilterChain::Kernel: 0 band by band, 2 SSE2, 3 AVX, 4 AVX-512, 5 each group
// by its shape, the default).
void BM_BandStageKernels(benchmark::State& state)
{
    const int config = static_cast<int>(state.range(0));
    bwFilterChain::limitKernel(static_cast<bwFilterChain::Kernel>(state.range(1)));
    auto fx = makeEffectAt48k();
    bwFilterChain::limitKernel(bwFilterChain::Kernel::kByShape);
    if (config < 3)
    {
        addBands(*fx, 8, 1, 0);
        setReal(*fx, kOversample, static_cast<float>(config));
        setReal(*fx, kFftPosition, kFftOut);
    }
    else
    {
        addBands(*fx, 62, 1, 3);
        setReal(*fx, bandParam(0, kBandType), 1.0f);
        setReal(*fx, bandParam(0, kBandStack), 3.0f);
        setReal(*fx, kOversample, 2.0f);
        setReal(*fx, kClipType, 2.0f);
        setReal(*fx, kFftRes, 3.0f);
        setReal(*fx, kViewMode, 1.0f);
    }
    fx->setParameter(kEditorOpen, 1.0f);
    runBlocks(state, *fx);
}
BENCHMARK(BM_BandStageKernels)
    ->ArgNames({"config", "kernel"})
    ->ArgsProduct({{0, 1, 2, 3}, kernelsOfThisCpu()});

// ---- the band stage at host block sizes ------------------------------------------------------

// An effect of that many bands of that stack index beside the master gain (none: the master
// gain alone), and the sections it runs per channel.
struct HostShape
{
    const char* name;
    int bands, stackIndex, sections;
};
const HostShape kHostShapes[] = {{"none", 0, 0, 0}, {"8x1", 8, 0, 8}, {"63x4", 62, 3, 252}};
const int kHostFrames[] = {32, 64, 128, 512};

std::unique_ptr<bwKQ> makeShape(const HostShape& shape)
{
    auto fx = makeEffectAt48k();
    setReal(*fx, kOversample, 0.0f);
    if (shape.bands > 0)
        addBands(*fx, shape.bands, 1, shape.stackIndex);
    if (shape.sections == 252)
    {
        setReal(*fx, bandParam(0, kBandType), 1.0f);
        setReal(*fx, bandParam(0, kBandStack), 3.0f);
    }
    return fx;
}

// The least time of a batch of blocks of each shape, the shapes in turn, in ns per block.
std::vector<double> leastPerShape(int frames)
{
    std::vector<std::unique_ptr<bwKQ>> effects;
    for (const HostShape& shape : kHostShapes)
        effects.push_back(makeShape(shape));
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    uint32_t seed = 1;
    auto refill = [&]
    {
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            l[static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            r[static_cast<size_t>(i)] = -0.5f * l[static_cast<size_t>(i)];
        }
    };
    const int batch = std::max(1, 8192 / frames);
    std::vector<double> least(effects.size(), 1e30);
    for (int round = 0; round < 300; ++round)
        for (size_t e = 0; e < effects.size(); ++e)
        {
            double spent = 0.0;
            for (int b = 0; b < batch; ++b)
            {
                refill();
                float* ch[2] = {l.data(), r.data()};
                const auto start = std::chrono::steady_clock::now();
                effects[e]->processReplacing(ch, ch, frames);
                const auto end = std::chrono::steady_clock::now();
                spent += std::chrono::duration<double, std::nano>(end - start).count();
            }
            // The first rounds settle the bands' glides.
            if (round >= 20)
                least[e] = std::min(least[e], spent / batch);
        }
    return least;
}

void printHostBlockTable()
{
    std::printf(
        "\nthe band stage at host block sizes (stereo, 1x): the render less the master gain's "
        "alone, ns per section, sample and channel (ratio to 512 frames)\n");
    std::printf("%-6s", "bands");
    for (int frames : kHostFrames)
        std::printf(" %15d", frames);
    std::printf("\n");
    std::vector<std::vector<double>> perBlock;
    for (int frames : kHostFrames)
        perBlock.push_back(leastPerShape(frames));
    for (size_t s = 1; s < std::size(kHostShapes); ++s)
    {
        std::printf("%-6s", kHostShapes[s].name);
        const double units512 = 512.0 * kHostShapes[s].sections * 2;
        const double at512 = (perBlock.back()[s] - perBlock.back()[0]) / units512;
        for (size_t f = 0; f < std::size(kHostFrames); ++f)
        {
            const double units = static_cast<double>(kHostFrames[f]) * kHostShapes[s].sections * 2;
            const double ns = (perBlock[f][s] - perBlock[f][0]) / units;
            std::printf(" %7.3f (%5.2f)", ns, ns / at512);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printHostBlockTable();
    benchmark::Shutdown();
    return 0;
}
