// The analyser across threads, as the effect uses it: a render thread feeds (under the
// owner's lock, which size changes also take), a display thread reads display points without
// a lock, and a host thread changes the size, the decay, the rate and resets. Run under tsan.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "bwAnalyzer.h"

TEST(AnalyzerConcurrency, DisplayReadsWhileRenderFeedsAndHostResizes)
{
    bwAnalyzer analyzer;
    analyzer.setSampleRate(48000.0);
    std::mutex analyzerLock; // the effect's "analyzer" mutex
    std::atomic<bool> rendering{true};

    std::thread render(
        [&]
        {
            std::vector<double> block(512);
            long n = 0;
            for (int b = 0; b < 400; ++b)
            {
                for (double& v : block)
                    v = 0.5 * std::sin(2 * 3.141592653589793 * 1000.0 * static_cast<double>(n++) /
                                       48000.0);
                std::lock_guard<std::mutex> hold(analyzerLock);
                analyzer.feed(block.data(), 512);
                analyzer.takeNewFrame(true);
            }
            rendering = false;
        });

    std::thread host(
        [&]
        {
            const int sizes[] = {4096, 32768, 8192, 16384};
            for (int i = 0; i < 24; ++i)
            {
                {
                    std::lock_guard<std::mutex> hold(analyzerLock);
                    analyzer.setFftSize(sizes[i % 4]);
                }
                analyzer.setDecayRate(i % 2 ? 30.0f : 120.0f);
                analyzer.reset();
                analyzer.setSampleRate(i % 3 ? 48000.0 : 44100.0);
                std::this_thread::yield();
            }
        });

    long reads = 0;
    std::vector<float> x(702), db(702);
    while (rendering.load() || reads < 50)
    {
        const int n = analyzer.spectrumPoints(30.0f, 20000.0f, x.data(), db.data(), 700);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 700);
        for (int i = 0; i < n; ++i)
            ASSERT_FALSE(std::isnan(db[i])) << i;
        ++reads;
    }
    render.join();
    host.join();
    EXPECT_GE(reads, 50);
}
