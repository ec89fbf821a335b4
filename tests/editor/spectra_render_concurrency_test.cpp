// The curve view draws the spectra, the band curves and the band list on the main thread while
// the render thread feeds the analysers and the host changes the analysis size, the view mode
// and the band count: nothing is read outside its allocation and nothing races (run under
// ThreadSanitizer).
#include "curve_support.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace curvetest;

namespace
{

class SpectraRender : public CurveFixture
{
};

} // namespace

TEST_F(SpectraRender, DrawingWhileTheRenderThreadFeedsTheAnalysers)
{
    fx_->recording = false;
    setReal(kEditorOpen, 1);
    setReal(kFftPosition, 1);
    setReal(kViewMode, 1);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread render(
        [&]
        {
            std::vector<float> left(256), right(256);
            long n = 0;
            while (!stop.load())
            {
                for (size_t i = 0; i < left.size(); ++i, ++n)
                {
                    left[i] = 0.4f * std::sin(0.05f * static_cast<float>(n % 100000));
                    right[i] = 0.2f * std::sin(0.3f * static_cast<float>(n % 100000));
                }
                float* channels[2] = {left.data(), right.data()};
                fx_->processReplacing(channels, channels, static_cast<VstInt32>(left.size()));
                blocks.fetch_add(1);
            }
        });
    // Wait until the render thread runs, with a bound so a stuck thread cannot hang the test.
    for (int i = 0; i < 100000 && blocks.load() == 0; ++i)
        std::this_thread::yield();

    for (int round = 0; round < 60; ++round)
    {
        if (round % 10 == 0)
            setReal(kFftRes, static_cast<float>((round / 10) % 4));
        if (round % 7 == 0)
            setReal(kViewMode, static_cast<float>(round % 4));
        if (round % 5 == 0)
            setReal(kNumFilters, static_cast<float>(1 + round % 6));
        auto canvas = paint();
        display_->idle();
        for (const auto& e : canvas->log().ofOp("polygon"))
            for (const CPoint& p : e.points)
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    stop.store(true);
    render.join();
    EXPECT_GT(blocks.load(), 0);
}
