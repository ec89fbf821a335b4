/*
 * Builds the editor window and keeps its views and the effect's parameters in step. Edits by the
 * user arrive in valueChanged, which writes them to the effect; changes of the effect arrive in
 * setParameter, which updates the controls carrying that tag and lets refreshViews adjust the
 * curve view, the range sliders and the View Mode row. The frame borrows its views: the control
 * list and numberField_ hold the references, so close must empty the frame before releasing them.
 * A timer that runs only while the window is open drives the idle work.
 */
#include "bwKQeditor.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "bwBoxSlider.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "bwKQTitle.h"
#include "bwPushTextButton.h"

namespace
{

// Editor palette.
constexpr CColor kTextColour = MakeCColor(51, 51, 51, 255);
constexpr CColor kAccentColour = MakeCColor(238, 110, 10, 160);
constexpr CColor kSliderBackground = MakeCColor(200, 200, 200, 255);
constexpr CColor kSliderBar = MakeCColor(30, 60, 120, 255);

// The window and its parts, in frame pixels (left, top, right, bottom).
constexpr int kWindowWidth = 720;
constexpr int kWindowHeight = 445;
constexpr CRect kNumberFieldRect(10, 10, 35, 35);
// The curve view leaves a 9 pixel strip at its left for the vertical slider and one below for the
// horizontal slider; the reset button fills the 9 x 9 corner where the strips meet.
constexpr CRect kCurveViewRect(9, 0, 720, 381);
constexpr CRect kVerticalSliderRect(0, 0, 9, 381);
constexpr CRect kHorizontalSliderRect(9, 381, 720, 390);
constexpr CRect kResetButtonRect(0, 381, 9, 390);
constexpr CRect kTitleRect(10, 393, 122, 425);

// The rows of the global settings: three columns of three, 17 pixels apart.
struct RowLayout
{
    CRect rect;
    int32_t parameter;
    float titleWidth;
    bool stereoOnly;
};
// On a mono effect the two rows marked true are not created, which leaves seven. A row's width
// includes its title: the first is 185 pixels wide, 80 of them for the title.
constexpr RowLayout kRows[] = {
    {CRect(140, 392, 325, 407), kFftPosition, 80, false},
    {CRect(140, 409, 325, 424), kFilterView, 80, false},
    {CRect(140, 426, 325, 441), kViewMode, 80, true},
    {CRect(325, 392, 530, 407), kFftRes, 95, false},
    {CRect(325, 409, 530, 424), kFftDecay, 95, false},
    {CRect(325, 426, 530, 441), kMatchFftDelay, 95, false},
    {CRect(530, 392, 710, 407), kOversample, 80, false},
    {CRect(530, 409, 710, 424), kClipType, 80, false},
    {CRect(530, 426, 710, 441), kStereoMode, 80, true},
};

// Takes a long so that a control's tag can be tested before it is used as a parameter index.
bool isParameterIndex(long index)
{
    return index >= 0 && index < kNumParams;
}

} // namespace

// The size is known from construction on, before any window exists; open builds the frame from the
// same rectangle. The timer is created here but first started by open.
bwKQeditor::bwKQeditor(AudioComponentInstance instance) : AEffGUIEditor(instance)
{
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = kWindowHeight;
    rect_.right = kWindowWidth;
    timer_ = new CVSTGUITimer(static_cast<CBaseObject*>(this), kTimerMs);
}

bwKQeditor::~bwKQeditor()
{
    // The adapter closes an open window before the editor goes; should one still be open, its
    // views must not outlive the listener they call.
    if (editorFrame_ != nullptr)
        close();
    if (timer_ != nullptr)
    {
        timer_->stop();
        timer_->forget();
        timer_ = nullptr;
    }
    // Also reached when no window was open, so the effect is told in either case that no editor
    // remains.
    if (effect_ != nullptr)
        effect_->setParameter(kEditorOpen, 0.0f);
    if (numberField_ != nullptr)
    {
        numberField_->forget();
        numberField_ = nullptr;
    }
}

// Null without an effect or when the effect is of another class, so callers have to test the
// result.
bwKQ* bwKQeditor::getKQ() const
{
    return dynamic_cast<bwKQ*>(effect_);
}

