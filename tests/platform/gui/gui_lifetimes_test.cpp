// Lifetimes at the edges of the kit: a timer deleted by its own notification, controls that
// leave the frame in the middle of an edit gesture, and a context given an unusable font size.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>

#include "guiProbeViews.h"
#include "testkit.h"

using testkit::FrameDriver;
using testkit::OffscreenWindow;

namespace
{

// Deletes its timer from the timer's notification and counts the notifications.
class SelfEndingTarget : public CBaseObject
{
public:
    // The sender is compared before the delete, and the pointer is cleared after it, so a further
    // notification would be counted but could not delete the timer twice. Control then returns to
    // the timer's firing code with the timer already gone, which is the case under test.
    CMessageResult notify(CBaseObject* sender, const char*) override
    {
        ++fired;
        if (sender == timer)
        {
            delete timer;
            timer = nullptr;
        }
        return kMessageNotified;
    }
    CVSTGUITimer* timer = nullptr;
    int fired = 0;
};

// A listener that runs a step when a control reports a value.
class StepListener : public CControlListener
{
public:
    void valueChanged(CControl* c) override
    {
        // The step is optional: without one, reports are ignored.
        if (onChange)
            onChange(c);
    }
    std::function<void(CControl*)> onChange;
};

class GuiGestures : public ::testing::Test
{
protected:
    GuiGestures()
        : window_(240, 160), editor_(&journal_),
          frame_(new CFrame(CRect(0, 0, 240, 160), window_.window(), &editor_)), driver_(frame_)
    {
    }
    // Runs before the members are destroyed, so callbacks sent while the frame closes still find
    // the editor and its journal.
    ~GuiGestures() override { frame_->forget(); }

    // How many edit gestures of the editor are open (begins minus ends).
    int openGestures() const
    {
        // rfind with position 0 tests for a prefix: "editor:begin 3" adds one, "editor:end 3"
        // takes one away, and other journal lines count nothing. An empty journal also gives 0, so
        // the text field tests check for 1 before they remove anything.
        int open = 0;
        for (const std::string& line : journal_)
            open += line.rfind("editor:begin", 0) == 0 ? 1
                    : line.rfind("editor:end", 0) == 0 ? -1
                                                       : 0;
        return open;
    }

    // Members are built in this order and the later ones use the earlier: the editor takes the
    // journal, the frame takes the window and the editor, and the driver takes the frame.
    testkit::Harness harness_;
    Journal journal_;
    OffscreenWindow window_;
    ProbeEditor editor_;
    StepListener listener_;
    CFrame* frame_;
    FrameDriver driver_;
};

} // namespace

TEST(GuiTimerLifetime, ATimerDeletedByItsOwnNotificationFiresNoMore)
{
    testkit::Harness harness;
    SelfEndingTarget target;
    target.timer = new CVSTGUITimer(&target, 10);
    ASSERT_TRUE(target.timer->start());
    // At a period of 10 ms, a surviving timer would have fired ten times in this span.
    harness.advanceMs(100);
    EXPECT_EQ(target.fired, 1);
    EXPECT_EQ(target.timer, nullptr);
}

TEST_F(GuiGestures, AKickButtonRemovedByItsOwnReportStillEndsItsGesture)
{
    auto* button = new CKickButton(CRect(10, 10, 50, 30), &listener_, 7, nullptr, CPoint(0, 0));
    frame_->addView(button);
    listener_.onChange = [&](CControl* c)
    {
        // Only a report with a non-zero value removes the button, so a report of 0 does not ask
        // for a second removal. Passing true also drops the frame's reference while the button is
        // still inside its own report.
        if (c->getValue() != 0)
            frame_->removeView(c, true);
    };
    driver_.click(CPoint(20, 20));
    EXPECT_FALSE(frame_->isChild(button));
    EXPECT_EQ(openGestures(), 0);
}

