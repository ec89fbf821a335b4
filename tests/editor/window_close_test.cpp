// The window closing in the middle of a drag: every gesture the host heard begin is ended, once,
// whether the editor is closed or the host disposes of the view component.
#include "window_support.h"

#include "band_handle_peer.h"

using windowtest::EditorWindow;
using strings = std::vector<std::string>;

namespace
{

struct CloseCase
{
    const char* name;
    bool disposeView; // the host disposes of the view component instead of closing the editor
};

std::ostream& operator<<(std::ostream& os, const CloseCase& c)
{
    return os << c.name;
}

} // namespace

class WindowClose : public EditorWindow, public ::testing::WithParamInterface<CloseCase>
{
protected:
    void closeWindow()
    {
        driver_.reset();
        if (GetParam().disposeView)
        {
            AudioComponentInstanceDispose(view_);
            view_ = nullptr;
        }
        else
        {
            editor_->close();
        }
    }
};

TEST_P(WindowClose, ABandHandleDragEndsItsGestures)
{
    openWindow();
    driver_->idle(); // the curve view builds its handle of band 0, a master gain
    const int gain = bandParam(0, kBandGain);
    const CPoint node = bwBandHandleTestPeer::node(*editor_->getCurveView()->getBands().at(0));
    driver_->mouseDown(node);
    driver_->mouseMove(CPoint(node.x, node.y - 10));
    const std::string g = std::to_string(gain);
    ASSERT_EQ(recorder_->of({gain}), (strings{"begin " + g, "set " + g}));
    closeWindow();
    EXPECT_EQ(recorder_->of({gain}), (strings{"begin " + g, "set " + g, "end " + g}));
}

TEST_P(WindowClose, ARangeSliderDragEndsTheGesturesOfBothEnds)
{
    openWindow();
    editor_->getVerticalSlider()->setValues(0.25f, 0.75f);
    driver_->idle();
    driver_->mouseDown(CPoint(4, 200)); // the bar's body: both ends
    driver_->mouseMove(CPoint(4, 190));
    ASSERT_EQ(recorder_->of({kDbRangeLow, kDbRangeHigh}),
              (strings{"begin 10", "begin 11", "set 10", "set 11"}));
    closeWindow();
    EXPECT_EQ(recorder_->of({kDbRangeLow, kDbRangeHigh}),
              (strings{"begin 10", "begin 11", "set 10", "set 11", "end 10", "end 11"}));
}

INSTANTIATE_TEST_SUITE_P(Closings, WindowClose,
                         ::testing::Values(CloseCase{"EditorCloses", false},
                                           CloseCase{"HostDisposesOfTheView", true}),
                         [](const auto& info) { return std::string(info.param.name); });