VstInt32 bwKQeditor::open(void* window)
{
    // Opening twice must not add a second set of controls to the list, so the old window is taken
    // down first.
    if (editorFrame_ != nullptr)
        close();
    AEffGUIEditor::open(window);

    CFrame* newFrame = new CFrame(CRect(0, 0, rect_.right, rect_.bottom), window, this);
    newFrame->setBackgroundColor(kWhiteCColor);
    buildControls(newFrame);

    if (effect_ != nullptr)
        effect_->setParameter(kEditorOpen, 1.0f);
    idleCounter_ = 0;
    // Started last, so that the first tick finds the frame and its views complete.
    timer_->start();
    return 1;
}

void bwKQeditor::buildControls(CFrame* newFrame)
{
    // The number field stays out of the control list and out of the frame until showNumberEntry
    // needs it. It therefore has its own release in close and in the destructor.
    if (numberField_ == nullptr)
        numberField_ = new CTextEdit(kNumberFieldRect, this, kNoParamTag, nullptr, nullptr, 0);

    bwKQ* kq = getKQ();
    // Without an effect nothing could be bound: the window stays empty.
    if (kq != nullptr)
    {
        curveView_ = new bwKQDisplay(kCurveViewRect, this, kNoParamTag);
        listControl(curveView_);

        verticalSlider_ =
            new bwBoxSlider(kVerticalSliderRect, this, false, kDbRangeLow, kDbRangeHigh);
        verticalSlider_->setColors(kSliderBackground, kSliderBar);
        // The limits are in the normalised units the slider works in, not in decibels: 0.1 is a
        // tenth of the parameter's full range.
        verticalSlider_->setSpanLimits(0.1f, 1.0f);
        listControl(verticalSlider_);

        horizontalSlider_ =
            new bwBoxSlider(kHorizontalSliderRect, this, true, kFreqRangeLow, kFreqRangeHigh);
        horizontalSlider_->setColors(kSliderBackground, kSliderBar);
        horizontalSlider_->setSpanLimits(0.05f, 1.0f);
        listControl(horizontalSlider_);

        resetButton_ = new bwPushTextButton(kResetButtonRect, this, kNoParamTag, "r");
        resetButton_->setColors(kTextColour, kAccentColour);
        resetButton_->setRoundedStyle(false);
        listControl(resetButton_);

        // The channel count is read once per opening. In mono viewModeRow_ stays null, which
        // refreshViewModeRow has to allow for.
        const bool stereo = kq->numIoChannelsNow() >= 2;
        for (const RowLayout& row : kRows)
        {
            if (row.stereoOnly && !stereo)
                continue;
            bwHoriRadioButtons* control = addRadioGroup(row.rect, row.parameter, row.titleWidth);
            listControl(control);
            if (row.parameter == kViewMode)
                viewModeRow_ = control;
        }

        listControl(new bwKQTitle(kTitleRect, this, kq->getVendorVersion()));
    }

    // Set only now because addControlsToFrame and setParameter return early without editorFrame_;
    // updateAll would otherwise refresh nothing.
    editorFrame_ = newFrame;
    // The views are attached before the first refresh, so that the refresh of the Stereo Mode
    // finds the View Mode row in the frame and can take it out in mono.
    addControlsToFrame();
    updateAll();
}

// Each entry pairs the text of value i with the normalised value for i, which is what the row
// later reports to valueChanged. The list is empty without an effect.
std::vector<bwRadioEntry> bwKQeditor::radioEntries(int32_t p)
{
    std::vector<bwRadioEntry> list;
    bwKQ* kq = getKQ();
    if (kq == nullptr)
        return list;
    const VstInt32 n = kq->getParameterNumValues(p);
    for (VstInt32 i = 0; i < n; ++i)
    {
        // Starts empty, so a value for which no text is written still gives a valid string.
        char text[256] = "";
        kq->getParameterValueText(p, i, text);
        list.push_back(
            bwRadioEntry{bwString(text), kq->toNormalized(p, static_cast<float>(i)), CRect()});
    }
    return list;
}

// The parameter index becomes the row's tag, and that tag alone links it to valueChanged and
// setParameter. The new row's reference passes to the caller, which hands it to listControl.
bwHoriRadioButtons* bwKQeditor::addRadioGroup(const CRect& rect, int32_t p, const float& titleWidth)
{
    char name[256] = "";
    if (bwKQ* kq = getKQ())
        kq->getParameterName(p, name);
    const std::string title = std::string(name) + ":";
    bwHoriRadioButtons* row = new bwHoriRadioButtons(rect, this, p, title.c_str(), titleWidth);
    row->setEntries(radioEntries(p));
    row->setColors(kTextColour, kAccentColour);
    return row;
}

