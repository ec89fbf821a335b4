// One analysis frame of the analyser per size: feeding one hop of samples, which after the
// first frames makes exactly one transform (copy, window, FFT) and one peak update (power,
// decay, peak hold). The cost of display points is measured beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bwAnalyzer.h"

namespace
{
std::vector<double> signal(int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 0.3 * std::sin(0.05 * i) + 0.1 * std::sin(0.0007 * i * static_cast<double>(i % 977));
    return x;
}

void BM_analysisFrame(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    bwAnalyzer analyzer;
    analyzer.setSampleRate(44100.0);
    analyzer.setFftSize(size);
    const int hop = analyzer.hop();
    const std::vector<double> x = signal(hop);
    // Brings the transform and the peak-update counters together.
    for (int i = 0; i < 4; ++i)
        analyzer.feed(x.data(), hop);
    for (auto _ : state)
    {
        analyzer.feed(x.data(), hop);
        benchmark::DoNotOptimize(analyzer.takeNewFrame(true));
    }
}

void BM_spectrumPoints(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    bwAnalyzer analyzer;
    analyzer.setSampleRate(44100.0);
    analyzer.setFftSize(size);
    const std::vector<double> x = signal(size * 2);
    analyzer.feed(x.data(), size * 2);
    const int count = 659; // a 705-pixel curve view
    std::vector<float> px(count + 2), db(count + 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            analyzer.spectrumPoints(20.0f, 20000.0f, px.data(), db.data(), count));
}

BENCHMARK(BM_analysisFrame)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_spectrumPoints)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
