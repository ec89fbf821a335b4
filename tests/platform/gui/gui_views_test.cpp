// Views, containers and the frame: reference counting, hit order, mouse capture, modal views,
// focus, removal during a view's own event, deferred painting, and the editor callbacks. The
// frame lives on an offscreen Carbon window and gets its input as window events.
#include <gtest/gtest.h>

#include "guiProbeViews.h"
#include "testkit.h"

using testkit::FrameDriver;
using testkit::OffscreenWindow;
using testkit::Rgba;

namespace
{

class GuiFrame : public ::testing::Test
{
protected:
    GuiFrame()
        : window_(200, 120, 300, 200), editor_(&journal_),
          frame_(new CFrame(CRect(10, 20, 210, 140), window_.window(), &editor_)), driver_(frame_)
    {
    }
    ~GuiFrame() override { frame_->forget(); }

    ProbeView* add(const CRect& r, const char* name, CColor fill = kGreyCColor)
    {
        auto* v = new ProbeView(r, name, &journal_, fill);
        frame_->addView(v);
        return v;
    }

    testkit::Harness harness_;
    Journal journal_;
    OffscreenWindow window_;
    ProbeEditor editor_;
    CFrame* frame_;
    FrameDriver driver_;
};

} // namespace

TEST(GuiObjects, ReferencesKeepAnObjectUntilTheLastForget)
{
    bool deleted = false;
    Journal journal;
    auto* v = new ProbeView(CRect(0, 0, 10, 10), "v", &journal);
    v->deleted = &deleted;
    EXPECT_EQ(v->getNbReference(), 1);
    v->remember();
    v->forget();
    EXPECT_FALSE(deleted);
    v->forget();
    EXPECT_TRUE(deleted);
}

TEST(GuiObjects, ContainersRemoveWithAndWithoutRelease)
{
    Journal journal;
    bool keptDeleted = false, releasedDeleted = false;
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* kept = new ProbeView(CRect(0, 0, 10, 10), "kept", &journal);
    auto* released = new ProbeView(CRect(0, 0, 10, 10), "released", &journal);
    kept->deleted = &keptDeleted;
    released->deleted = &releasedDeleted;
    EXPECT_TRUE(container->addView(kept));
    EXPECT_TRUE(container->addView(released));
    EXPECT_FALSE(container->addView(kept)); // already attached
    EXPECT_TRUE(kept->isAttached());
    EXPECT_TRUE(container->removeView(kept, false));
    EXPECT_FALSE(kept->isAttached());
    EXPECT_FALSE(container->removeView(kept, false)); // not a child any more
    EXPECT_FALSE(keptDeleted);
    EXPECT_TRUE(container->removeView(released, true));
    EXPECT_TRUE(releasedDeleted);
    container->forget();
    EXPECT_FALSE(keptDeleted);
    kept->forget();
    EXPECT_TRUE(keptDeleted);
}

TEST_F(GuiFrame, TheLastAddedViewIsHitFirst)
{
    ProbeView* lower = add(CRect(0, 0, 100, 100), "lower");
    ProbeView* upper = add(CRect(50, 50, 150, 110), "upper");
    upper->downResult = kMouseEventNotHandled;

    // Overlap: the upper view is asked first; opaque, it hides the one below when it declines.
    EXPECT_FALSE(driver_.mouseDown(CPoint(60, 60)));
    EXPECT_EQ(journal_, (Journal{"upper:down 60,60"}));
    // A transparent view lets a declined press through.
    journal_.clear();
    upper->setTransparency(true);
    EXPECT_TRUE(driver_.mouseDown(CPoint(60, 60)));
    driver_.mouseUp(CPoint(60, 60));
    EXPECT_EQ(journal_, (Journal{"upper:down 60,60", "lower:down 60,60", "lower:up 60,60"}));
    // Outside the upper view only the lower one is asked.
    journal_.clear();
    driver_.click(CPoint(10, 10));
    EXPECT_EQ(journal_, (Journal{"lower:down 10,10", "lower:up 10,10"}));
    // The mouseable area decides, not the size; a hidden view is not hit.
    journal_.clear();
    lower->setMouseableArea(CRect(0, 0, 20, 20));
    driver_.click(CPoint(30, 30));
    upper->setVisible(false);
    driver_.click(CPoint(60, 60));
    driver_.click(CPoint(5, 5));
    EXPECT_EQ(journal_, (Journal{"lower:down 5,5", "lower:up 5,5"}));
}

