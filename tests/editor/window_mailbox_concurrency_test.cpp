// Parameter changes from a host thread while the editor's timer runs on the main thread: the
// editor is only ever touched on the main thread, and once the host stops the controls show
// the effect's last values.
#include "window_support.h"

#include <atomic>
#include <thread>

using windowtest::EditorWindow;

TEST_F(EditorWindow, HostThreadChangesReachTheControlsOnlyThroughTheMainThread)
{
    openWindow();
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            for (int i = 0; i < 400 && !stop.load(); ++i)
            {
                setReal(kFftRes, static_cast<float>(i % 4));
                setReal(kClipType, static_cast<float>((i / 3) % 4));
                setReal(kFreqRangeLow, 20.0f + static_cast<float>(i % 50));
                setReal(bandParam(0, kBandGain), static_cast<float>(i % 13) - 6.0f);
                if (i % 50 == 0)
                    setReal(kStereoMode, static_cast<float>((i / 50) % 2));
            }
        });
    for (int i = 0; i < 50; ++i)
    {
        ticks();
        driver_->idle();
    }
    stop = true;
    host.join();
    ticks();
    EXPECT_EQ(rowOf(kFftRes)->getValue(), fx_->getParameter(kFftRes));
    EXPECT_EQ(rowOf(kClipType)->getValue(), fx_->getParameter(kClipType));
    float low = 0;
    editor_->getHorizontalSlider()->getValues(&low, nullptr);
    EXPECT_EQ(low, fx_->getParameter(kFreqRangeLow));
    EXPECT_EQ(textsOf(editor_->getViewModeRow()), valueTexts(kViewMode));
}
