// The curve view's band list and mouse routing: the list follows the band count at the next
// draw, keeps its selection while the count stays, selects the newest band after the chooser
// added one; presses go to the handles in list order, a press that no band takes opens the
// chooser only while no band is selected, an open chooser takes every press, and Shift starts
// a zoom that nothing else sees.
#include "curve_support.h"

#include "band_handle_peer.h"

#include <cstring>

using namespace curvetest;

namespace
{

// Exercises the curve view by changing effect parameters, drawing, sending presses and wheel
// turns, then reading the selection, chooser and zoom state. The order matters: a changed band
// count reaches the handle list only in paint(), so a test must paint before it indexes bands() or
// asks nodeOf() for a press point. Handle pointers last only until a paint that finds a different
// count. One test at the end builds a bare view without this fixture, to cover the paths where
// there is no effect.
class CurveRouting : public CurveFixture
{
protected:
    // Three peaking bands at 100 Hz, 1 kHz and 10 kHz (+6 dB), drawn once so their handles
    // exist.
    void threePeaks()
    {
        const float freqs[3] = {100, 1000, 10000};
        for (int k = 0; k < 3; ++k)
        {
            setReal(bandParam(k, kBandType), 1);
            setReal(bandParam(k, kBandFreq), freqs[k]);
            setReal(bandParam(k, kBandGain), 6);
        }
        setReal(kNumFilters, 3);
        paint();
        // A failed ASSERT here leaves only this helper; the calling test still runs on.
        ASSERT_EQ(bands().size(), 3u);
    }
    bool anyActive()
    {
        for (bwBandHandle* h : bands())
            if (h->isActive())
                return true;
        return false;
    }
    // An empty place of the view: far from every node and every curve's panel.
    const CPoint empty_{300, 330};
};

} // namespace

TEST_F(CurveRouting, TheBandListFollowsTheBandCountAtTheNextDraw)
{
    paint();
    ASSERT_EQ(bands().size(), 1u); // a new effect: one master-gain band
    EXPECT_EQ(display_->getHelpLines().size(), 2u);
    EXPECT_STREQ(display_->getHelpLines()[0].text(), "Click anywhere to create a filter.");
    EXPECT_STREQ(display_->getHelpLines()[1].text(), "Shift-click and drag to zoom.");

    // setReal changes the effect at once, but the view keeps its old list. The count is therefore
    // checked on both sides of the paint: 1 before it, 3 after.
    setReal(kNumFilters, 3);
    EXPECT_EQ(bands().size(), 1u) << "rebuilt only by a draw";
    paint();
    ASSERT_EQ(bands().size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bwBandHandleTestPeer::band(*bands()[static_cast<size_t>(i)]), i);
        EXPECT_EQ(bwBandHandleTestPeer::view(*bands()[static_cast<size_t>(i)]), display_);
    }
    EXPECT_TRUE(display_->getHelpLines().empty()) << "no help with two bands or more";

    // Zero is a valid count: the list becomes empty and the two help lines return, as they show
    // for 0 and 1 bands.
    setReal(kNumFilters, 0);
    paint();
    EXPECT_TRUE(bands().empty());
    EXPECT_EQ(display_->getHelpLines().size(), 2u);
}

TEST_F(CurveRouting, SelectionSurvivesDrawsOfTheSameCountAndTheNewestBandIsSelected)
{
    threePeaks();
    bwBandHandle* second = bands()[1];
    second->setActive(true);
    paint();
    paint();
    // Compares addresses before second is used again. Had a draw replaced the handles, the pointer
    // could dangle, and the ASSERT stops the test before the next line follows it.
    ASSERT_EQ(bands()[1], second) << "the same handles";
    EXPECT_TRUE(second->isActive());

    // A rebuild loses the selection ...
    setReal(kNumFilters, 4);
    paint();
    EXPECT_FALSE(anyActive());
    // ... except that one after selectNewestBand selects the last band.
    display_->selectNewestBand();
    // The count is still 4, so this draw leaves the request pending. The step from 4 to 5 uses it
    // up and selects index 4, and the step from 5 to 6 then selects nothing.
    paint();
    EXPECT_FALSE(anyActive()) << "the count did not change, so nothing was rebuilt";
    setReal(kNumFilters, 5);
    paint();
    ASSERT_EQ(bands().size(), 5u);
    EXPECT_TRUE(bands()[4]->isActive());
    setReal(kNumFilters, 6);
    paint();
    EXPECT_FALSE(anyActive()) << "selectNewest holds for one rebuild only";
}