TEST_F(GuiFrame, APressCapturesTheMouseUntilTheRelease)
{
    add(CRect(0, 0, 50, 50), "a");
    add(CRect(100, 0, 150, 50), "b");
    driver_.mouseDown(CPoint(10, 10));
    driver_.mouseMove(CPoint(120, 20));  // over b, still a's
    driver_.mouseMove(CPoint(-30, 300)); // outside the frame, still a's
    driver_.mouseUp(CPoint(120, 20));
    driver_.mouseMove(CPoint(120, 20)); // no press: nobody
    EXPECT_EQ(journal_,
              (Journal{"a:down 10,10", "a:moved 120,20", "a:moved -30,300", "a:up 120,20"}));
    EXPECT_EQ(frame_->getMouseDownView(), nullptr);
}

TEST_F(GuiFrame, InputArrivesInFrameCoordinatesWithButtonsAndModifiers)
{
    ProbeView* v = add(CRect(0, 0, 200, 120), "v");
    driver_.mouseDown(CPoint(33, 44), kLButton | kShift | kApple);
    EXPECT_EQ(journal_.back(), "v:down 33,44");
    EXPECT_EQ(v->lastButtons, kLButton | kShift | kApple);
    driver_.mouseUp(CPoint(33, 44));
    driver_.doubleClick(CPoint(5, 6));
    EXPECT_EQ(v->lastButtons & kDoubleClick, kDoubleClick);
    driver_.mouseUp(CPoint(5, 6));
    driver_.mouseDown(CPoint(7, 8), kRButton);
    EXPECT_EQ(v->lastButtons, kRButton);
    driver_.mouseUp(CPoint(7, 8), kRButton);
    EXPECT_TRUE(driver_.wheel(CPoint(20, 30), 3));
    EXPECT_EQ(v->lastWheel, 3);
    EXPECT_EQ(journal_.back(), "v:wheel 20,30");
}

TEST_F(GuiFrame, CurrentLocationFollowsThePointer)
{
    CPoint where;
    driver_.hover(CPoint(12.5f, 40));
    ASSERT_TRUE(frame_->getCurrentLocation(where));
    EXPECT_EQ(where, CPoint(12.5f, 40));
    add(CRect(0, 0, 200, 120), "v");
    driver_.mouseDown(CPoint(70, 80));
    ASSERT_TRUE(frame_->getCurrentLocation(where));
    EXPECT_EQ(where, CPoint(70, 80));
    driver_.mouseUp(CPoint(70, 80));
}

TEST_F(GuiFrame, AModalViewAloneReceivesTheMouse)
{
    add(CRect(0, 0, 200, 120), "back");
    auto* modal = new ProbeView(CRect(50, 30, 150, 90), "modal", &journal_);
    ASSERT_TRUE(frame_->setModalView(modal));
    EXPECT_EQ(frame_->getModalView(), modal);
    EXPECT_TRUE(modal->isAttached());
    EXPECT_EQ(frame_->getView(frame_->getNbViews() - 1), modal); // on top

    // A second modal view, or an attached one, is refused.
    auto* other = new ProbeView(CRect(0, 0, 10, 10), "other", &journal_);
    EXPECT_FALSE(frame_->setModalView(other));
    EXPECT_FALSE(other->isAttached());
    other->forget();

    EXPECT_FALSE(driver_.click(CPoint(10, 10)));
    EXPECT_TRUE(driver_.click(CPoint(60, 40)));
    EXPECT_EQ(journal_, (Journal{"modal:down 60,40", "modal:up 60,40"}));

    // Ending the modal state leaves the view where it is until it is removed.
    EXPECT_TRUE(frame_->setModalView(nullptr));
    EXPECT_TRUE(modal->isAttached());
    EXPECT_TRUE(frame_->removeView(modal, true));
    journal_.clear();
    driver_.click(CPoint(10, 10));
    EXPECT_EQ(journal_, (Journal{"back:down 10,10", "back:up 10,10"}));
}

