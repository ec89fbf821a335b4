// Edits made in the editor window reach the host as automation, with the gestures each control
// brackets them in: rows, the range sliders, the reset button, the number field and the title
// menu's two actions.
#include "window_support.h"

#include <cmath>

using windowtest::EditorWindow;
using strings = std::vector<std::string>;

TEST_F(EditorWindow, ARowClickIsAutomatedInsideItsGesture)
{
    openWindow();
    driver_->idle(); // the rows learn where their buttons are
    bwHoriRadioButtons* row = rowOf(kOversample);
    ASSERT_NE(row, nullptr);
    const bwRadioEntry& last = row->getEntries().back();
    driver_->click(last.hitRect.getCenter());
    EXPECT_EQ(recorder_->of({kOversample}), (strings{"begin 0", "set 0", "end 0"}));
    EXPECT_EQ(fx_->getParameter(kOversample), last.value);
}

TEST_F(EditorWindow, TheResetButtonSetsTheFourRangesToTheirDefaultsWithoutGestures)
{
    openWindow();
    for (int p = kDbRangeLow; p <= kFreqRangeHigh; ++p)
        fx_->setParameter(p, p == kDbRangeLow || p == kFreqRangeLow ? 0.4f : 0.5f);
    ticks();
    driver_->idle();
    recorder_->clear();
    driver_->mouseDown(CPoint(4, 385));
    EXPECT_TRUE(recorder_->of().empty()); // a press alone changes nothing
    driver_->mouseUp(CPoint(4, 385));
    EXPECT_EQ(recorder_->of(), (strings{"set 10", "set 11", "set 12", "set 13"}));
    for (int p = kDbRangeLow; p <= kFreqRangeHigh; ++p)
        EXPECT_FLOAT_EQ(fx_->getParameter(p), fx_->getParameterDefault(p)) << p;

    // A press released outside the button sets nothing.
    recorder_->clear();
    driver_->mouseDown(CPoint(4, 385));
    driver_->mouseMove(CPoint(100, 420));
    driver_->mouseUp(CPoint(100, 420));
    EXPECT_TRUE(recorder_->of().empty());
}

TEST_F(EditorWindow, DraggingARangeSliderSetsBothEndsLowFirstOnEveryMove)
{
    openWindow();
    bwBoxSlider* slider = editor_->getHorizontalSlider();
    slider->setValues(0.25f, 0.5f);
    driver_->idle();
    // The body lies between the caps: track 10..719, bar 187.25..364.5.
    CPoint p(270, 385);
    driver_->mouseDown(p);
    for (int i = 0; i < 2; ++i)
    {
        p.x += 20;
        driver_->mouseMove(p);
    }
    driver_->mouseUp(p);
    EXPECT_EQ(recorder_->of({kFreqRangeLow, kFreqRangeHigh}),
              (strings{"begin 12", "begin 13", "set 12", "set 13", "set 12", "set 13", "end 12",
                       "end 13"}));
    float low = 0, high = 0;
    slider->getValues(&low, &high);
    EXPECT_FLOAT_EQ(fx_->getParameter(kFreqRangeLow), low);
    EXPECT_FLOAT_EQ(fx_->getParameter(kFreqRangeHigh), high);
    EXPECT_NEAR(low, 0.25f + 40.0f / 709.0f, 1e-5f);
}

TEST_F(EditorWindow, TheSlidersKeepTheWindowsMinimumSpans)
{
    openWindow();
    const struct
    {
        bwBoxSlider* slider;
        CPoint grab;
        CPoint to;
        float span;
    } cases[] = {
        // Horizontal: the high end's cap at 541.75, pulled far left.
        {editor_->getHorizontalSlider(), CPoint(540, 385), CPoint(0, 385), 0.05f},
        // Vertical: the high end's cap at 95.75, pulled far down.
        {editor_->getVerticalSlider(), CPoint(4, 97), CPoint(4, 440), 0.1f},
    };
    for (const auto& c : cases)
    {
        c.slider->setValues(0.25f, 0.75f);
        driver_->idle();
        driver_->mouseDown(c.grab);
        driver_->mouseMove(c.to);
        driver_->mouseUp(c.to);
        float low = 0, high = 0;
        c.slider->getValues(&low, &high);
        EXPECT_FLOAT_EQ(low, 0.25f);
        EXPECT_FLOAT_EQ(high, 0.25f + c.span);
    }
}

