// One analysis frame of the analyser per size beside the transform alone as the anchor: every
// iteration times one frame and one transform, and the ratios are printed at the end. A frame
// is one hop of samples fed, which after the first frames makes exactly one transform (copy,
// window, FFT) and one peak update (power, decay, peak hold, publication to the display). Both
// use the form of realFft that it chooses (BW_FFT_PATH=sse2 runs the SSE2 form). The cost of
// display points is measured apart.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bwAnalyzer.h"
#include "fftTimings.h"
#include "realFft.h"

namespace
{
constexpr int kSizes[] = {4096, 8192, 16384, 32768};

std::vector<double> signal(int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 0.3 * std::sin(0.05 * i) + 0.1 * std::sin(0.0007 * i * static_cast<double>(i % 977));
    return x;
}

// A frame of the analyser, beside realFft alone on a copy of the same samples (in the form
// realFft chooses).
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
    const std::vector<double> block = signal(size);
    std::vector<double> a(size);
    std::vector<int> work(realFftWorkEntries(size), 0);
    std::vector<double> trig(size / 2);
    realFft(size, 1, a.data(), work.data(), trig.data());
    fftTimings::timeBeside(
        state, [&] { std::memcpy(a.data(), block.data(), sizeof(double) * size); },
        [&]
        {
            analyzer.feed(x.data(), hop);
            benchmark::DoNotOptimize(analyzer.takeNewFrame(true));
        },
        [&]
        {
            realFft(size, 1, a.data(), work.data(), trig.data());
            benchmark::DoNotOptimize(a.data());
        });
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

void registerAll()
{
    for (int n : kSizes)
        benchmark::RegisterBenchmark("BM_analysisFrame", BM_analysisFrame)
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    for (int n : {4096, 32768})
        benchmark::RegisterBenchmark("BM_spectrumPoints", BM_spectrumPoints)
            ->Arg(n)
            ->Unit(benchmark::kMicrosecond);
}

void printRatios(const fftTimings::Reporter& reporter, bool fastest)
{
    std::printf("\n%s us per analysis frame beside the transform alone, and their ratio\n",
                fastest ? "fastest" : "mean");
    std::printf("%8s %10s %10s %6s\n", "n", "frame", "transform", "ratio");
    for (int n : kSizes)
    {
        const fftTimings::Reporter::Figures f =
            reporter.of("BM_analysisFrame/" + std::to_string(n));
        const double frame = fastest ? f.fastest : f.mean;
        const double fft = fastest ? f.anchorFastest : f.anchorMean;
        if (frame > 0 && fft > 0)
            std::printf("%8d %10.1f %10.1f %6.2f\n", n, frame, fft, frame / fft);
    }
}
} // namespace

int main(int argc, char** argv)
{
    return fftTimings::runAndPrint(argc, argv, registerAll, printRatios);
}