TEST_F(GuiFrame, RemovingTheModalViewEndsTheModalState)
{
    auto* modal = new ProbeView(CRect(50, 30, 150, 90), "modal", &journal_);
    modal->onDown = [this](ProbeView* self) { frame_->removeView(self, false); };
    frame_->setModalView(modal);
    driver_.click(CPoint(60, 40));
    EXPECT_EQ(frame_->getModalView(), nullptr);
    EXPECT_FALSE(modal->isAttached());
    modal->forget();
}

TEST_F(GuiFrame, FocusMovesBetweenViewsAndKeysGoToTheFocusView)
{
    ProbeView* a = add(CRect(0, 0, 50, 50), "a");
    ProbeView* b = add(CRect(60, 0, 110, 50), "b");
    a->setWantsFocus(true);
    frame_->setFocusView(a);
    frame_->setFocusView(b); // b does not want the focus: it gets no takeFocus
    EXPECT_EQ(frame_->getFocusView(), b);
    driver_.keyDown('x');
    frame_->setFocusView(a);
    EXPECT_EQ(journal_,
              (Journal{"a:takeFocus", "a:looseFocus", "b:key x", "b:looseFocus", "a:takeFocus"}));
    // Every view lets go when the frame asks; removing the focus view clears the focus.
    journal_.clear();
    frame_->looseFocus();
    EXPECT_EQ(frame_->getFocusView(), nullptr);
    EXPECT_EQ(journal_, (Journal{"a:looseFocus", "b:looseFocus"}));
    frame_->setFocusView(b);
    frame_->removeView(b, true);
    EXPECT_EQ(frame_->getFocusView(), nullptr);
    EXPECT_FALSE(driver_.keyDown('y'));
}

TEST_F(GuiFrame, AViewMayRemoveAndReleaseItselfDuringItsOwnPress)
{
    bool deleted = false;
    ProbeView* self = add(CRect(0, 0, 100, 100), "self");
    self->deleted = &deleted;
    self->onDown = [this](ProbeView* v) { frame_->removeView(v, true); };
    EXPECT_TRUE(driver_.mouseDown(CPoint(10, 10)));
    EXPECT_TRUE(deleted);
    // Its capture went with it: the move and the release reach nobody.
    driver_.mouseMove(CPoint(20, 20));
    driver_.mouseUp(CPoint(20, 20));
    EXPECT_EQ(journal_, (Journal{"self:down 10,10"}));
    EXPECT_EQ(frame_->getNbViews(), 0);
}

TEST_F(GuiFrame, AViewRemovedDuringItsPressWithoutReleaseStaysAlive)
{
    bool deleted = false;
    ProbeView* v = add(CRect(0, 0, 100, 100), "v");
    v->deleted = &deleted;
    v->onDown = [this](ProbeView* self) { frame_->removeView(self, false); };
    driver_.click(CPoint(10, 10));
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(v->isAttached());
    EXPECT_EQ(v->getFrame(), nullptr);
    frame_->addView(v); // and may come back, on top
    EXPECT_EQ(v->getFrame(), frame_);
    v->deleted = nullptr; // the frame releases it after this test's locals are gone
}