TEST_F(GuiGestures, ATextFieldRemovedWhileEditingEndsItsGesture)
{
    for (const bool withForget : {true, false})
    {
        journal_.clear();
        auto* field = new CTextEdit(CRect(10, 40, 110, 60), &listener_, 3, "1");
        frame_->addView(field);
        driver_.click(CPoint(20, 50));
        ASSERT_EQ(frame_->getFocusView(), field);
        EXPECT_EQ(openGestures(), 1);
        // The extra reference keeps the field valid through the checks after its removal. The
        // count is then 2: removal with release leaves one to forget at the end, and removal
        // without release leaves two, hence the conditional forget.
        field->remember();
        frame_->removeView(field, withForget);
        EXPECT_EQ(frame_->getFocusView(), nullptr);
        EXPECT_EQ(openGestures(), 0) << "withForget " << withForget;
        if (!withForget)
            field->forget();
        field->forget();
    }
}

TEST_F(GuiGestures, ClosingTheFrameEndsTheGestureOfItsTextField)
{
    // This second frame has no window but shares the fixture's editor, so its gestures reach the
    // same journal. Setting the focus directly is enough to open one.
    auto* other = new CFrame(CRect(0, 0, 100, 50), nullptr, &editor_);
    auto* field = new CTextEdit(CRect(10, 10, 90, 30), &listener_, 3, "1");
    other->addView(field);
    other->setFocusView(field);
    EXPECT_EQ(openGestures(), 1);
    other->forget();
    EXPECT_EQ(openGestures(), 0);
}

TEST_F(GuiGestures, KeysGoToTheModalViewNotToAFocusViewBehindIt)
{
    auto* back = new ProbeView(CRect(0, 0, 100, 100), "back", &journal_);
    back->setWantsFocus(true);
    frame_->addView(back);
    frame_->setFocusView(back);
    auto* modal = new ProbeView(CRect(20, 20, 80, 80), "modal", &journal_);
    ASSERT_TRUE(frame_->setModalView(modal));
    // Drops the focus lines written during setup, so that the comparison sees only the key.
    journal_.clear();
    driver_.keyDown('x');
    EXPECT_EQ(journal_, (Journal{"modal:key x"}));
    // Removing the modal view also ends the modal state. The view behind never lost the focus, so
    // the next key reaches it without another setFocusView.
    frame_->removeView(modal, true);
    journal_.clear();
    driver_.keyDown('y');
    EXPECT_EQ(journal_, (Journal{"back:key y"}));
}

TEST(GuiFontSize, AnUnusableFontSizeLeavesTheContextUsable)
{
    // The last size is finite but enormous, so a test for finite values alone would not catch it.
    for (const CCoord size : {std::numeric_limits<CCoord>::infinity(),
                              std::numeric_limits<CCoord>::quiet_NaN(), CCoord(-4), CCoord(1e30f)})
    {
        testkit::Canvas canvas(40, 20);
        auto* font = new CFontDesc("Helvetica", size);
        CDrawContext* ctx = canvas.context();
        ctx->setFont(font, 0, 0);
        font->forget(); // the context holds its own reference
        ctx->setFontColor(kBlackCColor);
        ctx->drawString("Ab", CRect(0, 0, 40, 20), false, kLeftText);
        (void)ctx->getStringWidth("Ab");
        EXPECT_EQ(cairo_status(ctx->getCairo()), CAIRO_STATUS_SUCCESS) << size;
        ctx->setFillColor(kBlackCColor);
        // Covers the whole canvas, so the probe does not depend on what the text left there.
        ctx->drawRect(CRect(0, 0, 40, 20), kDrawFilled);
        EXPECT_EQ(canvas.pixel(30, 10), (testkit::Rgba{0, 0, 0, 255})) << size;
    }
}

TEST(GuiShapeExtremes, TinyAndHugeShapesLeaveTheContextUsable)
{
    // The second rectangle has no width at all, since 5 + 1e-30f rounds back to 5 in float. The
    // last reaches close to the float maximum of about 3.4e38, so merely doubling its size
    // overflows.
    const CRect cases[] = {CRect(0, 0, 1e-44f, 1e-44f), CRect(5, 5, 5 + 1e-30f, 6),
                           CRect(-1e30f, -1e30f, 1e30f, 1e30f), CRect(0, 0, 3e38f, 3e38f)};
    for (const CRect& r : cases)
    {
        testkit::Canvas canvas(20, 20);
        CDrawContext* ctx = canvas.context();
        // Both modes run on the same context, so an error raised in the first is still visible in
        // the status check after the loop.
        for (const CDrawMode mode : {kCopyMode, kAntialias})
        {
            ctx->setDrawMode(mode);
            ctx->drawEllipse(r, kDrawFilledAndStroked);
            ctx->drawArc(r, 0, 90, kDrawFilled);
            ctx->drawRect(r, kDrawFilledAndStroked);
            ctx->moveTo(CPoint(r.left, r.top));
            ctx->lineTo(CPoint(r.right, r.bottom));
        }
        EXPECT_EQ(cairo_status(ctx->getCairo()), CAIRO_STATUS_SUCCESS) << r.left << " " << r.right;
        ctx->setFillColor(kBlackCColor);
        ctx->drawRect(CRect(0, 0, 20, 20), kDrawFilled);
        EXPECT_EQ(canvas.pixel(10, 10), (testkit::Rgba{0, 0, 0, 255}));
    }
}

