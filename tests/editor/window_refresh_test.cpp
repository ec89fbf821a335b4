// Changes made outside the editor reach its controls and views: on the main thread at the next
// timer tick, whatever thread made them, each to the control or view that shows it.
#include "window_support.h"

#include "band_handle_peer.h"

#include <cmath>
#include <limits>
#include <thread>

using windowtest::EditorWindow;

// Each test drives the effect and then compares what the window shows. openWindow must come first,
// since it fills in fx_ and editor_. setReal normalises a real value and hands it to the effect,
// while direct setParameter calls pass normalised values; ticks then advances the manual clock 20
// ms so that the editor's timer applies what was posted. Where redrawing matters, driver_->idle()
// follows, drawing the frame and so leaving the dirty flags clear for the next step.
TEST_F(EditorWindow, ARowTakesItsValueFromTheEffectAtTheNextTick)
{
    openWindow();
    bwHoriRadioButtons* row = rowOf(kFftRes);
    ASSERT_NE(row, nullptr);
    const float before = row->getValue();
    setReal(kFftRes, 3);
    EXPECT_EQ(row->getValue(), before); // the effect only posts; nothing is applied yet
    ticks();
    EXPECT_EQ(row->getValue(), fx_->getParameter(kFftRes));
    // Shows that the tick really moved the row; the check above would also hold if the new value
    // equalled the old one.
    EXPECT_NE(row->getValue(), before);
    EXPECT_TRUE(row->isDirty());
}

TEST_F(EditorWindow, AChangeFromAnotherThreadIsAppliedOnTheMainThread)
{
    openWindow();
    bwHoriRadioButtons* row = rowOf(kClipType);
    ASSERT_NE(row, nullptr);
    std::thread host([this] { setReal(kClipType, 2); });
    // Joining first means the other thread's write is complete, so a row that still differs is
    // waiting for the tick and not for the thread.
    host.join();
    EXPECT_NE(row->getValue(), fx_->getParameter(kClipType));
    ticks();
    EXPECT_EQ(row->getValue(), fx_->getParameter(kClipType));
}

TEST_F(EditorWindow, FilterViewSetsTheCurveRangeAndLeavesTheOtherRangesAlone)
{
    openWindow();
    bwKQDisplay* curve = editor_->getCurveView();
    // Read once before the loop, so a drift in any pass shows against the starting ranges.
    const float freqLow = curve->getFreqLow(), freqHigh = curve->getFreqHigh();
    const float anaLow = curve->getAnalyzerLow(), anaHigh = curve->getAnalyzerHigh();
    const struct
    {
        float filterView;
        float halfRange;
    } cases[] = {{1, 20}, {2, 40}, {0, 10}, {1, 20}};
    // Each case differs from the one before, taking the half range from 20 up to 40, down to 10
    // and back to 20, so a refresh that only widens or only narrows would fail.
    for (const auto& c : cases)
    {
        setReal(kFilterView, c.filterView);
        ticks();
        EXPECT_EQ(curve->getCurveLow(), -c.halfRange) << c.filterView;
        EXPECT_EQ(curve->getCurveHigh(), c.halfRange) << c.filterView;
        EXPECT_EQ(curve->getFreqLow(), freqLow);
        EXPECT_EQ(curve->getFreqHigh(), freqHigh);
        EXPECT_EQ(curve->getAnalyzerLow(), anaLow);
        EXPECT_EQ(curve->getAnalyzerHigh(), anaHigh);
    }
}

TEST_F(EditorWindow, ARangeParameterMovesOnlyItsEndOfTheSliderAndTheCurveView)
{
    openWindow();
    bwKQDisplay* curve = editor_->getCurveView();
    const struct
    {
        int parameter;
        bwBoxSlider* slider;
        bool lowEnd;
        float normalised;
    } cases[] = {
        {kFreqRangeLow, editor_->getHorizontalSlider(), true, 0.1f},
        {kFreqRangeHigh, editor_->getHorizontalSlider(), false, 0.9f},
        {kDbRangeLow, editor_->getVerticalSlider(), true, 0.2f},
        {kDbRangeHigh, editor_->getVerticalSlider(), false, 0.7f},
    };
    // The start ends 0.3 and 0.6 leave room for every case: the low ends 0.1 and 0.2 stay below
    // 0.6, the high ends 0.9 and 0.7 above 0.3, so low never crosses high.
    for (const auto& c : cases)
    {
        // The slider's ends as it has them, apart from the effect's.
        c.slider->setValues(0.3f, 0.6f);
        // Taken again for each case, because the earlier cases have already moved their own
        // entries.
        const float ranges[6] = {curve->getFreqLow(),     curve->getFreqHigh(),
                                 curve->getAnalyzerLow(), curve->getAnalyzerHigh(),
                                 curve->getCurveLow(),    curve->getCurveHigh()};
        fx_->setParameter(c.parameter, c.normalised);
        ticks();
        float low = 0, high = 0;
        c.slider->getValues(&low, &high);
        EXPECT_EQ(low, c.lowEnd ? c.normalised : 0.3f) << c.parameter;
        EXPECT_EQ(high, c.lowEnd ? 0.6f : c.normalised) << c.parameter;

        const float now[6] = {curve->getFreqLow(),     curve->getFreqHigh(),
                              curve->getAnalyzerLow(), curve->getAnalyzerHigh(),
                              curve->getCurveLow(),    curve->getCurveHigh()};
        // Maps the parameter to its place in the arrays: the frequency ends give 0 and 1, the dB
        // ends 2 and 3, so kDbRangeHigh gives 2 + 1 = 3. This relies on each High id following its
        // Low id and on the dB ids lying below the frequency ids. Entries 4 and 5, the curve
        // range, must never change here.
        const int changed = c.parameter >= kFreqRangeLow ? c.parameter - kFreqRangeLow
                                                         : 2 + c.parameter - kDbRangeLow;
        for (int k = 0; k < 6; ++k)
        {
            if (k == changed)
                EXPECT_FLOAT_EQ(now[k], fx_->getParameterReal(c.parameter)) << c.parameter;
            else
                EXPECT_EQ(now[k], ranges[k]) << c.parameter << " range " << k;
        }
    }
}

