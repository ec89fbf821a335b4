// Band handles on a real equaliser with its editor open: what presses, drags, releases and
// wheel turns on nodes, knobs, rings and panel zones do to the band's parameters, and which
// edit gestures the host hears. Values are compared in normalised units within 1e-4 (the
// parameters' own float mappings), positions to 1e-3 px.
#include "handle_rig.h"

#include <cmath>

using namespace handlerig;

namespace
{

// The finest drag step checked below is Shift's 0.005 over 10 px, so this tolerance is a fiftieth
// of the smallest expected change.
constexpr float kTol = 1e-4f;

// GoogleTest builds a new fixture object for each test, so parameters, selection and recorded
// gestures start fresh. Tests that need a clean state for each case inside a loop create a Rig of
// their own instead.
class BandPress : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the bodies can use rig_.view,
    // rig_.driver and the bands without checking them first.
    void SetUp() override { ASSERT_TRUE(rig_.ready()); }

    // The zone of a kind in the band's panel as last drawn.
    const bwPanelZone* zone(bwBandHandle* b, int32_t kind)
    {
        // Returns a pointer into the band's own list, the first match winning. It holds only while
        // that list is unchanged, so tests look the zone up again after a paint or copy it.
        for (const auto& z : bwBandHandleTestPeer::zones(*b))
            if (z.kind == kind)
                return &z;
        // A kind that the panel did not draw gives nullptr.
        return nullptr;
    }
    CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Slot 0 is the master gain band, so the first band a test adds is k = 1.
    int p(int k, int offset) { return bandParam(k, offset); }

    Rig rig_;
};

TEST_F(BandPress, TheNodeIsHitWithinFivePixelsInclusive)
{
    // The new band takes slot 1, behind the master gain band in slot 0.
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    bwBandHandle* b = rig_.band(1);
    struct Case
    {
        float dx, dy;
        // The distance is measured in a straight line: (3, 4) is exactly 5 px away and hits, while
        // (3.6, 3.6) is about 5.09 px away and misses although both offsets are below 5.
        bool hit;
    } cases[] = {{5.0f, 0, true},   {0, -5.0f, true},  {3.0f, 4.0f, true},
                 {5.01f, 0, false}, {0, 5.01f, false}, {3.6f, 3.6f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
        // Each case starts deselected. Otherwise the selected band's panel, knobs or ring could
        // take a press that misses the node, and isActive() would not show whether this press
        // selected it.
        b->setActive(false);
        const CPoint at(bwBandHandleTestPeer::node(*b).x + c.dx,
                        bwBandHandleTestPeer::node(*b).y + c.dy);
        EXPECT_EQ(b->onMouseDown(at, kLButton), c.hit);
        EXPECT_EQ(b->isActive(), c.hit);
        EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), c.hit ? kPressNode : kPressNone);
        // Releasing after a miss as well returns the handle to rest before the next case, and no
        // edit may stay open in either case.
        b->onMouseUp(at, kLButton);
        EXPECT_TRUE(bwBandHandleTestPeer::openEdits(*b).empty());
    }
}

TEST_F(BandPress, ANodeDragSetsFrequencyAndGainInOneGesturePair)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    bwBandHandle* b = rig_.band(1);
    bwKQDisplay* v = rig_.view;
    const CPoint start = bwBandHandleTestPeer::node(*b);
    // The drag starts from the band's exact place, not from where the press landed.
    const CPoint press(start.x + 2, start.y - 1);
    rig_.driver->mouseDown(press);
    EXPECT_TRUE(b->isActive());
    // A press on the node is a drag at once. A press on the panel body, by contrast, leaves
    // pressPending set until the release.
    EXPECT_FALSE(bwBandHandleTestPeer::pressPending(*b));
    rig_.driver->mouseMove(CPoint(press.x + 20, press.y + 5));
    rig_.driver->mouseMove(CPoint(press.x + 30, press.y + 20));
    // Two moves still leave each parameter in the set once, so repeated moves must not open
    // further gestures.
    EXPECT_EQ(bwBandHandleTestPeer::openEdits(*b),
              (std::set<int32_t>{p(1, kBandFreq), p(1, kBandGain)}));
    rig_.driver->mouseUp(CPoint(press.x + 30, press.y + 20));

    // The press lands 2 px right of and 1 px above the node, so the pointer ends 32 px right and
    // 19 px below it. The expected values use 30 and 20 px, the motion since the press.
    const float f = v->xToFreq(v->freqToX(1000) + 30);
    const float g = v->yToCurveDb(v->curveDbToY(6) + 20);
    EXPECT_NEAR(rig_.normalised(p(1, kBandFreq)), rig_.fx->toNormalized(p(1, kBandFreq), f), kTol);
    EXPECT_NEAR(rig_.normalised(p(1, kBandGain)), rig_.fx->toNormalized(p(1, kBandGain), g), kTol);
    // Both begins come before both ends, so the host hears one pair for each parameter however
    // many moves lie between.
    const std::vector<Gesture> expected = {{p(1, kBandFreq), true},
                                           {p(1, kBandGain), true},
                                           {p(1, kBandFreq), false},
                                           {p(1, kBandGain), false}};
    EXPECT_EQ(rig_.gestures, expected);
    EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), kPressNone);
    EXPECT_FALSE(bwBandHandleTestPeer::nodeDrag(*b));
    EXPECT_TRUE(bwBandHandleTestPeer::openEdits(*b).empty());
}

