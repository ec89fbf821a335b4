// The zoom rectangle: a Shift-click doubles every range about its centre (or shows all of it),
// a Shift-drag maps the rectangle onto the four range parameters with minimum spans, the
// corner stays inside the view, and the four results are set automated in the order 10 to 13
// with no edit gesture. Normalised values are compared to 1e-6.
#include "curve_support.h"

#include <cmath>

using namespace curvetest;

namespace
{

// Drives the curve view with Shift presses, moves and releases, then reads back the four range
// parameters that the zoom sets on the effect. Pixels turn into dB and Hz through the ranges in
// force, so the tests that compute a drag's result from its corners do so before the drag changes
// that mapping. The fixture's record of setParameter calls shows which parameters were set and in
// what order, and a listener on the editor shows whether the host heard an edit gesture.
constexpr float kTol = 1e-6f;

class CurveZoom : public CurveFixture
{
protected:
    // Takes normalised values. The record is emptied last, so that setIndices() afterwards holds
    // only what the zoom itself set and not these four calls.
    void setRanges(float a, float b, float c, float d)
    {
        fx_->setParameter(kDbRangeLow, a);
        fx_->setParameter(kDbRangeHigh, b);
        fx_->setParameter(kFreqRangeLow, c);
        fx_->setParameter(kFreqRangeHigh, d);
        fx_->sets.clear();
    }
    // Both points are in frame coordinates, where the view's left edge lies at 9. Shift is held in
    // all three steps, since a plain press would go to the band handles or the chooser instead.
    void drag(const CPoint& from, const CPoint& to)
    {
        driver_->mouseDown(from, kLButton | kShift);
        driver_->mouseMove(to, kLButton | kShift);
        driver_->mouseUp(to, kLButton | kShift);
    }
    float range(int index) { return fx_->getParameter(index); }
};

} // namespace

TEST_F(CurveZoom, AShiftClickDoublesEachRangeAboutItsCentreOrShowsAllOfIt)
{
    // One pair serves both the dB and the frequency ranges. First row: centre 0.4 and span 0.4,
    // doubled to 0.8, gives 0.0 to 0.8 with no shift needed.
    const struct
    {
        float lo, hi, wantLo, wantHi;
    } cases[] = {
        {0.2f, 0.6f, 0.0f, 0.8f},
        {0.6f, 0.9f, 0.4f, 1.0f},   // 0.45 .. 1.05, shifted down
        {0.3f, 0.9f, 0.0f, 1.0f},   // span above one half: everything
        {0.05f, 0.25f, 0.0f, 0.4f}, // -0.05 .. 0.35, shifted up
    };
    for (const auto& c : cases)
    {
        setRanges(c.lo, c.hi, c.lo, c.hi);
        driver_->click(CPoint(300, 200), kLButton | kShift);
        EXPECT_NEAR(range(kDbRangeLow), c.wantLo, kTol) << c.lo << ".." << c.hi;
        EXPECT_NEAR(range(kDbRangeHigh), c.wantHi, kTol) << c.lo << ".." << c.hi;
        EXPECT_NEAR(range(kFreqRangeLow), c.wantLo, kTol) << c.lo << ".." << c.hi;
        EXPECT_NEAR(range(kFreqRangeHigh), c.wantHi, kTol) << c.lo << ".." << c.hi;
        // A range written twice, or written out of order, fails here even when the final values
        // are right.
        EXPECT_EQ(fx_->setIndices(), (std::vector<int>{10, 11, 12, 13}))
            << "automated, in order, and nothing else";
    }
}

TEST_F(CurveZoom, ADragOfTwoPixelsZoomsOutAndOneOfThreeByOneZoomsInToTheMinimumSpans)
{
    // Two pixels each way still count as a click, so 0.2 to 0.6 is doubled to 0.0 to 0.8.
    setRanges(0.2f, 0.6f, 0.2f, 0.6f);
    drag(CPoint(300, 200), CPoint(302, 202));
    EXPECT_NEAR(range(kFreqRangeLow), 0.0f, kTol);
    EXPECT_NEAR(range(kFreqRangeHigh), 0.8f, kTol);

    // From the default ranges: a 3 x 1 rectangle becomes both minimum spans about its centre.
    setRanges(fx_->toNormalized(kDbRangeLow, -80), fx_->toNormalized(kDbRangeHigh, 0),
              fx_->toNormalized(kFreqRangeLow, 30), fx_->toNormalized(kFreqRangeHigh, 21000));
    // Three pixels across are enough for a drag, although the height is only one.
    const CPoint from(300, 200), to(303, 201);
    // y grows downwards, so the bottom edge 201 gives the low dB limit and the top edge 200 the
    // high one.
    const float a = fx_->toNormalized(kDbRangeLow, display_->yToAnalyzerDb(201));
    const float b = fx_->toNormalized(kDbRangeHigh, display_->yToAnalyzerDb(200));
    // xToFreq counts x from the view's left edge, hence the 9 taken off. The view's top is at 0,
    // so y needs no such step.
    const float c = fx_->toNormalized(kFreqRangeLow, display_->xToFreq(300 - 9));
    const float d = fx_->toNormalized(kFreqRangeHigh, display_->xToFreq(303 - 9));
    // Both raw spans must lie below the minimums, or the checks after the drag would not exercise
    // the widening.
    ASSERT_LT(b - a, 0.1f);
    ASSERT_LT(d - c, 0.05f);
    drag(from, to);
    // The centre less half the minimum span: (a + b) / 2 - 0.05.
    EXPECT_NEAR(range(kDbRangeLow), (a + b - 0.1f) / 2, kTol);
    EXPECT_NEAR(range(kDbRangeHigh) - range(kDbRangeLow), 0.1f, kTol);
    EXPECT_NEAR(range(kFreqRangeLow), (c + d - 0.05f) / 2, kTol);
    EXPECT_NEAR(range(kFreqRangeHigh) - range(kFreqRangeLow), 0.05f, kTol);
}