// Takes over the caller's reference, which deleteControls releases later. The list's order is also
// the order in which the views are added to the frame.
void bwKQeditor::listControl(CControl* control)
{
    if (numControls_ >= kMaxControls)
    {
        // Cannot happen with this window's fourteen controls; an unlisted control would leak.
        control->forget();
        return;
    }
    controls_[numControls_++] = control;
}

void bwKQeditor::addControlsToFrame()
{
    if (editorFrame_ == nullptr)
        return;
    for (int32_t i = 0; i < numControls_; ++i)
        editorFrame_->addView(controls_[i]);
}

// Call only once the views are out of the frame. The named pointers are second names for entries
// of the list and hold no reference, so they are cleared rather than released. A View Mode row
// taken out in mono is still listed and is released here too.
void bwKQeditor::deleteControls()
{
    for (int32_t i = 0; i < numControls_; ++i)
    {
        controls_[i]->forget();
        controls_[i] = nullptr;
    }
    numControls_ = 0;
    curveView_ = nullptr;
    resetButton_ = nullptr;
    verticalSlider_ = nullptr;
    horizontalSlider_ = nullptr;
    viewModeRow_ = nullptr;
}

void bwKQeditor::close()
{
    // A value still being typed is committed, so its gesture is closed before the field goes.
    commitNumberEntry();
    // Must come while the frame and the views still exist, so that an open drag can finish its
    // edit.
    endOpenDrags();
    if (timer_ != nullptr)
        timer_->stop();
    if (effect_ != nullptr)
        effect_->setParameter(kEditorOpen, 0.0f);
    if (editorFrame_ != nullptr)
    {
        // False leaves the views' references alone, because the number field and the control list
        // release their own below. With true they would be released twice.
        editorFrame_->removeAll(false);
        editorFrame_->forget();
        editorFrame_ = nullptr;
    }
    if (numberField_ != nullptr)
    {
        numberField_->forget();
        numberField_ = nullptr;
    }
    deleteControls();
}

void bwKQeditor::endOpenDrags()
{
    if (curveView_ != nullptr)
        curveView_->endAllEdits();
    for (bwBoxSlider* slider : {verticalSlider_, horizontalSlider_})
        if (slider != nullptr)
            slider->endDrag();
}

// Matching by tag covers the radio rows; the range sliders carry two parameters each and the curve
// view none, so refreshViews handles those. The number field is not in the list, so a change from
// outside does not disturb text being typed.
void bwKQeditor::setParameter(VstInt32 index, float value)
{
    (void)value; // the current value is read from the effect
    bwKQ* kq = getKQ();
    if (editorFrame_ == nullptr || kq == nullptr || !isParameterIndex(index))
        return;
    for (int32_t i = 0; i < numControls_; ++i)
    {
        if (controls_[i]->getTag() == index)
            controls_[i]->setValue(kq->getParameter(index));
    }
    refreshViews(*kq, index);
}