TEST_F(BandPress, AMasterGainNodeSitsAtTheRightEdgeAndDragsOnlyItsGain)
{
    bwBandHandle* master = rig_.band(0);
    ASSERT_TRUE(bwBandHandleTestPeer::typeMask(*master) & 0x8000);
    const float right = rig_.viewRect().right;
    // Two frequencies far apart must give the same x, which shows that the frequency has no part
    // in placing this node.
    for (float hz : {30.0f, 15000.0f})
    {
        rig_.setReal(p(0, kBandFreq), hz);
        rig_.repaint();
        // Preset to the opposite of the expected result, so the check below fails if
        // nodePosition() does not write the flag.
        bool clamped = true;
        EXPECT_FLOAT_EQ(master->nodePosition(clamped).x, right - 5) << hz;
        EXPECT_FALSE(clamped);
    }
    // The later comparison is exact, without a tolerance: the drag must leave the frequency
    // untouched, not merely close.
    const float freqBefore = rig_.normalised(p(0, kBandFreq));
    const CPoint at = bwBandHandleTestPeer::node(*master);
    rig_.driver->mouseDown(at);
    rig_.driver->mouseMove(CPoint(at.x - 40, at.y - 10));
    rig_.driver->mouseUp(CPoint(at.x - 40, at.y - 10));
    EXPECT_EQ(rig_.normalised(p(0, kBandFreq)), freqBefore);
    // The band starts at 0 dB and the pointer rises 10 px. The 40 px to the left must count for
    // nothing.
    const float g = rig_.view->yToCurveDb(rig_.view->curveDbToY(0) - 10);
    EXPECT_NEAR(rig_.real(p(0, kBandGain)), g, 1e-3f);
    // There is no frequency pair here, unlike in the drag of an ordinary node.
    const std::vector<Gesture> expected = {{p(0, kBandGain), true}, {p(0, kBandGain), false}};
    EXPECT_EQ(rig_.gestures, expected);
}

TEST_F(BandPress, AClampedNodeDragsFromTheBandsTrueGain)
{
    rig_.setReal(kFilterView, 0); // curve range -10 .. +10 dB
    // 25 dB lies well outside the 10 dB range, so the node is drawn at the edge and its y no
    // longer tells the band's gain.
    rig_.addBand(kFilterTypePeaking, 1000, 25);
    bwBandHandle* b = rig_.band(1);
    bool clamped = false;
    const CPoint node = b->nodePosition(clamped);
    EXPECT_TRUE(clamped);
    EXPECT_FLOAT_EQ(node.y, rig_.viewRect().top + 1);
    // 20 px down from +25 dB is still above the range: the gain follows the pointer from its
    // true value while the node stays at the edge.
    rig_.driver->mouseDown(node);
    rig_.driver->mouseMove(CPoint(node.x, node.y + 20));
    // The distance is taken from where 25 dB would lie above the view. Starting from the drawn
    // node instead would drop the gain below 10 dB at the first move, which the next check rules
    // out.
    const float g = rig_.view->yToCurveDb(rig_.view->curveDbToY(25) + 20);
    EXPECT_GT(g, 10.0f);
    EXPECT_NEAR(rig_.real(p(1, kBandGain)), g, 1e-3f);
    rig_.repaint();
    EXPECT_FLOAT_EQ(bwBandHandleTestPeer::node(*b).y, rig_.viewRect().top + 1);
    rig_.driver->mouseUp(CPoint(node.x, node.y + 20));
}

