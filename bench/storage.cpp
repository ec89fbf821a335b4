// Parameter storage of an Audio Unit element: adding N ids to a new element in a given order
// (descending, or shuffled), beside the same N ids added in ascending order as the anchor, which
// appends in place. Every iteration times one fill of each; the table at the end gives
// microseconds per id and the ratio. Adding costs O(log N) amortised per id in any order, so the
// ratio grows no faster than log N with N; were every addition out of order to copy the whole
// index, it would grow in proportion to N.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "AUScopeElement.h"
#include "fftTimings.h"

namespace
{
constexpr int kCounts[] = {10000, 30000, 60000};
const char* const kOrders[] = {"descending", "shuffled"};

std::vector<AudioUnitParameterID> idsInOrder(int order, int n)
{
    std::vector<AudioUnitParameterID> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), AudioUnitParameterID{1000});
    if (order == 0)
        std::reverse(ids.begin(), ids.end());
    else
        std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    return ids;
}

// A new element given the ids in turn (before initialisation, where unknown ids are added).
void fill(const std::vector<AudioUnitParameterID>& ids)
{
    AUElement element(nullptr);
    for (const AudioUnitParameterID id : ids)
        element.SetParameter(id, 0.5f);
    benchmark::DoNotOptimize(element.GetNumberOfParameters());
}

void BM_addIds(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const std::vector<AudioUnitParameterID> ids = idsInOrder(order, n);
    std::vector<AudioUnitParameterID> ascending = ids;
    std::sort(ascending.begin(), ascending.end());
    fftTimings::timeBeside(
        state, [] {}, [&] { fill(ids); }, [&] { fill(ascending); });
}

void registerAll()
{
    for (int order = 0; order < 2; ++order)
        for (int n : kCounts)
            benchmark::RegisterBenchmark("BM_addIds", BM_addIds)
                ->Args({order, n})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
}

void printRatios(const fftTimings::Reporter& reporter, bool fastest)
{
    std::printf("\n%s us per id added, in the order beside ascending, and their ratio\n",
                fastest ? "fastest" : "mean");
    std::printf("%12s %8s %10s %10s %8s\n", "order", "ids", "order", "ascending", "ratio");
    for (int order = 0; order < 2; ++order)
        for (int n : kCounts)
        {
            const fftTimings::Reporter::Figures f =
                reporter.of("BM_addIds/" + std::to_string(order) + "/" + std::to_string(n));
            const double ours = (fastest ? f.fastest : f.mean) / n;
            const double anchor = (fastest ? f.anchorFastest : f.anchorMean) / n;
            if (ours > 0 && anchor > 0)
                std::printf("%12s %8d %10.3f %10.3f %8.2f\n", kOrders[order], n, ours, anchor,
                            ours / anchor);
        }
}
} // namespace

int main(int argc, char** argv)
{
    return fftTimings::runAndPrint(argc, argv, registerAll, printRatios);
}