TEST_F(CurveZoom, TheRectangleBecomesTheRangesWhicheverWayItIsDrawn)
{
    // Worked out once, under the ranges of a new effect; both passes of the loop return to those
    // ranges before they drag.
    const float a = fx_->toNormalized(kDbRangeLow, display_->yToAnalyzerDb(300));
    const float b = fx_->toNormalized(kDbRangeHigh, display_->yToAnalyzerDb(50));
    const float c = fx_->toNormalized(kFreqRangeLow, display_->xToFreq(100));
    const float d = fx_->toNormalized(kFreqRangeHigh, display_->xToFreq(400));
    // The same rectangle from opposite corners. Frame x 109 and 409 are the view's 100 and 400
    // used above.
    const CPoint corners[2][2] = {{CPoint(109, 50), CPoint(409, 300)},
                                  {CPoint(409, 300), CPoint(109, 50)}};
    for (const auto& pair : corners)
    {
        // The first pass has zoomed in, so without this reset the second would map the same pixels
        // to other values.
        setRanges(fx_->toNormalized(kDbRangeLow, -80), fx_->toNormalized(kDbRangeHigh, 0),
                  fx_->toNormalized(kFreqRangeLow, 30), fx_->toNormalized(kFreqRangeHigh, 21000));
        drag(pair[0], pair[1]);
        EXPECT_NEAR(range(kDbRangeLow), a, kTol);
        EXPECT_NEAR(range(kDbRangeHigh), b, kTol);
        EXPECT_NEAR(range(kFreqRangeLow), c, kTol);
        EXPECT_NEAR(range(kFreqRangeHigh), d, kTol);
    }
}

TEST_F(CurveZoom, TheCornerStaysInsideTheViewAndRedrawsOnlyWhenItMoves)
{
    driver_->mouseDown(CPoint(400, 200), kLButton | kShift);
    // The press may have marked the view already; clearing the mark ties the next check to the
    // move alone.
    display_->setDirty(false);
    driver_->mouseMove(CPoint(800, -50), kLButton | kShift);
    // The view ends at x = 720 and starts at y = 0, so (800, -50) is held at that corner.
    EXPECT_EQ(display_->getZoomCorner(), CPoint(720, 0));
    EXPECT_TRUE(display_->isDirty());
    display_->setDirty(false);
    driver_->mouseMove(CPoint(900, -80), kLButton | kShift);
    EXPECT_FALSE(display_->isDirty()) << "the clamped corner did not move";

    // The rectangle is drawn last, filled and stroked.
    auto canvas = paint();
    ASSERT_FALSE(canvas->log().entries.empty());
    const CDrawLogEntry& last = canvas->log().entries.back();
    EXPECT_EQ(last.op, "rect");
    EXPECT_EQ(last.style, kDrawFilledAndStroked);
    // Runs from the anchor to the corner as dragged and is not put in order: the top, 200, is
    // greater than the bottom, 0.
    EXPECT_EQ(last.rect, CRect(400, 200, 720, 0));
    EXPECT_EQ(last.fillColor, MakeCColor(222, 222, 222, 128));
    EXPECT_EQ(last.frameColor, MakeCColor(32, 32, 32, 128));
    EXPECT_EQ(last.lineWidth, 1);

    driver_->mouseUp(CPoint(900, -80), kLButton | kShift);
    EXPECT_NEAR(range(kFreqRangeHigh), fx_->toNormalized(kFreqRangeHigh, display_->xToFreq(kW)),
                kTol);
    EXPECT_NEAR(range(kDbRangeHigh), fx_->toNormalized(kDbRangeHigh, display_->yToAnalyzerDb(0)),
                kTol);
    EXPECT_FALSE(display_->isZooming());
    auto after = paint();
    EXPECT_NE(after->log().entries.back().rect, CRect(400, 200, 720, 0)) << "no rectangle after";
}

TEST_F(CurveZoom, NoEditGestureBracketsTheZoom)
{
    // Gestures reach the host's view listener as mouse-down / mouse-up events.
    int gestures = 0;
    // Counts begin and end events alike. The lambda captures nothing and reaches the counter
    // through the user pointer.
    editor_->SetEventListener([](void* count, AudioUnitCarbonView, const AudioUnitParameter*,
                                 AudioUnitCarbonViewEventID, const void*)
                              { ++*static_cast<int*>(count); },
                              &gestures);
    drag(CPoint(109, 50), CPoint(409, 300));
    // Nothing was set before this drag, as the fixture clears the record once the editor is open.
    EXPECT_EQ(fx_->setIndices(), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(gestures, 0);

    // The listener does hear gestures: a drag of the band's node is one.
    paint();
    // A new effect has one band, and its handle exists only after a draw, which nodeOf relies on.
    ASSERT_EQ(display_->getBands().size(), 1u);
    const CPoint node = nodeOf(0);
    driver_->mouseDown(node);
    driver_->mouseMove(CPoint(node.x, node.y - 20));
    driver_->mouseUp(CPoint(node.x, node.y - 20));
    EXPECT_GT(gestures, 0);
}