TEST_F(BandPress, AValueFieldDragMovesTheValueByHalfAPercentPerPixel)
{
    rig_.addBand(kFilterTypePeaking, 1000, 0);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    struct Case
    {
        const char* what;
        float dx, dy;
        long modifiers;
        // One pixel is 0.005, so 10 px give 0.05, and Shift makes that ten times finer. The larger
        // of the two motions decides, and a tie goes to the vertical: 10 right and 10 down give
        // -0.05, not +0.05.
        float change;
    } cases[] = {
        {"up 10 px", 0, -10, 0, 0.05f},
        {"up 10 px with Shift", 0, -10, kShift, 0.005f},
        {"down 10 px", 0, 10, 0, -0.05f},
        {"right 10 px", 10, 0, 0, 0.05f},
        {"left 10 px", -10, 0, 0, -0.05f},
        {"as much down as right: the vertical part", 10, 10, 0, -0.05f},
        {"more right than down", 10, 4, 0, 0.05f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case starts from 0 dB again, so the changes do not add up from case to case.
        rig_.setReal(p(1, kBandGain), 0);
        // Painting refills the panel's zones after the value changed; the lookup that follows
        // reads them as last drawn.
        rig_.paint();
        const bwPanelZone* gain = zone(b, kZoneGain);
        ASSERT_NE(gain, nullptr);
        const float before = rig_.normalised(p(1, kBandGain));
        const CPoint at = centre(gain->hit);
        rig_.driver->mouseDown(at);
        // For a value drag, pressed() holds the index of the parameter itself; the kPress
        // constants stand for the node and the width knobs.
        EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), p(1, kBandGain));
        // The press places the panel once more at the next drawing; then it holds still.
        rig_.repaint();
        const CRect panelBefore = bwBandHandleTestPeer::panelRect(*b);
        // Shift comes with the move and was not held at the press, so the step size follows the
        // modifiers of the move.
        rig_.driver->mouseMove(CPoint(at.x + c.dx, at.y + c.dy), kLButton | c.modifiers);
        EXPECT_NEAR(rig_.normalised(p(1, kBandGain)) - before, c.change, kTol);
        rig_.paint();
        EXPECT_EQ(bwBandHandleTestPeer::panelRect(*b),
                  panelBefore); // the panel holds still under the pointer
        rig_.driver->mouseUp(CPoint(at.x + c.dx, at.y + c.dy));
        rig_.paint();
        EXPECT_TRUE(b->isActive());
    }
    // The value is kept within 0..1.
    rig_.setReal(p(1, kBandGain), 30);
    rig_.paint();
    const CPoint at = centre(zone(b, kZoneGain)->hit);
    rig_.driver->mouseDown(at);
    rig_.driver->mouseMove(CPoint(at.x, at.y - 50));
    rig_.driver->mouseUp(CPoint(at.x, at.y - 50));
    EXPECT_EQ(rig_.normalised(p(1, kBandGain)), 1.0f);
}

TEST_F(BandPress, OptionDuringANodeDragTurnsItIntoAQDragAndBack)
{
    rig_.addBand(kFilterTypeLowShelf, 500, 3);
    bwBandHandle* b = rig_.band(1);
    // These low bits are 2 for types whose second control is Q. The test means nothing for a band
    // that drags its width, hence the assertion.
    ASSERT_EQ(bwBandHandleTestPeer::typeMask(*b) & 0x3, 0x2u);
    const CPoint at = bwBandHandleTestPeer::node(*b);
    const float q0 = rig_.normalised(p(1, kBandQ));
    rig_.driver->mouseDown(at);
    // The 4 px are counted from the press although Option arrives only with this move: 4 times
    // 0.005 is 0.02.
    rig_.driver->mouseMove(CPoint(at.x, at.y - 4), kLButton | kAlt); // Option comes: a Q drag
    EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), p(1, kBandQ));
    EXPECT_NEAR(rig_.normalised(p(1, kBandQ)) - q0, 0.02f, kTol);
    // Read after the switch, so the exact comparison below covers the second Q move alone.
    const float freqAfterQ = rig_.normalised(p(1, kBandFreq));
    // The pointer is now 8 px above the press, which gives 0.04 from the starting Q. Adding the
    // whole distance on top of the earlier change would give 0.06.
    rig_.driver->mouseMove(CPoint(at.x, at.y - 8), kLButton | kAlt);
    EXPECT_NEAR(rig_.normalised(p(1, kBandQ)) - q0, 0.04f, kTol);
    EXPECT_EQ(rig_.normalised(p(1, kBandFreq)), freqAfterQ);
    rig_.driver->mouseMove(CPoint(at.x + 25, at.y - 8), kLButton); // Option goes: the node again
    EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), kPressNode);
    // The frequency is the one 25 px right of 500 Hz, so the time spent dragging Q leaves no
    // offset in the node's motion.
    const float f = rig_.view->xToFreq(rig_.view->freqToX(500) + 25);
    EXPECT_NEAR(rig_.normalised(p(1, kBandFreq)), rig_.fx->toNormalized(p(1, kBandFreq), f), kTol);
    rig_.driver->mouseUp(CPoint(at.x + 25, at.y - 8));
    // Every gesture is begun once and ended once, in ascending order at the release.
    const std::vector<Gesture> expected = {{p(1, kBandFreq), true},  {p(1, kBandGain), true},
                                           {p(1, kBandQ), true},     {p(1, kBandFreq), false},
                                           {p(1, kBandGain), false}, {p(1, kBandQ), false}};
    EXPECT_EQ(rig_.gestures, expected);
}

