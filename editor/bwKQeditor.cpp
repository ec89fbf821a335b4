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

bool isParameterIndex(long index)
{
    return index >= 0 && index < kNumParams;
}

} // namespace

bwKQeditor::bwKQeditor(AudioComponentInstance instance) : AEffGUIEditor(instance)
{
    rect.top = 0;
    rect.left = 0;
    rect.bottom = kWindowHeight;
    rect.right = kWindowWidth;
    timer = new CVSTGUITimer(static_cast<CBaseObject*>(this), kTimerMs);
}

bwKQeditor::~bwKQeditor()
{
    // The adapter closes an open window before the editor goes; should one still be open, its
    // views must not outlive the listener they call.
    if (editorFrame != nullptr)
        close();
    if (timer != nullptr)
    {
        timer->stop();
        timer->forget();
        timer = nullptr;
    }
    if (effect != nullptr)
        effect->setParameter(kEditorOpen, 0.0f);
    if (numberField != nullptr)
    {
        numberField->forget();
        numberField = nullptr;
    }
}

bwKQ* bwKQeditor::getKQ() const
{
    return dynamic_cast<bwKQ*>(effect);
}

VstInt32 bwKQeditor::open(void* window)
{
    if (editorFrame != nullptr)
        close();
    AEffGUIEditor::open(window);

    CFrame* newFrame = new CFrame(CRect(0, 0, rect.right, rect.bottom), window, this);
    newFrame->setBackgroundColor(kWhiteCColor);
    buildControls(newFrame);

    if (effect != nullptr)
        effect->setParameter(kEditorOpen, 1.0f);
    idleCounter = 0;
    timer->start();
    return 1;
}

void bwKQeditor::buildControls(CFrame* newFrame)
{
    if (numberField == nullptr)
        numberField = new CTextEdit(kNumberFieldRect, this, kNoParamTag, nullptr, nullptr, 0);

    bwKQ* kq = getKQ();
    // Without an effect nothing could be bound: the window stays empty.
    if (kq != nullptr)
    {
        curveView = new bwKQDisplay(kCurveViewRect, this, kNoParamTag);
        listControl(curveView);

        verticalSlider =
            new bwBoxSlider(kVerticalSliderRect, this, false, kDbRangeLow, kDbRangeHigh);
        verticalSlider->setColors(kSliderBackground, kSliderBar);
        verticalSlider->setSpanLimits(0.1f, 1.0f);
        listControl(verticalSlider);

        horizontalSlider =
            new bwBoxSlider(kHorizontalSliderRect, this, true, kFreqRangeLow, kFreqRangeHigh);
        horizontalSlider->setColors(kSliderBackground, kSliderBar);
        horizontalSlider->setSpanLimits(0.05f, 1.0f);
        listControl(horizontalSlider);

        resetButton = new bwPushTextButton(kResetButtonRect, this, kNoParamTag, "r");
        resetButton->setColors(kTextColour, kAccentColour);
        resetButton->roundedStyle = false;
        listControl(resetButton);

        const bool stereo = kq->numIoChannelsNow() >= 2;
        for (const RowLayout& row : kRows)
        {
            if (row.stereoOnly && !stereo)
                continue;
            bwHoriRadioButtons* control = addRadioGroup(row.rect, row.parameter, row.titleWidth);
            listControl(control);
            if (row.parameter == kViewMode)
                viewModeRow = control;
        }

        listControl(new bwKQTitle(kTitleRect, this, kq->getVendorVersion()));
    }

    editorFrame = newFrame;
    // The views are attached before the first refresh, so that the refresh of the Stereo Mode
    // finds the View Mode row in the frame and can take it out in mono.
    addControlsToFrame();
    updateAll();
}

std::vector<bwRadioEntry> bwKQeditor::radioEntries(int32_t p)
{
    std::vector<bwRadioEntry> list;
    bwKQ* kq = getKQ();
    if (kq == nullptr)
        return list;
    const VstInt32 n = kq->getParameterNumValues(p);
    for (VstInt32 i = 0; i < n; ++i)
    {
        char text[256] = "";
        kq->getParameterValueText(p, i, text);
        list.push_back(
            bwRadioEntry{bwString(text), kq->toNormalized(p, static_cast<float>(i)), CRect()});
    }
    return list;
}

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