TEST_F(EditorWindow, FftPositionReachesTheCurveView)
{
    openWindow();
    for (int position : {kFftIn, kFftOff, kFftOut})
    {
        setReal(kFftPosition, static_cast<float>(position));
        ticks();
        // The view holds the position as the real value, whereas the row holds the normalised one,
        // hence the two different comparisons.
        EXPECT_EQ(editor_->getCurveView()->getFftPosition(), position);
        EXPECT_EQ(rowOf(kFftPosition)->getValue(), fx_->getParameter(kFftPosition));
    }
}

TEST_F(EditorWindow, ValuesOutsideTheTablesNeverIndexOutsideThem)
{
    openWindow();
    // Stored unclamped, these reach the refreshes as they are.
    for (float v : {std::nanf(""), -5.0f, 7.0f, std::numeric_limits<float>::infinity()})
    {
        for (int p : {kFilterView, kFftPosition, kStereoMode, kDbRangeLow, kFreqRangeHigh})
            fx_->setParameter(p, v);
        ticks();
        const float h = editor_->getCurveView()->getCurveHigh();
        // 10 and 40 are the ranges of the first and last filter views, so a value outside the
        // table has to land on one of its ends; the middle 20 is not accepted.
        EXPECT_TRUE(h == 10 || h == 40) << v;
        const int position = editor_->getCurveView()->getFftPosition();
        EXPECT_TRUE(position >= 0 && position <= 2) << v;
        // Starting at -1 makes the check fail if the slider writes nothing, and a NaN end fails it
        // too, as every comparison with NaN is false.
        float low = -1, high = -1;
        editor_->getHorizontalSlider()->getValues(&low, &high);
        EXPECT_TRUE(low >= 0 && high <= 1 && low <= high) << v;
    }
}

TEST_F(EditorWindow, AFullRefreshAfterAProgramLoadReachesEveryControl)
{
    openWindow();
    fx_->setProgram(3);
    // A single tick has to carry the whole program to the controls.
    ticks();
    for (int p : {kFftPosition, kFilterView, kViewMode, kFftRes, kFftDecay, kMatchFftDelay,
                  kOversample, kClipType, kStereoMode})
        EXPECT_EQ(rowOf(p)->getValue(), fx_->getParameter(p)) << p;
    float low = 0, high = 0;
    // The dB range is checked on its slider, whose two ends hold the normalised values.
    editor_->getVerticalSlider()->getValues(&low, &high);
    EXPECT_EQ(low, fx_->getParameter(kDbRangeLow));
    EXPECT_EQ(high, fx_->getParameter(kDbRangeHigh));
}

namespace
{

// Gives one flag per band in the view's order, so a single comparison shows both which band is to
// be redrawn and that its neighbours are not.
std::vector<bool> curvesDirty(bwKQDisplay* curve)
{
    std::vector<bool> out;
    for (const bwBandHandle* h : curve->getBands())
        out.push_back(bwBandHandleTestPeer::curveDirty(*h));
    return out;
}

} // namespace

TEST_F(EditorWindow, ABandParameterRedrawsOnlyThatBandAndViewModeRedrawsAll)
{
    openWindow();
    // With three bands, band 1 has a neighbour on each side that a wrong index would mark.
    setReal(kNumFilters, 3);
    ticks();
    driver_->idle(); // the curve view builds its three handles and draws their curves
    bwKQDisplay* curve = editor_->getCurveView();
    ASSERT_EQ(curve->getBands().size(), 3u);
    ASSERT_EQ(curvesDirty(curve), (std::vector<bool>{false, false, false}));

    setReal(bandParam(1, kBandGain), 6.0f);
    ticks();
    EXPECT_EQ(curvesDirty(curve), (std::vector<bool>{false, true, false}));
    // Drawing clears band 1's flag, so the next check can only pass through the next change.
    driver_->idle();

    // Offset 9 is the band's last parameter: still band 1, not band 2.
    fx_->setParameter(bandParam(1, kBandOnCh2), 0.0f);
    ticks();
    EXPECT_EQ(curvesDirty(curve), (std::vector<bool>{false, true, false}));
    driver_->idle();

    setReal(kViewMode, 1);
    ticks();
    EXPECT_EQ(curvesDirty(curve), (std::vector<bool>{true, true, true}));
}

TEST_F(EditorWindow, AHostChangeOfTheBandCountRedrawsTheCurveViewWithTheNewBands)
{
    openWindow();
    setReal(kNumFilters, 3);
    ticks();
    driver_->idle();
    bwKQDisplay* curve = editor_->getCurveView();
    ASSERT_EQ(curve->getBands().size(), 3u);
    ASSERT_FALSE(curve->isDirty());

    setReal(kNumFilters, 5);
    ticks();
    // The tick only marks the view; the handles are rebuilt when it draws, so the new count of 5
    // is checked after idle.
    EXPECT_TRUE(curve->isDirty());
    driver_->idle();
    EXPECT_EQ(curve->getBands().size(), 5u);
}