TEST_F(BandPress, LettingOptionGoAfterAnOptionPressDragsTheNodeFromTheBandsOwnPlace)
{
    rig_.addBand(kFilterTypeLowShelf, 500, 3);
    bwBandHandle* b = rig_.band(1);
    ASSERT_EQ(bwBandHandleTestPeer::typeMask(*b) & 0x3, 0x2u);
    const float g0 = rig_.normalised(p(1, kBandGain));
    const CPoint at = bwBandHandleTestPeer::node(*b);
    // With Option held at the press, the drag never began as a node drag, so the later switch has
    // to find the node's starting place by itself.
    rig_.driver->mouseDown(at, kLButton | kAlt); // a Q drag from the start
    ASSERT_EQ(bwBandHandleTestPeer::pressed(*b), p(1, kBandQ));
    rig_.driver->mouseMove(CPoint(at.x, at.y - 4), kLButton | kAlt);
    // Option goes while Control holds the drag to the horizontal axis: the frequency follows,
    // the gain stays the band's own.
    rig_.driver->mouseMove(CPoint(at.x + 25, at.y - 4), kLButton | kApple);
    EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), kPressNode);
    // The 4 px of upward motion made during the Q drag must not show up in the gain.
    EXPECT_NEAR(rig_.normalised(p(1, kBandGain)), g0, kTol);
    const float f = rig_.view->xToFreq(rig_.view->freqToX(500) + 25);
    EXPECT_NEAR(rig_.normalised(p(1, kBandFreq)), rig_.fx->toNormalized(p(1, kBandFreq), f), kTol);
    rig_.driver->mouseUp(CPoint(at.x + 25, at.y - 4), kLButton | kApple);
}

TEST_F(BandPress, AnOptionPressOnTheNodeDragsTheWidthOrTheQ)
{
    struct Case
    {
        const char* what;
        int type;
        int offset;
    } cases[] = {{"peaking: the width", kFilterTypePeaking, kBandBandwidth},
                 {"low shelf: Q", kFilterTypeLowShelf, kBandQ}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A rig for each case keeps the tested band in slot 1 and the gesture list empty at the
        // start.
        Rig local;
        ASSERT_TRUE(local.ready());
        local.addBand(c.type, 1000, 3);
        bwBandHandle* b = local.band(1);
        const float f0 = local.normalised(p(1, kBandFreq));
        const float v0 = local.normalised(p(1, c.offset));
        const CPoint at = bwBandHandleTestPeer::node(*b);
        local.driver->mouseDown(at, kLButton | kAlt);
        EXPECT_TRUE(b->isActive());
        EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), p(1, c.offset));
        local.driver->mouseMove(CPoint(at.x, at.y - 10), kLButton | kAlt);
        local.driver->mouseUp(CPoint(at.x, at.y - 10), kLButton | kAlt);
        // 10 px up at 0.005 each give 0.05, the same rate as a value field in the panel.
        EXPECT_NEAR(local.normalised(p(1, c.offset)) - v0, 0.05f, kTol);
        EXPECT_EQ(local.normalised(p(1, kBandFreq)), f0);
        // Frequency and gain open no gesture here, whereas a plain press followed by Option opens
        // both before Q.
        EXPECT_EQ(local.gestures,
                  (std::vector<Gesture>{{p(1, c.offset), true}, {p(1, c.offset), false}}));
    }
}

