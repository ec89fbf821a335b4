// The curve view inside the real editor window: a press commits the number being typed before
// anything else, a spectrum frame from the render path is cleared and redrawn by the editor's
// timer, and mono output shows the single spectrum whatever the View Mode.
#include "window_support.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bwFilterTypePopup.h"

using namespace windowtest;

namespace
{

class CurveInWindow : public EditorWindow
{
protected:
    // Renders frames of a 1 kHz sine through the effect, as the host's render thread would.
    void render(int frames)
    {
        std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
        for (int i = 0; i < frames; ++i)
            left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] =
                0.5f *
                std::sin(2 * 3.14159265f * 1000.0f * static_cast<float>(phase_++) / 44100.0f);
        for (int start = 0; start < frames; start += 512)
        {
            float* channels[2] = {left.data() + start, right.data() + start};
            fx_->processReplacing(channels, channels, std::min(512, frames - start));
        }
    }
    long phase_ = 0;
};

} // namespace

TEST_F(CurveInWindow, APressOnTheCurveViewFirstCommitsTheNumberBeingTyped)
{
    openWindow();
    bwKQDisplay* curve = editor_->getCurveView();
    ASSERT_NE(curve, nullptr);
    const int gain = bandParam(0, kBandGain);
    editor_->showNumberEntry(CRect(10, 10, 60, 25), "0.0", gain);
    driver_->typeText("6");
    driver_->mouseDown(CPoint(300, 330));
    EXPECT_NEAR(fx_->getParameterReal(gain), 6.0f, 1e-4f);
    EXPECT_FALSE(editor_->getNumberField()->isAttached());
    EXPECT_TRUE(curve->getChooser()->open()) << "and then the press goes on as usual";
    driver_->mouseUp(CPoint(300, 330));
}

TEST_F(CurveInWindow, ANewSpectrumFrameIsClearedAndRedrawnByTheEditorsTimer)
{
    openWindow();
    setReal(kFftPosition, 1);
    ticks(2);
    driver_->idle();
    ASSERT_EQ(fx_->getParameter(kNewAnalyzerFrame), 0);
    render(16384);
    ASSERT_EQ(fx_->getParameter(kNewAnalyzerFrame), 1) << "the render path raised the flag";
    bwKQDisplay* curve = editor_->getCurveView();
    curve->setDirty(false);
    ticks(1);
    EXPECT_EQ(fx_->getParameter(kNewAnalyzerFrame), 0);
    EXPECT_TRUE(curve->isDirty());
}

TEST_F(CurveInWindow, MonoOutputShowsTheOneSpectrumWhateverTheViewMode)
{
    openWindow(1);
    ASSERT_EQ(fx_->numProcessChannelsNow(), 1);
    setReal(kFftPosition, 1);
    setReal(kViewMode, 1);
    ticks(1);
    render(16384);
    testkit::Canvas canvas(720, 445);
    editor_->getCurveView()->draw(canvas.context());
    int blue = 0, others = 0;
    for (const auto& e : canvas.log().ofOp("polygon"))
    {
        const CColor c = e.style == kDrawFilled ? e.fillColor : e.frameColor;
        if (c == MakeCColor(17, 81, 192, 120))
            ++blue;
        else if (c == MakeCColor(10, 200, 80, 120) || c == MakeCColor(160, 10, 40, 120))
            ++others;
    }
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(others, 0);
}
