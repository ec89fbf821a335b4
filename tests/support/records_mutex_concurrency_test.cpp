// bwNamedMutex serialises threads: a counter only it guards comes out exact, and the thread
// sanitizer sees every access ordered.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bwNamedMutex.h"

TEST(bwNamedMutexConcurrency, GuardsASharedCounterAcrossThreads)
{
    bwNamedMutex m;
    m.setName("processing");
    long counter = 0;
    std::vector<long> log;
    const int threads = 4, rounds = 20000;

    testing::internal::CaptureStdout();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < rounds; ++i)
                {
                    if (i % 2 == 0)
                    {
                        m.lock("worker");
                        ++counter;
                        m.unlock("worker");
                    }
                    else
                    {
                        bwNamedLock hold(m, "worker scoped");
                        ++counter;
                        if (i % 5000 == 1)
                            log.push_back(t);
                    }
                }
            });
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(counter, static_cast<long>(threads) * rounds);
    EXPECT_EQ(log.size(), static_cast<size_t>(threads * 4));
}

// Two mutexes taken in one fixed order ("processing", then "filters") by several threads at
// once, as the render path and the filter rebuilds do.
TEST(bwNamedMutexConcurrency, NestedInOneOrderNeverDeadlocks)
{
    bwNamedMutex processing, filters;
    processing.setName("processing");
    filters.setName("filters");
    int chain = 0;
    std::thread render(
        [&]
        {
            for (int i = 0; i < 5000; ++i)
            {
                bwNamedLock outer(processing, "processDouble");
                bwNamedLock inner(filters, "processDouble filters");
                chain += 1;
            }
        });
    std::thread rebuild(
        [&]
        {
            for (int i = 0; i < 5000; ++i)
            {
                bwNamedLock only(filters, "recreate filters");
                chain += 2;
            }
        });
    render.join();
    rebuild.join();
    EXPECT_EQ(chain, 15000);
}