TEST_F(CurveRouting, APressOnEmptySpaceFirstDeselectsTheBandAndOnlyTheNextOpensTheChooser)
{
    threePeaks();
    const CPoint node = nodeOf(1);
    driver_->click(node);
    EXPECT_TRUE(bands()[1]->isActive()) << "a press on the node selects the band";
    EXPECT_FALSE(chooser().open());
    paint();

    driver_->click(empty_);
    EXPECT_FALSE(anyActive());
    EXPECT_FALSE(chooser().open()) << "the deselecting press opens nothing";

    // Press and release are sent separately, unlike the click above, so the chooser can be checked
    // while the button is still down.
    driver_->mouseDown(empty_);
    EXPECT_TRUE(chooser().open());
    EXPECT_TRUE(chooser().inNewBandMode());
    EXPECT_EQ(chooser().getAnchor(), empty_);
    driver_->mouseUp(empty_);
    EXPECT_TRUE(chooser().open()) << "releasing at the press point keeps it open";
}

TEST_F(CurveRouting, APressThatABandTakesDeselectsTheBandsAfterIt)
{
    threePeaks();
    // Band 2 is selected directly, so that the press on band 0, which comes earlier in the list,
    // has a later selection to clear.
    bands()[2]->setActive(true);
    driver_->click(nodeOf(0));
    EXPECT_TRUE(bands()[0]->isActive());
    EXPECT_FALSE(bands()[2]->isActive()) << "the later band got a press that hit nothing";
    EXPECT_FALSE(chooser().open());
}

TEST_F(CurveRouting, AnOpenChooserTakesEveryPress)
{
    threePeaks();
    bands()[0]->setActive(true);
    // Opening the chooser for band 0 targets an existing band, hence inNewBandMode() is false,
    // whereas a press on empty space makes it true.
    CPoint corner(400, 200), where(405, 205);
    display_->openTypeChooser(0, corner, where);
    paint();
    ASSERT_TRUE(chooser().open());
    EXPECT_FALSE(chooser().inNewBandMode());

    // A press on another band's node, outside the panel: the chooser closes, no band is hit
    // or deselected.
    driver_->click(nodeOf(2));
    EXPECT_FALSE(chooser().open());
    EXPECT_TRUE(bands()[0]->isActive());
    EXPECT_FALSE(bands()[2]->isActive());
}

TEST_F(CurveRouting, AShiftPressStartsAZoomThatNothingElseSees)
{
    threePeaks();
    bands()[1]->setActive(true);
    // The press lands on band 2's node while band 1 is selected. Ordinary routing would change the
    // selection, so two unchanged bands show that the press never reached the handles.
    driver_->mouseDown(nodeOf(2), kLButton | kShift);
    EXPECT_TRUE(display_->isZooming());
    EXPECT_EQ(display_->getZoomAnchor(), nodeOf(2));
    EXPECT_TRUE(bands()[1]->isActive());
    EXPECT_FALSE(bands()[2]->isActive());
    EXPECT_FALSE(chooser().open());
    driver_->mouseUp(nodeOf(2), kLButton | kShift);
    EXPECT_FALSE(display_->isZooming());
}

TEST_F(CurveRouting, TheWheelGoesToTheHandlesAndReportsWhetherOneTookIt)
{
    threePeaks();
    EXPECT_FALSE(display_->onWheel(empty_, 1.0f, 0)) << "no band selected";
    bands()[1]->setActive(true);
    // Both width parameters are recorded because the check accepts a change in either one.
    const float q = fx_->getParameter(bandParam(1, kBandQ));
    const float bw = fx_->getParameter(bandParam(1, kBandBandwidth));
    EXPECT_TRUE(display_->onWheel(empty_, 2.0f, 0));
    EXPECT_TRUE(fx_->getParameter(bandParam(1, kBandQ)) != q ||
                fx_->getParameter(bandParam(1, kBandBandwidth)) != bw);
}