TEST_F(BandPress, ControlKeepsANodeDragOnOneAxis)
{
    struct Case
    {
        const char* what;
        int type;
        float dx, dy;
        // For types without gain, Control blocks the frequency as well, even in a purely
        // horizontal drag.
        bool freqMoves, gainMoves;
    } cases[] = {
        {"peaking, mostly across", kFilterTypePeaking, 30, 10, true, false},
        {"peaking, mostly up", kFilterTypePeaking, 10, -30, false, true},
        {"one-pole low pass (no gain) stays put", kFilterType1PLowpass, 30, 10, false, false},
        {"band pass (no gain) stays put", kFilterTypeBandpass, 30, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig local;
        ASSERT_TRUE(local.ready());
        local.addBand(c.type, 1000, 3);
        bwBandHandle* b = local.band(1);
        const float f0 = local.normalised(p(1, kBandFreq)), g0 = local.normalised(p(1, kBandGain));
        const CPoint at = bwBandHandleTestPeer::node(*b);
        local.driver->mouseDown(at, kLButton | kApple);
        local.driver->mouseMove(CPoint(at.x + c.dx, at.y + c.dy), kLButton | kApple);
        local.driver->mouseUp(CPoint(at.x + c.dx, at.y + c.dy), kLButton | kApple);
        // The comparison works both ways: the free axis must move by more than 0.001, and the held
        // axis must not.
        EXPECT_EQ(std::fabs(local.normalised(p(1, kBandFreq)) - f0) > 1e-3f, c.freqMoves);
        EXPECT_EQ(std::fabs(local.normalised(p(1, kBandGain)) - g0) > 1e-3f, c.gainMoves);
    }
}

TEST_F(BandPress, TheWidthKnobsSetTheBandwidthSymmetrically)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6, 1.0f);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    // The width is centred on the node in pixels, so one octave puts each knob half an octave's
    // pixels away from it.
    const float half = rig_.view->octavesToDx(1.0f) / 2;
    EXPECT_NEAR(bwBandHandleTestPeer::highKnob(*b).x - bwBandHandleTestPeer::node(*b).x, half,
                1e-3f);
    EXPECT_NEAR(bwBandHandleTestPeer::node(*b).x - bwBandHandleTestPeer::lowKnob(*b).x, half,
                1e-3f);
    for (bool low : {true, false})
    {
        SCOPED_TRACE(low ? "low knob" : "high knob");
        // Resets the width the previous knob changed, so that half is again the starting distance
        // for this one.
        rig_.setReal(p(1, kBandBandwidth), 1.0f);
        rig_.paint();
        const CPoint knob =
            low ? bwBandHandleTestPeer::lowKnob(*b) : bwBandHandleTestPeer::highKnob(*b);
        const float outwards = low ? -15.0f : 15.0f;
        // Pressing 1 px off the knob must not change the result: only the 15 px moved afterwards
        // count.
        rig_.driver->mouseDown(CPoint(knob.x + 1, knob.y + 1));
        EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), low ? kPressLowKnob : kPressHighKnob);
        rig_.driver->mouseMove(
            CPoint(knob.x + 1 + outwards, knob.y + 40)); // vertical motion ignored
        // The other knob moves outwards by the same amount, so 15 px on one knob widen the band by
        // 30 px in total.
        const float octaves = rig_.view->dxToOctaves(2 * (half + 15));
        EXPECT_NEAR(rig_.real(p(1, kBandBandwidth)), octaves, 1e-3f);
        rig_.driver->mouseUp(CPoint(knob.x + outwards, knob.y));
        const std::vector<Gesture> expected = {{p(1, kBandBandwidth), true},
                                               {p(1, kBandBandwidth), false}};
        EXPECT_EQ(rig_.gestures, expected);
        // The list keeps growing until it is cleared; without this the second knob would be
        // compared against four entries.
        rig_.gestures.clear();
        rig_.paint();
    }
}

TEST_F(BandPress, TheQRingIsTakenWithinSeventeenPixelsOfTheSelectedNode)
{
    rig_.addBand(kFilterTypeBandreject, 2000, 0);
    bwBandHandle* b = rig_.band(1);
    ASSERT_EQ(bwBandHandleTestPeer::typeMask(*b) & 0x3, 0x2u);
    const CPoint node = bwBandHandleTestPeer::node(*b);
    // Not selected: the ring is not there to hit.
    EXPECT_FALSE(b->onMouseDown(CPoint(node.x + 12, node.y), kLButton));
    rig_.select(1);
    EXPECT_TRUE(b->onMouseDown(CPoint(node.x + 17, node.y), kLButton));
    EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), p(1, kBandQ));
    b->onMouseUp(node, kLButton);
    b->onMouseDown(CPoint(node.x + 17.01f, node.y), kLButton);
    // Checks just that the ring did not take the press. Whether something else did is left open,
    // so the return value is not looked at.
    EXPECT_NE(bwBandHandleTestPeer::pressed(*b), p(1, kBandQ));
    b->onMouseUp(node, kLButton);
}

TEST_F(BandPress, TheWheelTurnsQOrWidthOfTheSelectedBandWithoutAGesture)
{
    rig_.addBand(kFilterTypeLowShelf, 500, 3);   // Q
    rig_.addBand(kFilterTypePeaking, 3000, 3);   // width
    rig_.addBand(kFilterType1PHighpass, 100, 0); // neither
    for (int k : {1, 2, 3})
        EXPECT_FALSE(rig_.band(k)->onWheel(bwBandHandleTestPeer::node(*rig_.band(k)), 2.0f))
            << "not selected: " << k;
    struct Case
    {
        int band;
        int offset;
    } cases[] = {{1, kBandQ}, {2, kBandBandwidth}};
    for (const Case& c : cases)
    {
        bwBandHandle* b = rig_.band(c.band);
        b->setActive(true);
        const float before = rig_.normalised(p(c.band, c.offset));
        // The pointer is at the view's corner, not on the node: for a selected band its place does
        // not matter. Three steps of 0.005 give 0.015.
        EXPECT_TRUE(b->onWheel(CPoint(0, 0), 3.0f));
        EXPECT_NEAR(rig_.normalised(p(c.band, c.offset)) - before, 0.015f, kTol);
        // A thousand steps down would be -5 in normalised units, so the value has to stop at
        // exactly 0.
        EXPECT_TRUE(b->onWheel(CPoint(0, 0), -1000.0f)); // clamped to the range's end
        EXPECT_EQ(rig_.normalised(p(c.band, c.offset)), 0.0f);
        EXPECT_TRUE(b->onWheel(CPoint(0, 0), -1.0f)); // nothing left to turn: still taken
        b->setActive(false);
    }
    // Even when selected, a band with neither Q nor width declines the wheel.
    rig_.band(3)->setActive(true);
    EXPECT_FALSE(rig_.band(3)->onWheel(CPoint(0, 0), 1.0f));
    EXPECT_TRUE(rig_.gestures.empty());
}

