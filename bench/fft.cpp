// realFft at the analysis sizes beside FFTW's double real-to-complex transform (FFTW_MEASURE)
// as the anchor: every iteration times one realFft and one FFTW transform, and the ratios are
// printed at the end. Only the transforms are timed: realFft works in place, so its input is
// restored before each transform outside the timed span; FFTW's out-of-place plan keeps its
// input.
//
// Rows: BM_realFft/N/0 is realFft as the product calls it (the form it chooses), /1 the SSE2
// form, /2 the AVX form (skipped without AVX), /3 the plain form.
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fftTimings.h"
#include "realFft.h"

namespace
{
constexpr int kSizes[] = {4096, 8192, 16384, 32768};
constexpr const char* kRowNames[] = {"realFft", "SSE2", "AVX", "plain"};

std::vector<double> input(int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

// FFTW's plan for one size, on its own buffers.
class FftwTransform
{
public:
    explicit FftwTransform(const std::vector<double>& x)
        : n_(static_cast<int>(x.size())), in_(fftw_alloc_real(x.size())),
          out_(fftw_alloc_complex(x.size() / 2 + 1)),
          plan_(fftw_plan_dft_r2c_1d(n_, in_, out_, FFTW_MEASURE))
    {
        std::memcpy(in_, x.data(), sizeof(double) * x.size());
    }
    ~FftwTransform()
    {
        fftw_destroy_plan(plan_);
        fftw_free(out_);
        fftw_free(in_);
    }
    FftwTransform(const FftwTransform&) = delete;
    FftwTransform& operator=(const FftwTransform&) = delete;
    void run()
    {
        fftw_execute(plan_);
        benchmark::DoNotOptimize(out_);
    }

private:
    int n_;
    double* in_;
    fftw_complex* out_;
    fftw_plan plan_;
};

void BM_realFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const RealFftPath paths[] = {realFftChosenPath(), RealFftPath::sse2, RealFftPath::avx,
                                 RealFftPath::plain};
    const RealFftPath path = paths[state.range(1)];
    if (!realFftPathAvailable(path))
    {
        state.SkipWithError("this CPU does not run the form");
        return;
    }
    const std::vector<double> x = input(n);
    std::vector<double> a(n);
    std::vector<int> work(realFftWorkEntries(n), 0);
    std::vector<double> trig(n / 2);
    realFftOn(path, n, 1, a.data(), work.data(), trig.data());
    FftwTransform fftw(x);
    fftTimings::timeBeside(
        state, [&] { std::memcpy(a.data(), x.data(), sizeof(double) * n); },
        [&]
        {
            realFftOn(path, n, 1, a.data(), work.data(), trig.data());
            benchmark::DoNotOptimize(a.data());
        },
        [&] { fftw.run(); });
}

void registerAll()
{
    for (int n : kSizes)
        for (int row = 0; row < 4; ++row)
            benchmark::RegisterBenchmark("BM_realFft", BM_realFft)
                ->Args({n, row})
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
}

void printRatios(const fftTimings::Reporter& reporter, bool fastest)
{
    std::printf("\n%s ns per transform beside FFTW's in the same loop, and their ratio\n",
                fastest ? "fastest" : "mean");
    std::printf("%8s", "n");
    for (const char* name : kRowNames)
        std::printf(" %9s %9s %6s", name, "FFTW", "ratio");
    std::printf("\n");
    for (int n : kSizes)
    {
        std::printf("%8d", n);
        for (int row = 0; row < 4; ++row)
        {
            const fftTimings::Reporter::Figures f =
                reporter.of("BM_realFft/" + std::to_string(n) + "/" + std::to_string(row));
            const double ours = fastest ? f.fastest : f.mean;
            const double fftw = fastest ? f.anchorFastest : f.anchorMean;
            if (ours > 0 && fftw > 0)
                std::printf(" %9.0f %9.0f %6.2f", ours * 1e3, fftw * 1e3, ours / fftw);
            else
                std::printf(" %9s %9s %6s", "-", "-", "-");
        }
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    return fftTimings::runAndPrint(argc, argv, registerAll, printRatios);
}
