// Timing helpers of the FFT and analyser benchmarks. A row times two calls in alternation in
// each iteration, the project's figure and its anchor, so that the load of a shared machine
// touches both alike; their ratio comes from the same loop. Only the calls are timed, so a row
// can restore its input between them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fftTimings
{
template <class Call> double timed(Call& call)
{
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    call();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the loop: per iteration prepare() untimed, ours() timed, prepare() again, anchor() timed.
// The row's time is ours; the counters "anchor_us" (mean), "min_us" and "anchor_min_us" (the
// fastest single calls) come along.
template <class Prepare, class Ours, class Anchor>
void timeBeside(benchmark::State& state, Prepare prepare, Ours ours, Anchor anchor)
{
    double fastest = 1e9, anchorFastest = 1e9, anchorTotal = 0.0;
    for (auto _ : state)
    {
        prepare();
        const double t = timed(ours);
        prepare();
        const double u = timed(anchor);
        state.SetIterationTime(t);
        fastest = std::min(fastest, t);
        anchorFastest = std::min(anchorFastest, u);
        anchorTotal += u;
    }
    state.counters["anchor_us"] =
        benchmark::Counter(anchorTotal * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["min_us"] = fastest * 1e6;
    state.counters["anchor_min_us"] = anchorFastest * 1e6;
}

// Console output as usual, and per row ("name/args") the figures of both calls for the ratio
// tables: the mean time per call (the median over repetitions when the run is repeated with
// --benchmark_repetitions) and the fastest single call (the least over repetitions). On a
// shared machine the fastest call is the steadier figure.
class Reporter : public benchmark::ConsoleReporter
{
public:
    struct Figures
    {
        // Microseconds; -1 where the row did not run.
        double mean = -1.0, fastest = -1.0, anchorMean = -1.0, anchorFastest = -1.0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                collect(run);
        ConsoleReporter::ReportRuns(runs);
    }

    Figures of(const std::string& name) const
    {
        const auto it = figures_.find(name);
        return it == figures_.end() ? Figures{} : it->second;
    }

private:
    static double counter(const Run& run, const char* name)
    {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? -1.0 : it->second.value;
    }
    static double least(double a, double b) { return a < 0 ? b : std::min(a, b); }

    void collect(const Run& run)
    {
        const std::string name = run.run_name.function_name + "/" + run.run_name.args;
        Figures& f = figures_[name];
        const double us = run.real_accumulated_time * 1e6 / static_cast<double>(run.iterations);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        {
            f.mean = us;
            f.anchorMean = counter(run, "anchor_us");
        }
        else if (run.run_type == Run::RT_Iteration)
        {
            if (!repeated_.count(name))
            {
                f.mean = us;
                f.anchorMean = counter(run, "anchor_us");
            }
            if (run.repetitions > 1)
                repeated_.insert(name);
            f.fastest = least(f.fastest, counter(run, "min_us"));
            f.anchorFastest = least(f.anchorFastest, counter(run, "anchor_min_us"));
        }
    }

    std::map<std::string, Figures> figures_;
    std::set<std::string> repeated_;
};

// A benchmark program's main: registers its rows, runs them with the reporter, then prints its
// ratio table of the mean figures and of the fastest ones.
inline int runAndPrint(int argc, char** argv, void (*registerRows)(),
                       void (*printTable)(const Reporter&, bool fastest))
{
    benchmark::Initialize(&argc, argv);
    registerRows();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter, false);
    printTable(reporter, true);
    benchmark::Shutdown();
    return 0;
}
} // namespace fftTimings