void bwKQeditor::listControl(CControl* control)
{
    if (numControls >= kMaxControls)
    {
        // Cannot happen with this window's fourteen controls; an unlisted control would leak.
        control->forget();
        return;
    }
    controls[numControls++] = control;
}

void bwKQeditor::addControlsToFrame()
{
    if (editorFrame == nullptr)
        return;
    for (int32_t i = 0; i < numControls; ++i)
        editorFrame->addView(controls[i]);
}

void bwKQeditor::deleteControls()
{
    for (int32_t i = 0; i < numControls; ++i)
    {
        controls[i]->forget();
        controls[i] = nullptr;
    }
    numControls = 0;
    curveView = nullptr;
    resetButton = nullptr;
    verticalSlider = nullptr;
    horizontalSlider = nullptr;
    viewModeRow = nullptr;
}

void bwKQeditor::close()
{
    // A value still being typed is committed, so its gesture is closed before the field goes.
    commitNumberEntry();
    endOpenDrags();
    if (timer != nullptr)
        timer->stop();
    if (effect != nullptr)
        effect->setParameter(kEditorOpen, 0.0f);
    if (editorFrame != nullptr)
    {
        editorFrame->removeAll(false);
        editorFrame->forget();
        editorFrame = nullptr;
    }
    if (numberField != nullptr)
    {
        numberField->forget();
        numberField = nullptr;
    }
    deleteControls();
}

void bwKQeditor::endOpenDrags()
{
    if (curveView != nullptr)
        curveView->endAllEdits();
    for (bwBoxSlider* slider : {verticalSlider, horizontalSlider})
        if (slider != nullptr)
            slider->endDrag();
}

void bwKQeditor::setParameter(VstInt32 index, float value)
{
    (void)value; // the current value is read from the effect
    bwKQ* kq = getKQ();
    if (editorFrame == nullptr || kq == nullptr || !isParameterIndex(index))
        return;
    for (int32_t i = 0; i < numControls; ++i)
    {
        if (controls[i]->getTag() == index)
            controls[i]->setValue(kq->getParameter(index));
    }
    refreshViews(*kq, index);
}