namespace
{
// Draws the shapes of a rectangle as the extremes test does, in colours that show every layer:
// an ellipse, slices and a stroked arc, a rectangle and its diagonal. (A line width of 2 keeps
// the stroke's edges off the pixel centres, where two exact drawings could round either way.)
void drawShapesOf(CDrawContext* ctx, const CRect& r, CDrawMode mode)
{
    ctx->setFrameColor(CColor{20, 40, 220, 255});
    ctx->setLineWidth(2);
    ctx->setDrawMode(mode);
    ctx->setFillColor(CColor{200, 30, 30, 255});
    ctx->drawEllipse(r, kDrawFilledAndStroked);
    ctx->setFillColor(CColor{30, 200, 30, 128});
    ctx->drawArc(r, 0, 90, kDrawFilledAndStroked);
    ctx->drawArc(r, 135, 200, kDrawFilled);
    ctx->drawArc(r, 200, 45, kDrawStroked);
    ctx->setFillColor(CColor{30, 30, 200, 100});
    ctx->drawRect(r, kDrawFilledAndStroked);
    ctx->moveTo(CPoint(r.left, r.top));
    ctx->lineTo(CPoint(r.right, r.bottom));
}
} // namespace

// A shape far beyond the range Cairo draws exactly (its fixed-point coordinates end near 8e6
// pixels) shows the pixels of the same shape at 3e4 pixels, where the two agree on the canvas to
// far below a pixel: centred on the canvas, with a corner on it, and with an edge across it.
// Without antialiasing the pixels are the same; with it, edges may differ by 12 of 255 (a
// twentieth of a pixel's coverage, within Cairo's own tolerance for curves).
TEST(GuiShapeExtremes, HugeShapesShowThePixelsOfTheirSmallerTwins)
{
    struct Case
    {
        CRect huge, twin;
    };
    const Case cases[] = {
        {CRect(-1e30f, -1e30f, 1e30f, 1e30f), CRect(-3e4f, -3e4f, 3e4f, 3e4f)},
        {CRect(0, 0, 3e38f, 3e38f), CRect(0, 0, 6e4f, 6e4f)},
        {CRect(5, 7, 1e30f, 1e30f), CRect(5, 7, 3e4f, 3e4f)},
        {CRect(10 - 2e7f, -1e7f, 10, 1e7f), CRect(10 - 6e4f, -3e4f, 10, 3e4f)},
        {CRect(-1e7f, 12 - 2e7f, 1e7f, 12), CRect(-3e4f, 12 - 6e4f, 3e4f, 12)},
    };
    for (const Case& c : cases)
        for (const CDrawMode mode : {kCopyMode, kAntialias})
        {
            SCOPED_TRACE(::testing::Message()
                         << "rect " << c.huge.left << " " << c.huge.top << " " << c.huge.right
                         << " " << c.huge.bottom << (mode == kAntialias ? ", antialiased" : ""));
            testkit::Canvas huge(24, 20), twin(24, 20);
            drawShapesOf(huge.context(), c.huge, mode);
            drawShapesOf(twin.context(), c.twin, mode);
            const int tolerance = mode == kAntialias ? 12 : 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 24; ++x)
                    ASSERT_TRUE(testkit::near(huge.pixel(x, y), twin.pixel(x, y), tolerance))
                        << "pixel " << x << ", " << y << ": " << testkit::toString(huge.pixel(x, y))
                        << " against " << testkit::toString(twin.pixel(x, y));
        }
}
