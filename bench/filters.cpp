// Cost of the band filters per sample, per section and per channel ("per_smp_sec_ch"), in
// blocks of 512 frames: the steady path (processBlock with fixed coefficients; for the two-
// and one-pole families also their plain section-by-section form) and the ramp path
// (processBlock while a coefficient glide runs, one virtual tick and processSample per sample).
#include <benchmark/benchmark.h>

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

enum Path
{
    kSteady,
    kPlain,
    kRamp
};

void runFilter(benchmark::State& state, int type, Path path, int channels, int stack)
{
    bwFilterFactory factory;
    factory.addStandardTypes();
    std::unique_ptr<bwFilter> f(factory.create(type));
    f->setup(48000.0, channels);
    f->setStack(stack);
    f->setParams(1200.0, 4.5, 1.1, 0.8);
    for (int i = 0; i < 200; ++i)
        f->tick();

    std::vector<std::vector<double>> in(static_cast<size_t>(channels),
                                        std::vector<double>(kFrames));
    std::vector<std::vector<double>> out = in;
    uint32_t seed = 1;
    for (auto& channel : in)
        for (double& v : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        }
    std::vector<double*> pin, pout;
    for (int c = 0; c < channels; ++c)
    {
        pin.push_back(in[static_cast<size_t>(c)].data());
        pout.push_back(out[static_cast<size_t>(c)].data());
    }

    // A glide long enough to outlast the run; re-armed should it ever end.
    bool toggle = false;
    auto arm = [&]
    {
        f->setRampLength(INT_MAX);
        toggle = !toggle;
        f->setFrequency(toggle ? 1300.0 : 1200.0);
        f->setGain(toggle ? 5.0 : 4.5);
    };
    if (path == kRamp)
        arm();

    auto* biquad = dynamic_cast<bwBiquadFilter*>(f.get());
    auto* onePole = dynamic_cast<bwSinglePoleFilter*>(f.get());
    for (auto _ : state)
    {
        if (path == kPlain && biquad != nullptr)
            biquad->processBlockPlain(pin.data(), pout.data(), channels, kFrames);
        else if (path == kPlain && onePole != nullptr)
            onePole->processBlockPlain(pin.data(), pout.data(), channels, kFrames);
        else
            f->processBlock(pin.data(), pout.data(), channels, kFrames);
        benchmark::DoNotOptimize(pout[0][kFrames - 1]);
        benchmark::ClobberMemory();
        if (path == kRamp && !f->isRampActive())
            arm();
    }
    const double units = static_cast<double>(kFrames) * channels * f->sectionCount();
    // Seconds per sample, section and channel; shown with an SI prefix ("1.5n" = 1.5 ns).
    state.counters["per_smp_sec_ch"] = benchmark::Counter(
        units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerAll()
{
    const struct
    {
        const char* family;
        int type;
        bool stacks;
        bool plain;
    } families[] = {
        {"twoPole", kFilterTypePeaking, true, true},
        {"onePole", kFilterType1PLowpass, true, true},
        {"masterGain", kFilterTypeMasterGain, false, false},
    };
    const struct
    {
        const char* name;
        Path path;
    } paths[] = {{"steady", kSteady}, {"plain", kPlain}, {"ramp", kRamp}};
    for (const auto& family : families)
        for (const auto& path : paths)
        {
            if (path.path == kPlain && !family.plain)
                continue;
            for (int channels : {1, 2})
                for (int stack = 1; stack <= (family.stacks ? 4 : 1); ++stack)
                {
                    const std::string name = std::string(family.family) + "/" + path.name +
                                             "/ch:" + std::to_string(channels) +
                                             "/stack:" + std::to_string(stack);
                    const int type = family.type;
                    const Path p = path.path;
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s)
                                                 { runFilter(s, type, p, channels, stack); });
                }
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
