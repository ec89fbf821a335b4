// realFft at the analysis sizes beside FFTW's double real-to-complex transform, in one run,
// with the ratio printed at the end. Both copy the same input into their buffer before each
// transform (realFft works in place), so the copy is in both figures.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "realFft.h"

namespace
{
std::vector<double> input(int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

void BM_realFft(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = input(n);
    std::vector<double> a(n);
    std::vector<int> work(realFftWorkEntries(n), 0);
    std::vector<double> trig(n / 2);
    realFft(n, 1, a.data(), work.data(), trig.data());
    for (auto _ : state)
    {
        std::memcpy(a.data(), x.data(), sizeof(double) * n);
        realFft(n, 1, a.data(), work.data(), trig.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}

void BM_fftw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = input(n);
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    for (auto _ : state)
    {
        std::memcpy(in, x.data(), sizeof(double) * n);
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}

BENCHMARK(BM_realFft)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(32768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fftw)->Arg(4096)->Arg(8192)->Arg(16384)->Arg(32768)->Unit(benchmark::kMicrosecond);

// Console output as usual, and the time per transform kept for the ratio table: the median
// when the run is repeated (--benchmark_repetitions), else the single run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.iterations <= 0)
                continue;
            const double us = run.real_accumulated_time * 1e6 / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] = us;
            else if (run.run_type == Run::RT_Iteration)
                singles[run.benchmark_name()] = us;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double microseconds(const std::string& name) const
    {
        if (medians.count(name))
            return medians.at(name);
        return singles.count(name) ? singles.at(name) : -1.0;
    }
    std::map<std::string, double> medians, singles;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%8s %12s %12s %8s\n", "n", "realFft us", "FFTW us", "ratio");
    for (int n : {4096, 8192, 16384, 32768})
    {
        const std::string ours = "BM_realFft/" + std::to_string(n);
        const std::string theirs = "BM_fftw/" + std::to_string(n);
        const double a = reporter.microseconds(ours), b = reporter.microseconds(theirs);
        if (a <= 0 || b <= 0)
            continue;
        std::printf("%8d %12.2f %12.2f %8.2f\n", n, a, b, a / b);
    }
    benchmark::Shutdown();
    return 0;
}