// Expects the effect to hold the new value already, since everything is read back from it.
void bwKQeditor::refreshViews(bwKQ& kq, int32_t index)
{
    const float r = kq.getParameterReal(index);
    switch (index)
    {
    case kNumFilters:
        // The curve view rebuilds its band handles when it next draws; without a redraw a
        // host's change of the band count would not show.
        if (curveView_ != nullptr)
            curveView_->setDirty(true);
        break;
    case kViewMode:
        if (curveView_ != nullptr)
            curveView_->setAllBandsDirty();
        break;
    case kFilterView:
        if (curveView_ != nullptr && verticalSlider_ != nullptr)
        {
            // The chosen value is an index into the table of half ranges, and the curve's scale is
            // symmetrical about zero: a half range of 12 would give -12 to 12. The frequency and
            // analyser ends are passed back unchanged.
            const float h = static_cast<float>(kCurveHalfRanges[valueIndexOf(kq, kFilterView)]);
            curveView_->setRange(curveView_->getFreqLow(), curveView_->getFreqHigh(),
                                 curveView_->getAnalyzerLow(), curveView_->getAnalyzerHigh(), -h,
                                 h);
        }
        break;
    case kFftPosition:
        if (curveView_ != nullptr && verticalSlider_ != nullptr)
            curveView_->setFftPosition(valueIndexOf(kq, kFftPosition));
        break;
    case kStereoMode:
        refreshViewModeRow(valueIndexOf(kq, kStereoMode));
        break;
    case kDbRangeLow:
    case kDbRangeHigh:
    case kFreqRangeLow:
    case kFreqRangeHigh:
    {
        if (curveView_ != nullptr)
        {
            // setRange takes all six ends at once, so the current ones are collected and a single
            // one is replaced. Slots 4 and 5, the curve's own ends, are never replaced here; they
            // follow kFilterView.
            float ends[6] = {curveView_->getFreqLow(),     curveView_->getFreqHigh(),
                             curveView_->getAnalyzerLow(), curveView_->getAnalyzerHigh(),
                             curveView_->getCurveLow(),    curveView_->getCurveHigh()};
            // Parameters 10, 11 are the analyser's ends (2, 3); 12, 13 the frequency ends (0, 1).
            const int slot =
                index >= kFreqRangeLow ? index - kFreqRangeLow : 2 + index - kDbRangeLow;
            ends[slot] = r;
            curveView_->setRange(ends[0], ends[1], ends[2], ends[3], ends[4], ends[5]);
        }
        bwBoxSlider* slider = index >= kFreqRangeLow ? horizontalSlider_ : verticalSlider_;
        if (slider != nullptr)
        {
            float low = 0, high = 0;
            // The slider works with normalised values while the curve view above took the real
            // one. Its other end is read first so that it can be written back as it was.
            slider->getValues(&low, &high);
            const float n = kq.getParameter(index);
            if (index == kDbRangeLow || index == kFreqRangeLow)
                slider->setValues(n, high);
            else
                slider->setValues(low, n);
        }
        break;
    }
    default:
        // Parameters that are neither band parameters nor listed above need no more than the
        // control update made in setParameter.
        if (isBandParam(index) && curveView_ != nullptr)
            curveView_->setBandDirty(bandSlotOf(index));
        break;
    }
}

void bwKQeditor::refreshViewModeRow(int32_t stereoMode)
{
    if (curveView_ != nullptr)
        curveView_->setDirty(true);
    // The View Mode texts follow the stereo coding ("L+R" ... or the mid-side texts).
    const std::vector<bwRadioEntry> list = radioEntries(kViewMode);
    if (viewModeRow_ == nullptr || editorFrame_ == nullptr)
        return;
    // Set even while the row is out of the frame, so that its texts are right when it comes back.
    viewModeRow_->setEntries(list);
    if (stereoMode == kStereoMono && viewModeRow_->isAttached())
    {
        // False keeps the list's reference, so the same row can be added again when the mode
        // leaves mono. The isAttached tests stop a repeated refresh from removing or adding it
        // twice.
        editorFrame_->removeView(viewModeRow_, false);
        editorFrame_->setDirty(true);
    }
    else if (stereoMode != kStereoMono && !viewModeRow_->isAttached())
    {
        editorFrame_->addView(viewModeRow_);
        editorFrame_->setDirty(true);
    }
}

// Replays every parameter as if it had just changed, which brings a new window up to date. It has
// no effect on the views before editorFrame_ is set.
void bwKQeditor::updateAll()
{
    bwKQ* kq = getKQ();
    if (kq == nullptr)
        return;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, kq->getParameter(i));
    kq->readOutputSampleRate();
}

void bwKQeditor::valueChanged(CControl* control)
{
    bwKQ* kq = getKQ();
    if (kq == nullptr || control == nullptr)
        return;
    const long t = control->getTag();

    // Tested before the general case because the field's tag names a parameter too, but its text
    // is in real units: "1000" means 1000, not a normalised value. Reading stops at the first
    // character that does not fit, so "-6 dB" gives -6.
    if (control == numberField_)
    {
        char text[256] = "";
        numberField_->getText(text);
        float real = 0;
        // "%f" also reads "nan": that is no number the parameter could take, so it is ignored
        // like any other text (an infinity still sets the nearer end of the range).
        if (std::sscanf(text, "%f", &real) == 1 && !std::isnan(real) && isParameterIndex(t))
        {
            // The pair around the write makes a typed value one complete edit gesture.
            if (editorFrame_ != nullptr)
                editorFrame_->beginEdit(t);
            kq->setParameterReal(t, real);
            if (editorFrame_ != nullptr)
                editorFrame_->endEdit(t);
        }
        return;
    }
    if (control == resetButton_)
    {
        // The button reports 1 when a click completes and 0 as it springs back.
        if (control->getValue() != 0)
        {
            // Relies on the four range parameters being numbered consecutively, 10 to 13.
            for (VstInt32 p = kDbRangeLow; p <= kFreqRangeHigh; ++p)
                kq->setParameterAutomated(p, kq->getParameterDefault(p));
        }
        return;
    }
    if (control == verticalSlider_ || control == horizontalSlider_)
    {
        const bwBoxSlider* slider = static_cast<const bwBoxSlider*>(control);
        int32_t lowTag = 0, highTag = 0;
        float low = 0, high = 0;
        slider->getTags(&lowTag, &highTag);
        slider->getValues(&low, &high);
        // Both ends are sent whichever one moved, since the slider does not say which it was.
        kq->setParameterAutomated(lowTag, low);
        kq->setParameterAutomated(highTag, high);
        return;
    }
    // Any other control edits the parameter its tag names (kNoParamTag names none).
    if (isParameterIndex(t))
        kq->setParameterAutomated(t, control->getValue());
}

