// The 2x and 4x decimators (and the 1x copy) per base-rate sample of one channel: blocks of
// 1024 base-rate frames through downsampleBlock, and the whole hold-and-decimate round trip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bwOversampler.h"

namespace
{
constexpr int kFrames = 1024;

std::unique_ptr<bwOversampler> make(int factor)
{
    if (factor == 2)
        return std::make_unique<bwOversampler2IIR>();
    if (factor == 4)
        return std::make_unique<bwOversampler4IIR>();
    return std::make_unique<bwOversampler>();
}

// Time per base-rate sample of one channel (shown with an SI prefix: "n" is ns).
void perSample(benchmark::State& state)
{
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_downsampleBlock(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    auto os = make(factor);
    std::vector<double> wide(static_cast<size_t>(kFrames) * factor), out(kFrames);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = 0.5 * std::sin(0.01 * static_cast<double>(i));
    for (auto _ : state)
    {
        os->downsampleBlock(wide.data(), out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

void BM_roundTrip(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    auto os = make(factor);
    std::vector<double> in(kFrames), wide(static_cast<size_t>(kFrames) * factor), out(kFrames);
    for (int i = 0; i < kFrames; ++i)
        in[i] = 0.5 * std::sin(0.02 * i);
    for (auto _ : state)
    {
        os->upsampleBlock(in.data(), wide.data(), kFrames);
        os->downsampleBlock(wide.data(), out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

BENCHMARK(BM_downsampleBlock)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_roundTrip)->Arg(2)->Arg(4);
} // namespace

BENCHMARK_MAIN();