TEST_F(BandPress, PanelButtonsSetTheirValuesWithinAGestureOfTheirOwn)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    // Paints first so that the zones match the values left by the previous press, then clears the
    // gestures so that each list holds this press alone. A failed ASSERT_NE leaves the lambda, not
    // the whole test.
    const auto press = [&](int32_t kind)
    {
        rig_.paint();
        const bwPanelZone* z = zone(b, kind);
        ASSERT_NE(z, nullptr) << kind;
        rig_.gestures.clear();
        rig_.driver->click(centre(z->hit));
    };
    const int bypass = p(1, kBandBypass), stack = p(1, kBandStack);
    const int ch1 = p(1, kBandOnCh1), ch2 = p(1, kBandOnCh2);

    press(kZoneBypass);
    EXPECT_EQ(rig_.real(bypass), 1.0f);
    EXPECT_EQ(rig_.gestures, (std::vector<Gesture>{{bypass, true}, {bypass, false}}));
    // The same button switches bypass off again.
    press(kZoneBypass);
    EXPECT_EQ(rig_.real(bypass), 0.0f);

    press(kZoneStack4);
    // The parameter counts from zero: the fourth button stores 3 and the second stores 1.
    EXPECT_EQ(rig_.real(stack), 3.0f);
    EXPECT_EQ(rig_.gestures, (std::vector<Gesture>{{stack, true}, {stack, false}}));
    press(kZoneStack2);
    EXPECT_EQ(rig_.real(stack), 1.0f);

    struct Case
    {
        int32_t kind;
        float on1, on2;
    } cases[] = {{kZoneChannel2, 0, 1}, {kZoneChannel1, 1, 0}, {kZoneBothChannels, 1, 1}};
    for (const Case& c : cases)
    {
        press(c.kind);
        EXPECT_EQ(rig_.normalised(ch1), c.on1) << c.kind;
        EXPECT_EQ(rig_.normalised(ch2), c.on2) << c.kind;
        // Both channel parameters get a gesture on each press, even where one keeps its value:
        // going from channel 1 to both leaves the first at 1.
        const std::vector<Gesture> expected = {
            {ch1, true}, {ch2, true}, {ch1, false}, {ch2, false}};
        EXPECT_EQ(rig_.gestures, expected);
    }
    EXPECT_TRUE(b->isActive());
}

TEST_F(BandPress, APressOnNothingDeselectsAndAPressOnThePanelBodyIsTakenAndChangesNothing)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    const CRect panel = bwBandHandleTestPeer::panelRect(*b);
    // Just inside the panel's corner: no row, no button.
    const CPoint body(panel.left + 2, panel.top + 1);
    ASSERT_TRUE(panel.pointInside(body));
    const float values[] = {rig_.normalised(p(1, kBandFreq)), rig_.normalised(p(1, kBandGain))};
    EXPECT_TRUE(b->onMouseDown(body, kLButton));
    EXPECT_TRUE(b->isActive());
    EXPECT_TRUE(bwBandHandleTestPeer::pressPending(*b));
    // The press was taken, yet its release reports false; pressPending is cleared all the same.
    EXPECT_FALSE(b->onMouseUp(body, kLButton)); // nothing was dragged
    EXPECT_FALSE(bwBandHandleTestPeer::pressPending(*b));
    // The "Channels:" label is no zone of its own: a press there lands on the body.
    rig_.paint();
    const bwPanelZone* both = zone(b, kZoneBothChannels);
    ASSERT_NE(both, nullptr);
    // 30 px left of the button and level with its middle, which is where the label is drawn.
    const CPoint label(both->hit.left - 30, centre(both->hit).y);
    EXPECT_TRUE(b->onMouseDown(label, kLButton));
    b->onMouseUp(label, kLButton);
    EXPECT_EQ(rig_.normalised(p(1, kBandFreq)), values[0]);
    EXPECT_EQ(rig_.normalised(p(1, kBandGain)), values[1]);
    EXPECT_TRUE(rig_.gestures.empty());

    // Far from node and panel: deselected, not taken.
    rig_.paint();
    // Picks the side of the view opposite the node: x = 680 when the node is in the left half, 40
    // otherwise. The assertion after it makes sure the panel does not reach there.
    const CPoint away(bwBandHandleTestPeer::node(*b).x < 360 ? 680 : 40, 370);
    ASSERT_FALSE(bwBandHandleTestPeer::panelRect(*b).pointInside(away));
    EXPECT_FALSE(b->onMouseDown(away, kLButton));
    EXPECT_FALSE(b->isActive());
}