void bwKQeditor::controlBeginEdit(CControl* control)
{
    if (control != nullptr && control == verticalSlider_ && curveView_ != nullptr)
        curveView_->setGridDragMode(true);
}

void bwKQeditor::controlEndEdit(CControl* control)
{
    if (control == nullptr)
        return;
    if (control == numberField_)
    {
        // The field is only detached, not released, so the next entry can use it again.
        if (editorFrame_ != nullptr && numberField_->isAttached())
            editorFrame_->removeView(numberField_, false);
        // Redraws the curve view, where the field may have covered part of the picture.
        if (curveView_ != nullptr)
            curveView_->invalid();
    }
    else if (control == verticalSlider_ && curveView_ != nullptr)
    {
        curveView_->setGridDragMode(false);
    }
}

CMessageResult bwKQeditor::notify(CBaseObject* sender, const char* message)
{
    (void)message;
    // Only the editor's own timer triggers idle work; other messages are acknowledged and ignored.
    if (sender != nullptr && sender == timer_)
        idleTick();
    return kMessageNotified;
}

void bwKQeditor::idleTick()
{
    bwKQ* kq = getKQ();
    if (editorFrame_ == nullptr || kq == nullptr)
        return;
    // Runs before the curve view's idle, so that what it brings in is already there when the view
    // does its work.
    drainEffectMailbox();
    if (curveView_ != nullptr)
        curveView_->idle();

    // The counter is raised before the comparison, so with a limit of 10 the check would run on
    // every eleventh tick. The parameter is written only when it differs.
    if (++idleCounter_ > kEditorOpenCheckTicks)
    {
        // Loading a program overwrites parameter 15 too: put it back while the window exists.
        const bool wanted = editorFrame_ != nullptr;
        const bool present = kq->getParameter(kEditorOpen) != 0.0f;
        if (wanted != present)
            kq->setParameter(kEditorOpen, wanted ? 1.0f : 0.0f);
        idleCounter_ = 0;
    }
}

void bwKQeditor::showNumberEntry(const CRect& area, const char* text, const int32_t& index)
{
    if (editorFrame_ == nullptr || numberField_ == nullptr)
        return;
    // One value at a time: a value still being typed is committed to its own parameter first.
    commitNumberEntry();

    numberField_->setFontColor(kBlackCColor);
    numberField_->setBackColor(kWhiteCColor);
    numberField_->setTag(index);
    numberField_->setHoriAlign(kLeftText);
    numberField_->setFont(kNormalFontSmaller);
    CRect inner = area;
    // One pixel is taken off each side, so an area of 40 x 20 gives a field of 38 x 18 and its
    // border stays visible.
    inner.inset(1, 1);
    numberField_->setViewSize(inner, true);
    numberField_->setText(text);

    if (!numberField_->isAttached())
        editorFrame_->addView(numberField_);
    numberField_->takeFocus();
    editorFrame_->setFocusView(numberField_);
}

void bwKQeditor::commitNumberEntry()
{
    // Losing the focus is what commits the text, which valueChanged then reads and writes to the
    // effect. Without an edit in progress nothing happens.
    if (numberField_ != nullptr && numberField_->isEditing())
        numberField_->looseFocus();
}

void bwKQeditor::saveInitPreset()
{
    if (bwKQ* kq = getKQ())
        kq->saveInitPreset();
}

void bwKQeditor::removeAllFilters()
{
    if (bwKQ* kq = getKQ())
    {
        // The band count goes to 1, not 0, so one band remains; its gain is then set to 0. Both
        // values are real ones, not normalised.
        kq->setParameterReal(kNumFilters, 1.0f);
        kq->setParameterReal(bandParam(0, kBandGain), 0.0f);
    }
}