TEST_F(GuiFrame, IdlePaintsWhatIsDirtyAndNothingElse)
{
    const CColor red = MakeCColor(255, 0, 0, 255), blue = MakeCColor(0, 0, 255, 255);
    frame_->setBackgroundColor(kWhiteCColor);
    ProbeView* left = add(CRect(0, 0, 40, 40), "left", red);
    ProbeView* right = add(CRect(150, 60, 190, 100), "right", blue);
    // Nothing is drawn before the idle.
    EXPECT_EQ(left->draws, 0);
    EXPECT_EQ(window_.pixel(10 + 5, 20 + 5), (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(driver_.idle());
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(right->draws, 1);
    // The frame sits at (10, 20) in the window.
    EXPECT_EQ(window_.pixel(10 + 5, 20 + 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(driver_.pixel(160, 70), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(window_.pixel(5, 5), (Rgba{255, 255, 255, 255}));

    EXPECT_FALSE(driver_.idle()); // nothing dirty
    right->setDirty(true);
    driver_.log().clear();
    EXPECT_TRUE(driver_.idle());
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(right->draws, 2);
    ASSERT_FALSE(driver_.log().entries.empty());
    EXPECT_EQ(driver_.log().entries[0].rect,
              CRect(150, 60, 190, 100)); // the background of the area

    // A view that cannot draw stays dirty and is tried again at every idle.
    right->stayDirty = true;
    right->setDirty(true);
    driver_.idle();
    driver_.idle();
    EXPECT_EQ(right->draws, 4);

    // Removing a view repaints the area it leaves.
    right->stayDirty = false;
    driver_.idle();
    frame_->removeView(left, true);
    EXPECT_TRUE(driver_.idle());
    EXPECT_EQ(window_.pixel(10 + 5, 20 + 5), (Rgba{255, 255, 255, 255}));
}

TEST_F(GuiFrame, ViewsOfAContainerDrawAndHitInItsCoordinates)
{
    auto* group = new CViewContainer(CRect(100, 50, 200, 120), frame_);
    group->setBackgroundColor(kWhiteCColor);
    auto* inner = new ProbeView(CRect(10, 10, 30, 30), "inner", &journal_, kBlackCColor);
    group->addView(inner);
    frame_->addView(group);
    EXPECT_EQ(inner->getFrame(), frame_);
    driver_.idle();
    EXPECT_EQ(driver_.pixel(115, 65), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(driver_.pixel(105, 55), (Rgba{255, 255, 255, 255}));
    driver_.click(CPoint(115, 65));
    EXPECT_EQ(journal_, (Journal{"inner:down 15,15", "inner:up 15,15"}));
    CPoint p(15, 15);
    EXPECT_EQ(inner->localToFrame(p), CPoint(115, 65));
}

TEST_F(GuiFrame, EditGesturesAndIdlingReachTheEditor)
{
    auto* control = new CControl(CRect(0, 0, 20, 20), nullptr, 42);
    frame_->addView(control);
    control->beginEdit();
    EXPECT_EQ(frame_->getFocusView(), control);
    control->endEdit();
    frame_->doIdleStuff();
    EXPECT_EQ(journal_, (Journal{"editor:begin 42", "editor:end 42", "editor:idle"}));
    EXPECT_EQ(control->getEditor(), &editor_);
    EXPECT_EQ(control->getEditor<ProbeEditor>(), &editor_);
    EXPECT_EQ(frame_->getEditor<ProbeEditor>(), &editor_);
}

TEST_F(GuiFrame, TheTypedEditorIsNullForAnotherEditorClass)
{
    struct OtherEditor : VSTGUIEditorInterface
    {
    };
    auto* control = new CControl(CRect(0, 0, 20, 20), nullptr, 1);
    frame_->addView(control);
    EXPECT_EQ(control->getEditor<OtherEditor>(), nullptr);
    frame_->removeView(control, false);
    EXPECT_EQ(control->getEditor(), nullptr);
    control->forget();
}

// The editor adapter's pattern: a frame whose control is embedded in a user pane of the host
// window, moved with the pane, painted at its idle and driven by window events.
TEST(GuiFrameOnPane, AFrameEmbeddedInAPaneFollowsItAndPaintsThere)
{
    testkit::Harness harness;
    Journal journal;
    OffscreenWindow window(300, 200);
    ControlRef pane = nullptr;
    const Rect paneBounds = {30, 40, 130, 140}; // top, left, bottom, right
    ASSERT_EQ(CreateUserPaneControl(window.window(), &paneBounds, kControlSupportsEmbedding, &pane),
              noErr);
    auto* frame = new CFrame(CRect(0, 0, 100, 100), window.window(), nullptr);
    ASSERT_EQ(EmbedControl(frame->getPlatformControl(), pane), noErr);
    EXPECT_EQ(frame->getSurfaceOrigin(), CPoint(40, 30));
    MoveControl(pane, 60, 50);
    EXPECT_EQ(frame->getSurfaceOrigin(), CPoint(60, 50));
    auto* v = new ProbeView(CRect(0, 0, 10, 10), "v", &journal, kBlackCColor);
    frame->addView(v);
    {
        FrameDriver driver(frame);
        driver.idle();
        EXPECT_EQ(window.pixel(65, 55), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(window.pixel(45, 35), (Rgba{255, 255, 255, 255}));
        driver.click(CPoint(5, 5));
    }
    EXPECT_EQ(journal, (Journal{"v:down 5,5", "v:up 5,5"}));
    frame->forget();
    EXPECT_EQ(GetIndexedSubControl(pane, 1, &pane), paramErr); // the frame took its control along

    // Created on the pane directly, the frame sits at its place inside the pane.
    ControlRef pane2 = nullptr;
    CreateUserPaneControl(window.window(), &paneBounds, kControlSupportsEmbedding, &pane2);
    auto* inside = new CFrame(CRect(5, 6, 50, 50), pane2, nullptr);
    EXPECT_EQ(inside->getSurfaceOrigin(), CPoint(45, 36));
    EXPECT_EQ(inside->getViewSize(), CRect(0, 0, 45, 44));
    inside->forget();
}

// A 50 ms view timer on the main event loop whose step is the frame's idle: a view marked dirty
// is painted at the next tick, not before.
TEST(GuiFrameOnPane, AViewTimerPaintsWhatIsDirtyAtItsNextTick)
{
    testkit::Harness harness;
    Journal journal;
    OffscreenWindow window(100, 100);
    auto* frame = new CFrame(CRect(0, 0, 100, 100), window.window(), nullptr);
    auto* v = new ProbeView(CRect(0, 0, 10, 10), "v", &journal, kBlackCColor);
    frame->addView(v);
    EventLoopTimerRef timer = nullptr;
    auto tick = [](EventLoopTimerRef, void* data) { static_cast<CFrame*>(data)->idle(); };
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, tick, frame, &timer), noErr);
    harness.advanceMs(50);
    EXPECT_EQ(v->draws, 1);
    v->fill = kRedCColor;
    v->setDirty(true);
    harness.advanceMs(49);
    EXPECT_EQ(v->draws, 1);
    EXPECT_EQ(window.pixel(5, 5), (Rgba{0, 0, 0, 255}));
    harness.advanceMs(1);
    EXPECT_EQ(v->draws, 2);
    EXPECT_EQ(window.pixel(5, 5), (Rgba{255, 0, 0, 255}));
    harness.advanceMs(200); // nothing dirty: nothing drawn
    EXPECT_EQ(v->draws, 2);
    RemoveEventLoopTimer(timer);
    frame->forget();
}

TEST(GuiFrameOffscreen, AFrameWithoutAWindowPaintsItsOwnSurface)
{
    Journal journal;
    auto* frame = new CFrame(CRect(0, 0, 30, 20), nullptr, nullptr);
    EXPECT_EQ(frame->getPlatformControl(), nullptr);
    auto* v = new ProbeView(CRect(0, 0, 10, 10), "v", &journal, kBlackCColor);
    frame->addView(v);
    FrameDriver driver(frame);
    driver.idle();
    EXPECT_EQ(driver.pixel(5, 5), (Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(driver.click(CPoint(3, 4)));
    EXPECT_EQ(journal, (Journal{"v:down 3,4", "v:up 3,4"}));
    CPoint where;
    EXPECT_TRUE(frame->getCurrentLocation(where));
    frame->forget();
}