TEST_F(BandPress, ADoubleClickOnAValueOpensTheNumberFieldWithThatParameter)
{
    rig_.addBand(kFilterTypePeaking, 440, 6);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    // A copy, not a pointer, because its rectangles are needed again after the double click, when
    // the panel's list may have changed.
    const bwPanelZone freqZone = *zone(b, kZoneFreq);
    EXPECT_STREQ(freqZone.text.text(), "440.00 Hz");
    rig_.driver->doubleClick(centre(freqZone.hit));
    // The second press began the value's drag gesture and ended it before the field opened.
    const int freq = p(1, kBandFreq);
    // At least four, since just the two presses and their releases are pinned down; later entries
    // are not checked.
    ASSERT_GE(rig_.gestures.size(), 4u);
    const std::vector<Gesture> firstFour(rig_.gestures.begin(), rig_.gestures.begin() + 4);
    EXPECT_EQ(firstFour,
              (std::vector<Gesture>{{freq, true}, {freq, false}, {freq, true}, {freq, false}}));
    EXPECT_EQ(bwBandHandleTestPeer::pressed(*b), kPressNone);
    EXPECT_FALSE(bwBandHandleTestPeer::pressPending(*b));
    EXPECT_TRUE(bwBandHandleTestPeer::openEdits(*b).empty());
    CTextEdit* field = rig_.editor->getNumberField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isAttached());
    // The tag carries the parameter index, which ties the field to the value that was
    // double-clicked.
    EXPECT_EQ(field->getTag(), freq);
    EXPECT_STREQ(field->getText(), "440.00 Hz");
    // The field sits 1 px inside the value's rectangle on each side.
    CRect expected = freqZone.valueRect;
    expected.inset(1, 1);
    EXPECT_EQ(field->getViewSize(), expected);
}

TEST_F(BandPress, ADoubleClickOnAnythingButAValueOpensNoNumberField)
{
    // The second press of a double click on each zone that is no value row: it acts as a
    // single press would, and no number field opens.
    const int32_t kinds[] = {kZoneBody,         kZoneTitle,    kZoneBypass,  kZoneDelete,
                             kZoneStack1,       kZoneStack2,   kZoneStack3,  kZoneStack4,
                             kZoneBothChannels, kZoneChannel1, kZoneChannel2};
    for (const int32_t kind : kinds)
    {
        SCOPED_TRACE(testing::Message() << "zone kind " << kind);
        // Some of these zones change or delete the band, so each kind gets a rig of its own.
        Rig rig;
        ASSERT_TRUE(rig.ready());
        rig.addBand(kFilterTypePeaking, 1000, 6);
        rig.select(1);
        bwBandHandle* b = rig.band(1);
        const bwPanelZone* z = zone(b, kind);
        ASSERT_NE(z, nullptr);
        // The body's own point: the panel's corner, where no row or button lies.
        const CPoint at =
            kind == kZoneBody ? CPoint(z->hit.left + 2, z->hit.top + 1) : centre(z->hit);
        // The flag goes straight to the handle, without a first click before it, so the zone sees
        // the second press alone.
        EXPECT_TRUE(b->onMouseDown(at, kLButton | kDoubleClick));
        // The handle can still be used after the delete zone's press, because the band list is
        // rebuilt only at the next drawing.
        b->onMouseUp(at, kLButton);
        const CTextEdit* field = rig.editor->getNumberField();
        // A field that was never created and one that exists but is not attached both count as
        // closed.
        EXPECT_TRUE(field == nullptr || !field->isAttached());
    }
}

struct DeleteCase
{
    const char* what;
    int deleted;
};

class BandDelete : public BandPress, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(BandDelete, TheLastBandMovesIntoTheDeletedSlot)
{
    rig_.addBand(kFilterTypePeaking, 200, 3, 1.5f);
    // The three bands differ in type, frequency, gain and switches, so a value copied from the
    // wrong slot shows up.
    rig_.addBand(kFilterTypeLowShelf, 800, -4, 1.0f, 1.2f, 0, true, false);
    rig_.addBand(kFilterTypeHighShelf, 5000, 5, 1.0f, 0.9f, 0, false, true, true);
    const int k = GetParam().deleted;
    float last[10];
    // Ten parameters belong to a band. They are read before the click, because the move overwrites
    // the deleted slot.
    for (int j = 0; j < 10; ++j)
        last[j] = rig_.real(p(3, j));
    float before[10];
    for (int j = 0; j < 10; ++j)
        before[j] = rig_.real(p(k, j));
    rig_.select(k);
    bwBandHandle* b = rig_.band(k);
    rig_.driver->click(centre(zone(b, kZoneDelete)->hit));
    // Master gain and three bands make four; one deletion leaves three, whichever slot it was.
    EXPECT_EQ(rig_.real(kNumFilters), 3.0f);
    for (int j = 0; j < 10; ++j)
    {
        if (j != kBandUnused)
        {
            // Deleting band 1 leaves the former band 3 in slot 1. Deleting band 3 itself moves
            // nothing: its old values stay in the slot and merely fall outside the count.
            EXPECT_EQ(rig_.real(p(k, j)), k == 3 ? before[j] : last[j]) << "offset " << j;
        }
    }
    // The handles follow the new count only after a drawing.
    rig_.repaint();
    ASSERT_EQ(rig_.bands().size(), 3u);
    for (bwBandHandle* h : rig_.bands())
        EXPECT_FALSE(h->isActive());
}

