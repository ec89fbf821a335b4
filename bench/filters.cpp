// The ramp path of the band filters beside their steady path, measured side by side in one
// run: every iteration times one block of 512 frames through a filter whose coefficients glide
// (processBlock while a ramp runs), one through the same filter type with fixed coefficients
// (processBlock, the steady path, the anchor), and one through the per-sample path (a virtual
// tick and processSample per sample, what a glide cost before it ran inline). Figures are ns
// per sample, section and channel; "ramp_ratio" is ramp / steady, "per_sample_ratio"
// per-sample / steady. A second set times the plain steady form (section by section) against
// the fast steady path.
#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bwBiquadFilter.h"
#include "bwFilterFactory.h"
#include "bwGainFilter.h"
#include "bwSinglePoleFilter.h"

namespace
{
constexpr int kFrames = 512;

using Clock = std::chrono::steady_clock;

// Channels of random samples and the pointer tables processBlock takes.
struct Buffers
{
    std::vector<std::vector<double>> in, out;
    std::vector<double*> pin, pout;

    explicit Buffers(int channels)
        : in(static_cast<size_t>(channels), std::vector<double>(kFrames)), out(in)
    {
        uint32_t seed = 1;
        for (auto& channel : in)
            for (double& v : channel)
            {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
            }
        for (int c = 0; c < channels; ++c)
        {
            pin.push_back(in[static_cast<size_t>(c)].data());
            pout.push_back(out[static_cast<size_t>(c)].data());
        }
    }
};

std::unique_ptr<bwFilter> makeFilter(int type, int channels, int stack)
{
    static bwFilterFactory factory;
    static const bool filled = (factory.addStandardTypes(), true);
    (void)filled;
    std::unique_ptr<bwFilter> f(factory.create(type));
    f->setup(48000.0, channels);
    f->setStack(stack);
    f->setParams(1200.0, 4.5, 1.1, 0.8);
    for (int i = 0; i < 200; ++i)
        f->tick();
    return f;
}

// A glide that outlasts the run; re-armed should it ever end.
struct Glide
{
    bwFilter& f;
    bool toggle = false;
    void arm()
    {
        f.setRampLength(INT_MAX);
        toggle = !toggle;
        f.setFrequency(toggle ? 1300.0 : 1200.0);
        f.setGain(toggle ? 5.0 : 4.5);
    }
    void keep()
    {
        if (!f.isRampActive())
            arm();
    }
};

template <class F> double timed(F f)
{
    const Clock::time_point start = Clock::now();
    f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void perSamplePath(bwFilter& f, double** in, double** out, int channels)
{
    if (auto* b = dynamic_cast<bwBiquadFilter*>(&f))
        b->processBlockPerSample(in, out, channels, kFrames);
    else if (auto* s = dynamic_cast<bwSinglePoleFilter*>(&f))
        s->processBlockPerSample(in, out, channels, kFrames);
    else
        dynamic_cast<bwGainFilter&>(f).processBlockPerSample(in, out, channels, kFrames);
}

void setFigure(benchmark::State& state, const char* name, double ns, double units)
{
    state.counters[name] = ns / (static_cast<double>(state.iterations()) * units);
}

// Ramp path, steady path and per-sample path of one filter type, interleaved.
void rampBesideSteady(benchmark::State& state, int type, int channels, int stack)
{
    std::unique_ptr<bwFilter> ramping = makeFilter(type, channels, stack);
    std::unique_ptr<bwFilter> steady = makeFilter(type, channels, stack);
    std::unique_ptr<bwFilter> perSample = makeFilter(type, channels, stack);
    Glide glide{*ramping}, glidePerSample{*perSample};
    glide.arm();
    glidePerSample.arm();
    Buffers a(channels), b(channels), c(channels);
    double rampNs = 0.0, steadyNs = 0.0, perSampleNs = 0.0;
    for (auto _ : state)
    {
        rampNs +=
            timed([&] { ramping->processBlock(a.pin.data(), a.pout.data(), channels, kFrames); });
        steadyNs +=
            timed([&] { steady->processBlock(b.pin.data(), b.pout.data(), channels, kFrames); });
        perSampleNs +=
            timed([&] { perSamplePath(*perSample, c.pin.data(), c.pout.data(), channels); });
        benchmark::DoNotOptimize(a.pout[0][kFrames - 1]);
        benchmark::DoNotOptimize(b.pout[0][kFrames - 1]);
        benchmark::DoNotOptimize(c.pout[0][kFrames - 1]);
        benchmark::ClobberMemory();
        glide.keep();
        glidePerSample.keep();
    }
    const double units = static_cast<double>(kFrames) * channels * ramping->sectionCount();
    setFigure(state, "ramp_ns", rampNs, units);
    setFigure(state, "steady_ns", steadyNs, units);
    setFigure(state, "per_sample_ns", perSampleNs, units);
    state.counters["ramp_ratio"] = rampNs / steadyNs;
    state.counters["per_sample_ratio"] = perSampleNs / steadyNs;
}

// The fast steady path beside the plain steady form (section by section over the block).
void steadyBesidePlain(benchmark::State& state, int type, int channels, int stack)
{
    std::unique_ptr<bwFilter> fast = makeFilter(type, channels, stack);
    std::unique_ptr<bwFilter> plain = makeFilter(type, channels, stack);
    Buffers a(channels), b(channels);
    auto* biquad = dynamic_cast<bwBiquadFilter*>(plain.get());
    auto* onePole = dynamic_cast<bwSinglePoleFilter*>(plain.get());
    double fastNs = 0.0, plainNs = 0.0;
    for (auto _ : state)
    {
        fastNs +=
            timed([&] { fast->processBlock(a.pin.data(), a.pout.data(), channels, kFrames); });
        plainNs += timed(
            [&]
            {
                if (biquad != nullptr)
                    biquad->processBlockPlain(b.pin.data(), b.pout.data(), channels, kFrames);
                else
                    onePole->processBlockPlain(b.pin.data(), b.pout.data(), channels, kFrames);
            });
        benchmark::DoNotOptimize(a.pout[0][kFrames - 1]);
        benchmark::DoNotOptimize(b.pout[0][kFrames - 1]);
        benchmark::ClobberMemory();
    }
    const double units = static_cast<double>(kFrames) * channels * fast->sectionCount();
    setFigure(state, "steady_ns", fastNs, units);
    setFigure(state, "plain_ns", plainNs, units);
    state.counters["steady_ratio"] = fastNs / plainNs;
}

void registerAll()
{
    const struct
    {
        const char* name;
        int type;
        bool stacks;
    } families[] = {
        {"twoPole", kFilterTypePeaking, true},
        {"onePole", kFilterType1PLowpass, true},
        {"masterGain", kFilterTypeMasterGain, false},
    };
    for (const auto& family : families)
        for (int channels : {1, 2, 3})
            for (int stack = 1; stack <= (family.stacks ? 4 : 1); ++stack)
            {
                const std::string suffix =
                    "/ch:" + std::to_string(channels) + "/stack:" + std::to_string(stack);
                const int type = family.type;
                benchmark::RegisterBenchmark((std::string(family.name) + "/ramp" + suffix).c_str(),
                                             [=](benchmark::State& s)
                                             { rampBesideSteady(s, type, channels, stack); });
                if (family.stacks)
                    benchmark::RegisterBenchmark(
                        (std::string(family.name) + "/steady" + suffix).c_str(),
                        [=](benchmark::State& s) { steadyBesidePlain(s, type, channels, stack); });
            }
}
} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
