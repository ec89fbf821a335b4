// realFft at the analysis sizes beside FFTW's double real-to-complex transform (FFTW_MEASURE),
// in one run, with the ratios printed at the end. Only the transform is timed: realFft works in
// place, so its input is restored before each transform outside the timed span; FFTW's
// out-of-place plan keeps its input.
//
// Rows: BM_realFft/N/0 is realFft as the product calls it (the fastest form the CPU runs),
// /1 the SSE2 form, /2 the AVX form (skipped without AVX), /3 the plain form.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "realFft.h"

namespace
{
constexpr int kSizes[] = {4096, 8192, 16384, 32768};
constexpr const char* kPathNames[] = {"realFft", "SSE2", "AVX", "plain"};

std::vector<double> input(int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

double seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_realFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int row = static_cast<int>(state.range(1));
    const RealFftPath paths[] = {realFftChosenPath(), RealFftPath::sse2, RealFftPath::avx,
                                 RealFftPath::plain};
    const RealFftPath path = paths[row];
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
    double fastest = 1e9;
    for (auto _ : state)
    {
        std::memcpy(a.data(), x.data(), sizeof(double) * n);
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        realFftOn(path, n, 1, a.data(), work.data(), trig.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
        const double t = seconds(start, std::chrono::steady_clock::now());
        state.SetIterationTime(t);
        fastest = std::min(fastest, t);
    }
    state.counters["min_us"] = fastest * 1e6;
}

void BM_fftw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = input(n);
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    std::memcpy(in, x.data(), sizeof(double) * n);
    double fastest = 1e9;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        const double t = seconds(start, std::chrono::steady_clock::now());
        state.SetIterationTime(t);
        fastest = std::min(fastest, t);
    }
    state.counters["min_us"] = fastest * 1e6;
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

// FFTW and the forms of realFft alternate size by size, so drifts of the machine's load touch
// the figures that are compared with each other alike.
void registerAll()
{
    for (int n : kSizes)
    {
        benchmark::RegisterBenchmark("BM_fftw", BM_fftw)
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        for (int row = 0; row < 4; ++row)
            benchmark::RegisterBenchmark("BM_realFft", BM_realFft)
                ->Args({n, row})
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    }
}

// Console output as usual, and two figures per row kept for the ratio tables: the mean time per
// transform (the median over repetitions when the run is repeated with
// --benchmark_repetitions) and the fastest single transform (the least over repetitions). On a
// shared machine the fastest transform is the steadier figure.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Figures
    {
        double mean = -1.0, fastest = -1.0;
    };
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.iterations <= 0 || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            Figures& f = figures[name];
            const double us = run.real_accumulated_time * 1e6 / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                f.mean = us;
            else if (run.run_type == Run::RT_Iteration)
            {
                if (!repeated.count(name))
                    f.mean = us;
                const double fastest = run.counters.at("min_us").value;
                f.fastest = f.fastest < 0 ? fastest : std::min(f.fastest, fastest);
                if (run.repetitions > 1)
                    repeated.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Figures of(const std::string& name) const
    {
        const auto it = figures.find(name);
        return it == figures.end() ? Figures{} : it->second;
    }
    std::map<std::string, Figures> figures;
    std::set<std::string> repeated;
};

void printRatios(const RatioReporter& reporter, bool fastest)
{
    std::printf("\n%s ns per transform, and the ratio to FFTW's in the same run\n",
                fastest ? "fastest" : "mean");
    std::printf("%8s %9s", "n", "FFTW");
    for (const char* name : kPathNames)
        std::printf(" %9s %6s", name, "ratio");
    std::printf("\n");
    const auto pick = [&](const std::string& name)
    {
        const RatioReporter::Figures f = reporter.of(name);
        return fastest ? f.fastest : f.mean;
    };
    for (int n : kSizes)
    {
        const double fftw = pick("BM_fftw/" + std::to_string(n));
        if (fftw <= 0)
            continue;
        std::printf("%8d %9.0f", n, fftw * 1e3);
        for (int row = 0; row < 4; ++row)
        {
            const double ours = pick("BM_realFft/" + std::to_string(n) + "/" + std::to_string(row));
            if (ours > 0)
                std::printf(" %9.0f %6.2f", ours * 1e3, ours / fftw);
            else
                std::printf(" %9s %6s", "-", "-");
        }
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter, false);
    printRatios(reporter, true);
    benchmark::Shutdown();
    return 0;
}