INSTANTIATE_TEST_SUITE_P(Slots, BandDelete,
                         ::testing::Values(DeleteCase{"the last band", 3},
                                           DeleteCase{"a middle band", 1}),
                         [](const auto& info)
                         { return std::string(info.param.deleted == 3 ? "Last" : "Middle"); });

TEST_F(BandPress, ADeletePressAfterTheHostLoweredTheBandCountSetsNothing)
{
    // The host lowers the count between the panel's drawing and the press; the handles are
    // rebuilt only at the next drawing, so the press still reaches band 1's delete button.
    // With no band left "the last band" would be slot -1, whose parameters are the global
    // settings 6 to 15.
    for (const float lowered : {0.0f, 1.0f})
    {
        SCOPED_TRACE(testing::Message() << "band count lowered to " << lowered);
        Rig local;
        ASSERT_TRUE(local.ready());
        local.addBand(kFilterTypePeaking, 1000, 6, 2.0f);
        local.select(1);
        local.repaint();
        // The pointer stays usable until the click below, since nothing is drawn in between.
        const bwPanelZone* button = zone(local.band(1), kZoneDelete);
        ASSERT_NE(button, nullptr);
        local.setReal(kNumFilters, lowered);
        // The snapshot is taken after the count was lowered and covers all parameters, so a second
        // lowering of the count would be noticed too.
        std::vector<float> before;
        for (int i = 0; i < kNumParams; ++i)
            before.push_back(local.normalised(i));
        local.driver->click(centre(button->hit));
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(local.normalised(i), before[i]) << "parameter " << i;
    }
}

TEST_F(BandPress, ARebuildOfTheBandListDuringADragEndsItsGestures)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    const CPoint at = bwBandHandleTestPeer::node(*rig_.band(1));
    rig_.driver->mouseDown(at);
    rig_.driver->mouseMove(CPoint(at.x + 10, at.y));
    // The host removes the band while it is being dragged; the next drawing rebuilds the list.
    rig_.setReal(kNumFilters, 1);
    rig_.repaint();
    ASSERT_EQ(rig_.bands().size(), 1u);
    const int freq = p(1, kBandFreq), gain = p(1, kBandGain);
    // Checked before the mouse is released: the ends must come from the rebuild, or the host would
    // be left with open gestures for a handle that no longer exists.
    EXPECT_EQ(rig_.gestures,
              (std::vector<Gesture>{{freq, true}, {gain, true}, {freq, false}, {gain, false}}));
    // The release arrives after the dragged handle is gone and has to pass without reaching it.
    rig_.driver->mouseUp(CPoint(at.x + 10, at.y));
}

TEST_F(BandPress, HoverHoldsOnlyForANodeThatIsNotSelected)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    bwBandHandle* b = rig_.band(1);
    const CPoint node = bwBandHandleTestPeer::node(*b);
    // 3 across and 4 down is exactly 5 px, the same inclusive limit as for a press.
    b->hoverTest(CPoint(node.x + 3, node.y + 4));
    EXPECT_TRUE(b->isHovered());
    b->hoverTest(CPoint(node.x + 6, node.y));
    EXPECT_FALSE(b->isHovered());
    b->hoverTest(node);
    // Selecting clears the hover at once, without waiting for the next pointer move.
    b->setActive(true);
    EXPECT_FALSE(b->isHovered());
    b->hoverTest(node);
    EXPECT_FALSE(b->isHovered());
}

TEST(BandHandleAlone, WithoutAnEffectNothingIsTakenAndNothingMoves)
{
    // The null second argument leaves the view without an effect, so the handle has no parameters
    // to read or set. The view comes first because the handle keeps using it.
    bwKQDisplay view(CRect(9, 0, 720, 381), nullptr, 9999);
    bwBandHandle b(&view, 1);
    EXPECT_FALSE(b.recomputeCurve());
    bool clamped = true;
    EXPECT_EQ(b.nodePosition(clamped), CPoint(0, 0));
    EXPECT_TRUE(clamped);
    // The press lands on the very point nodePosition() reported and is still declined.
    EXPECT_FALSE(b.onMouseDown(CPoint(0, 0), kLButton));
    EXPECT_FALSE(bwBandHandleTestPeer::pressPending(b));
    EXPECT_FALSE(b.onMouseMoved(CPoint(5, 5), kLButton));
    EXPECT_FALSE(b.onMouseUp(CPoint(5, 5), kLButton));
    // Selection works without an effect. The wheel is therefore declined for want of parameters,
    // not because the band is unselected.
    b.setActive(true);
    ASSERT_TRUE(b.isActive());
    EXPECT_FALSE(b.onWheel(CPoint(0, 0), 1.0f));
}

} // namespace