void bwKQeditor::refreshViews(bwKQ& kq, int32_t index)
{
    const float r = kq.getParameterReal(index);
    switch (index)
    {
    case kNumFilters:
        // The curve view rebuilds its band handles when it next draws; without a redraw a
        // host's change of the band count would not show.
        if (curveView != nullptr)
            curveView->setDirty(true);
        break;
    case kViewMode:
        if (curveView != nullptr)
            curveView->setAllBandsDirty();
        break;
    case kFilterView:
        if (curveView != nullptr && verticalSlider != nullptr)
        {
            const float h = static_cast<float>(kCurveHalfRanges[valueIndexOf(kq, kFilterView)]);
            curveView->setRange(curveView->getFreqLow(), curveView->getFreqHigh(),
                                curveView->getAnalyzerLow(), curveView->getAnalyzerHigh(), -h, h);
        }
        break;
    case kFftPosition:
        if (curveView != nullptr && verticalSlider != nullptr)
            curveView->setFftPosition(valueIndexOf(kq, kFftPosition));
        break;
    case kStereoMode:
        refreshViewModeRow(valueIndexOf(kq, kStereoMode));
        break;
    case kDbRangeLow:
    case kDbRangeHigh:
    case kFreqRangeLow:
    case kFreqRangeHigh:
    {
        if (curveView != nullptr)
        {
            float ends[6] = {curveView->getFreqLow(),     curveView->getFreqHigh(),
                             curveView->getAnalyzerLow(), curveView->getAnalyzerHigh(),
                             curveView->getCurveLow(),    curveView->getCurveHigh()};
            // Parameters 10, 11 are the analyser's ends (2, 3); 12, 13 the frequency ends (0, 1).
            const int slot =
                index >= kFreqRangeLow ? index - kFreqRangeLow : 2 + index - kDbRangeLow;
            ends[slot] = r;
            curveView->setRange(ends[0], ends[1], ends[2], ends[3], ends[4], ends[5]);
        }
        bwBoxSlider* slider = index >= kFreqRangeLow ? horizontalSlider : verticalSlider;
        if (slider != nullptr)
        {
            float low = 0, high = 0;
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
        if (isBandParam(index) && curveView != nullptr)
            curveView->setBandDirty(bandSlotOf(index));
        break;
    }
}

void bwKQeditor::refreshViewModeRow(int32_t stereoMode)
{
    if (curveView != nullptr)
        curveView->setDirty(true);
    // The View Mode texts follow the stereo coding ("L+R" ... or the mid-side texts).
    const std::vector<bwRadioEntry> list = radioEntries(kViewMode);
    if (viewModeRow == nullptr || editorFrame == nullptr)
        return;
    viewModeRow->setEntries(list);
    if (stereoMode == kStereoMono && viewModeRow->isAttached())
    {
        editorFrame->removeView(viewModeRow, false);
        editorFrame->setDirty(true);
    }
    else if (stereoMode != kStereoMono && !viewModeRow->isAttached())
    {
        editorFrame->addView(viewModeRow);
        editorFrame->setDirty(true);
    }
}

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

    if (control == numberField)
    {
        char text[256] = "";
        numberField->getText(text);
        float real = 0;
        // "%f" also reads "nan": that is no number the parameter could take, so it is ignored
        // like any other text (an infinity still sets the nearer end of the range).
        if (std::sscanf(text, "%f", &real) == 1 && !std::isnan(real) && isParameterIndex(t))
        {
            if (editorFrame != nullptr)
                editorFrame->beginEdit(t);
            kq->setParameterReal(t, real);
            if (editorFrame != nullptr)
                editorFrame->endEdit(t);
        }
        return;
    }
    if (control == resetButton)
    {
        // The button reports 1 when a click completes and 0 as it springs back.
        if (control->getValue() != 0)
        {
            for (VstInt32 p = kDbRangeLow; p <= kFreqRangeHigh; ++p)
                kq->setParameterAutomated(p, kq->getParameterDefault(p));
        }
        return;
    }
    if (control == verticalSlider || control == horizontalSlider)
    {
        const bwBoxSlider* slider = static_cast<const bwBoxSlider*>(control);
        int32_t lowTag = 0, highTag = 0;
        float low = 0, high = 0;
        slider->getTags(&lowTag, &highTag);
        slider->getValues(&low, &high);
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
    if (control != nullptr && control == verticalSlider && curveView != nullptr)
        curveView->setGridDragMode(true);
}

void bwKQeditor::controlEndEdit(CControl* control)
{
    if (control == nullptr)
        return;
    if (control == numberField)
    {
        if (editorFrame != nullptr && numberField->isAttached())
            editorFrame->removeView(numberField, false);
        if (curveView != nullptr)
            curveView->invalid();
    }
    else if (control == verticalSlider && curveView != nullptr)
    {
        curveView->setGridDragMode(false);
    }
}

CMessageResult bwKQeditor::notify(CBaseObject* sender, const char* message)
{
    (void)message;
    if (sender != nullptr && sender == timer)
        idleTick();
    return kMessageNotified;
}

void bwKQeditor::idleTick()
{
    bwKQ* kq = getKQ();
    if (editorFrame == nullptr || kq == nullptr)
        return;
    drainEffectMailbox();
    if (curveView != nullptr)
        curveView->idle();

    if (++idleCounter > kEditorOpenCheckTicks)
    {
        // Loading a program overwrites parameter 15 too: put it back while the window exists.
        const bool wanted = editorFrame != nullptr;
        const bool present = kq->getParameter(kEditorOpen) != 0.0f;
        if (wanted != present)
            kq->setParameter(kEditorOpen, wanted ? 1.0f : 0.0f);
        idleCounter = 0;
    }
}

void bwKQeditor::showNumberEntry(const CRect& area, const char* text, const int32_t& index)
{
    if (editorFrame == nullptr || numberField == nullptr)
        return;
    // One value at a time: a value still being typed is committed to its own parameter first.
    commitNumberEntry();

    numberField->setFontColor(kBlackCColor);
    numberField->setBackColor(kWhiteCColor);
    numberField->setTag(index);
    numberField->setHoriAlign(kLeftText);
    numberField->setFont(kNormalFontSmaller);
    CRect inner = area;
    inner.inset(1, 1);
    numberField->setViewSize(inner, true);
    numberField->setText(text);

    if (!numberField->isAttached())
        editorFrame->addView(numberField);
    numberField->takeFocus();
    editorFrame->setFocusView(numberField);
}

void bwKQeditor::commitNumberEntry()
{
    if (numberField != nullptr && numberField->isEditing())
        numberField->looseFocus();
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
        kq->setParameterReal(kNumFilters, 1.0f);
        kq->setParameterReal(bandParam(0, kBandGain), 0.0f);
    }
}