TEST_F(EditorWindow, TheVerticalSliderDragsTheCurveViewsGrid)
{
    openWindow();
    editor_->getVerticalSlider()->setValues(0.25f, 0.75f);
    driver_->idle();
    bwKQDisplay* curve = editor_->getCurveView();
    driver_->mouseDown(CPoint(4, 200));
    EXPECT_TRUE(curve->getGridDragMode());
    driver_->mouseMove(CPoint(4, 190));
    driver_->mouseUp(CPoint(4, 190));
    EXPECT_FALSE(curve->getGridDragMode());

    // The horizontal one leaves it alone.
    driver_->mouseDown(CPoint(300, 385));
    EXPECT_FALSE(curve->getGridDragMode());
    driver_->mouseUp(CPoint(300, 385));
}

TEST_F(EditorWindow, WhileTheVerticalSliderDragsTheGridSpacingHalvesAndDoubles)
{
    // Analyser range -80..0 dB (ends 0.2667 and 0.8 of -120..30 dB) and the curve's 10 dB step:
    // grid lines 10 dB apart, 47.6 px on the 381 px view.
    openWindow();
    driver_->idle();
    bwKQDisplay* curve = editor_->getCurveView();
    ASSERT_FLOAT_EQ(curve->getGridStep(), 10.0f);
    // The low end's cap at y = 380 - 379 x 0.2667 = 278.9, dragged up 83 px: the range narrows
    // to 47 dB, the lines would lie 81 px apart, so the spacing halves.
    driver_->mouseDown(CPoint(4, 276));
    ASSERT_EQ(editor_->getVerticalSlider()->getDragMode(), 1);
    driver_->mouseMove(CPoint(4, 193));
    ticks();
    driver_->idle();
    EXPECT_FLOAT_EQ(curve->getGridStep(), 5.0f);
    // Down to the bottom: -120..0 dB, the 5 dB lines 16 px apart, so the spacing doubles.
    driver_->mouseMove(CPoint(4, 440));
    ticks();
    driver_->idle();
    EXPECT_FLOAT_EQ(curve->getGridStep(), 10.0f);
    driver_->mouseUp(CPoint(4, 440));
}

namespace
{

// What typing a text into the number field of band 0's frequency does.
struct TypedCase
{
    const char* typed; // null: nothing typed, just Return
    bool sets;
    float real; // the frequency afterwards (when set)
};

} // namespace

TEST_F(EditorWindow, TheNumberFieldSetsTheTypedRealValueOrNothing)
{
    const int freq = bandParam(0, kBandFreq);
    const TypedCase cases[] = {
        {"250", true, 250.0f},
        {"  300 Hz", true, 300.0f}, // white space before and a unit after the number
        {"1e3", true, 1000.0f},
        {"99999999", true, -1.0f}, // beyond the range: the top of it
        {"abc", false, 0},
        {"nan", false, 0}, // "%f" reads it, but it is not a value
        {"inf", true, -1.0f},
        {"", false, 0},
        {nullptr, false, 0}, // closed with the text it was shown with
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed ? c.typed : "(unchanged)");
        TearDown();
        view_ = nullptr;
        unit_ = nullptr;
        openWindow();
        setReal(freq, 1000.0f);
        ticks();
        const float before = fx_->getParameter(freq);
        recorder_->clear();

        CTextEdit* field = editor_->getNumberField();
        editor_->showNumberEntry(CRect(100, 100, 160, 115), "1000", freq);
        ASSERT_TRUE(field->isAttached());
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->getViewSize(), CRect(101, 101, 159, 114));
        EXPECT_EQ(field->getTag(), freq);
        EXPECT_EQ(field->getFont(), kNormalFontSmaller);
        EXPECT_EQ(editor_->getFrame()->getFocusView(), field);
        if (c.typed != nullptr)
        {
            // The first key replaces the selected text; Backspace empties it for "".
            if (*c.typed == '\0')
                driver_->keyVirtual(VKEY_BACK);
            else
                driver_->typeText(c.typed);
        }
        driver_->keyVirtual(VKEY_RETURN);
        EXPECT_FALSE(field->isAttached());
        EXPECT_FALSE(field->isEditing());

        const std::string f = std::to_string(freq);
        if (!c.sets)
        {
            // Only the field's own gesture while typing.
            EXPECT_EQ(fx_->getParameter(freq), before);
            EXPECT_EQ(recorder_->of({freq}), (strings{"begin " + f, "end " + f}));
            continue;
        }
        // The field's own gesture while typing, then the value in a gesture of its own.
        EXPECT_EQ(recorder_->of({freq}),
                  (strings{"begin " + f, "end " + f, "begin " + f, "set " + f, "end " + f}));
        if (c.real < 0)
            EXPECT_EQ(fx_->getParameter(freq), 1.0f);
        else
            EXPECT_NEAR(fx_->getParameterReal(freq), c.real, c.real * 1e-4f);
    }
}