TEST_F(CurveRouting, DirtyMarksReachTheBandsTheyName)
{
    threePeaks();
    // Resets the curve marks and the view's own dirty flag together, so whatever is set afterwards
    // comes from the call under test.
    auto clearMarks = [&]
    {
        for (bwBandHandle* h : bands())
            bwBandHandleTestPeer::curveDirty(*h) = false;
        display_->setDirty(false);
    };

    clearMarks();
    EXPECT_TRUE(display_->setBandDirty(2));
    EXPECT_TRUE(bwBandHandleTestPeer::curveDirty(*bands()[2]));
    EXPECT_FALSE(bwBandHandleTestPeer::curveDirty(*bands()[0]));
    EXPECT_TRUE(display_->isDirty());

    // With three bands the valid indices are 0 to 2, so 3 is the first one past the end.
    for (int bad : {-1, 3, 64})
    {
        clearMarks();
        EXPECT_FALSE(display_->setBandDirty(bad)) << bad;
        EXPECT_FALSE(display_->isDirty()) << bad;
    }

    clearMarks();
    display_->setAllBandsDirty();
    for (bwBandHandle* h : bands())
        EXPECT_TRUE(bwBandHandleTestPeer::curveDirty(*h));

    // setRange marks every curve even when nothing changed.
    clearMarks();
    // Passes the view's current limits straight back, so no value differs and any mark must come
    // from the call itself.
    display_->setRange(display_->getFreqLow(), display_->getFreqHigh(), display_->getAnalyzerLow(),
                       display_->getAnalyzerHigh(), display_->getCurveLow(),
                       display_->getCurveHigh());
    for (bwBandHandle* h : bands())
        EXPECT_TRUE(bwBandHandleTestPeer::curveDirty(*h));
}

TEST_F(CurveRouting, TheViewAnswersItsClassNames)
{
    EXPECT_TRUE(display_->isTypeOf("bwKQDisplay"));
    EXPECT_TRUE(display_->isTypeOf("CControl"));
    EXPECT_TRUE(display_->isTypeOf("CView"));
    EXPECT_FALSE(display_->isTypeOf("bwFreqDisplay"));
}

TEST(CurveViewAlone, WithoutAnEffectItDrawsNothingAndStaysDirty)
{
    // The view has no frame, and so no way to an effect. Drawing must leave the dirty flag set,
    // and idle() must cope as well.
    testkit::Harness harness;
    bwKQDisplay* display = new bwKQDisplay(kCurveRect, nullptr, 9999);
    display->setDirty(true);
    testkit::Canvas canvas(720, 445);
    display->draw(canvas.context());
    EXPECT_EQ(canvas.log().size(), 0u);
    EXPECT_TRUE(display->isDirty());
    display->idle();
    CPoint p(100, 100);
    EXPECT_EQ(display->onMouseDown(p, kLButton | kShift), kMouseEventHandled);
    EXPECT_EQ(display->onMouseUp(p, kLButton | kShift), kMouseEventHandled);
    EXPECT_TRUE(display->isZooming()) << "a release ends no zoom without an effect";
    // No frame owns this view, so the test gives up its own reference.
    display->forget();
}

TEST_F(CurveRouting, ARebuildInTheMiddleOfADragEndsTheGesturesItsHandlesBegan)
{
    threePeaks();
    struct Gestures
    {
        int begun = 0, ended = 0;
    } gestures;
    // The lambda captures nothing, because it has to convert to a plain function pointer; the
    // counters travel through the user argument instead. Every event other than a mouse-down
    // counts as an end.
    editor_->SetEventListener(
        [](void* user, AudioUnitCarbonView, const AudioUnitParameter*,
           AudioUnitCarbonViewEventID event, const void*)
        {
            auto* g = static_cast<Gestures*>(user);
            if (event == kAudioUnitCarbonViewEvent_MouseDownInControl)
                ++g->begun;
            else
                ++g->ended;
        },
        &gestures);
    const CPoint node = nodeOf(1);
    driver_->mouseDown(node);
    driver_->mouseMove(CPoint(node.x + 10, node.y - 10));
    // The number of begins is left open and later checks compare the two counters, so the test
    // does not depend on how many parameters a drag edits.
    ASSERT_GT(gestures.begun, 0);
    EXPECT_EQ(gestures.ended, 0);

    // Going from 3 to 2 keeps the dragged band's index, 1, in range, yet the changed count still
    // rebuilds the list under the drag.
    setReal(kNumFilters, 2); // the host removes a band while the drag goes on
    paint();
    EXPECT_EQ(gestures.ended, gestures.begun);
    // The rest of the drag arrives after the rebuild and must not leave a begin without its end,
    // nor end a gesture twice.
    driver_->mouseMove(CPoint(node.x + 20, node.y - 20));
    driver_->mouseUp(CPoint(node.x + 20, node.y - 20));
    EXPECT_EQ(gestures.ended, gestures.begun) << "every begin has exactly one end";
}