TEST_F(EditorWindow, ANewNumberEntryOrClosingTheWindowCommitsTheOneBeingTyped)
{
    openWindow();
    const int gain = bandParam(0, kBandGain);
    const int freq = bandParam(0, kBandFreq);
    // Nothing being typed: committing changes nothing.
    editor_->commitNumberEntry();
    EXPECT_TRUE(recorder_->of().empty());

    editor_->showNumberEntry(CRect(10, 10, 60, 25), "0.0", gain);
    driver_->typeText("6");
    editor_->showNumberEntry(CRect(10, 30, 60, 45), "1000", freq);
    EXPECT_NEAR(fx_->getParameterReal(gain), 6.0f, 1e-4f);
    EXPECT_EQ(editor_->getNumberField()->getTag(), freq);
    EXPECT_TRUE(editor_->getNumberField()->isEditing());

    driver_->typeText("500");
    editor_->commitNumberEntry();
    EXPECT_NEAR(fx_->getParameterReal(freq), 500.0f, 0.05f);
    EXPECT_FALSE(editor_->getNumberField()->isAttached());

    // A value still open when the window closes is committed and its gesture ended.
    editor_->showNumberEntry(CRect(10, 10, 60, 25), "6.0", gain);
    driver_->typeText("-3");
    recorder_->clear();
    driver_.reset();
    editor_->close();
    EXPECT_NEAR(fx_->getParameterReal(gain), -3.0f, 1e-4f);
    const std::string g = std::to_string(gain);
    EXPECT_EQ(recorder_->of({gain}), (strings{"end " + g, "begin " + g, "set " + g, "end " + g}));
}

TEST_F(EditorWindow, RemoveAllFiltersLeavesOneBandAtZeroDecibels)
{
    openWindow();
    setReal(kNumFilters, 5);
    setReal(bandParam(0, kBandGain), 9.0f);
    recorder_->clear();
    editor_->removeAllFilters();
    EXPECT_EQ(fx_->getParameterReal(kNumFilters), 1.0f);
    EXPECT_NEAR(fx_->getParameterReal(bandParam(0, kBandGain)), 0.0f, 1e-4f);
    EXPECT_EQ(recorder_->of({kNumFilters, bandParam(0, kBandGain)}), (strings{"set 2", "set 19"}));
}

TEST_F(EditorWindow, SaveInitPresetStoresTheCurrentSettingsForNewInstances)
{
    openWindow();
    setReal(kFftRes, 3);
    editor_->saveInitPreset();
    AudioUnit second = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(windowtest::effectComponent(), &second), noErr);
    auto* other = dynamic_cast<bwKQ*>(effectInstanceOf(second));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getParameterReal(kFftRes), 3.0f);
    AudioComponentInstanceDispose(second);
}

TEST_F(EditorWindow, WithoutAnEffectTheEditorDoesNothing)
{
    ASSERT_EQ(AudioComponentInstanceNew(windowtest::viewComponent(), &view_), noErr);
    editor_ = static_cast<bwKQeditor*>(GetComponentInstanceStorage(view_));
    ASSERT_NE(editor_, nullptr);
    EXPECT_EQ(editor_->getTimer()->getFireTime(), 20);
    EXPECT_FALSE(editor_->getTimer()->isRunning());
    editor_->setParameter(kFftRes, 0.5f);
    editor_->updateAll();
    editor_->idleTick();
    editor_->saveInitPreset();
    editor_->removeAllFilters();
    editor_->commitNumberEntry();
    // Opened without one, the window stays empty.
    editor_->open(nullptr);
    EXPECT_EQ(editor_->getNumControls(), 0);
    EXPECT_EQ(editor_->getFrame()->getNbViews(), 0);
    editor_->close();
    EXPECT_EQ(editor_->getFrame(), nullptr);
}

TEST_F(EditorWindow, PagingARangeSliderToItsEndLandsThereAndFurtherPressesReportNothing)
{
    // From the default dB window (-80..0 dB) down: half the span is exactly the low end's
    // distance from the bottom, so the first press lands on 0 and every further press below
    // the bar changes nothing and reaches the host as nothing, not even as empty gestures.
    openWindow();
    driver_->idle();
    const CPoint below(4, 380.5f);
    driver_->click(below);
    ticks();
    driver_->idle();
    EXPECT_EQ(recorder_->of({kDbRangeLow, kDbRangeHigh}),
              (strings{"begin 10", "begin 11", "set 10", "set 11", "end 10", "end 11"}));
    EXPECT_EQ(fx_->getParameter(kDbRangeLow), 0.0f);
    for (int press = 1; press <= 3; ++press)
    {
        SCOPED_TRACE(press);
        recorder_->clear();
        driver_->click(below);
        ticks();
        driver_->idle();
        EXPECT_TRUE(recorder_->of().empty());
        float low = -1;
        editor_->getVerticalSlider()->getValues(&low, nullptr);
        EXPECT_EQ(low, 0.0f);
    }
}
