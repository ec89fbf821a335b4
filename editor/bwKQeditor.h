// bwKQeditor: the equaliser's editor window. It builds a 720 x 445 frame with the curve view,
// the two range sliders and their reset button, the rows of the global settings and the title
// bar; binds every control to the effect's parameters by tag; carries changes made elsewhere
// back into the controls; runs the 20 ms timer that drives the curve view's idle work; and offers
// the inline number field the band handles use for typed values.
//
// Threads: everything here runs on the main thread. The effect never calls the editor: it posts
// to its wait-free mailbox from any thread, and the timer drains the mailbox into setParameter
// and updateAll refreshes.
#pragma once

#include <cstdint>
#include <vector>

#include "AEffGUIEditor.h"
#include "bwControlTags.h"
#include "bwHoriRadioButtons.h"
#include "vstgui.h"

class bwKQ;
class bwKQDisplay;
class bwBoxSlider;
class bwPushTextButton;

class bwKQeditor : public AEffGUIEditor, public CControlListener, public CBaseObject
{
public:
    // The most controls the editor lists.
    static constexpr int32_t kMaxControls = 100;
    // Period of the idle timer in milliseconds. The editor-open flag (parameter 15) is checked
    // when the tick counter exceeds kEditorOpenCheckTicks, so on every 21st tick.
    static constexpr int32_t kTimerMs = 20;
    static constexpr int32_t kEditorOpenCheckTicks = 20;

    // An editor of the view component instance, closed, with its timer stopped.
    explicit bwKQeditor(AudioComponentInstance instance);
    // Deletes the timer and the number field and clears the editor-open flag.
    ~bwKQeditor() override;

    // Builds the frame on the system window and every control, raises the editor-open flag and
    // starts the timer. Returns 1 (true).
    VstInt32 open(void* window) override;
    // Commits a typed value and ends every drag in progress (the host hears the end of each
    // gesture begun), stops the timer, clears the editor-open flag, and removes and deletes the
    // frame and every control. The editor may be opened again.
    void close() override;

    // Refreshes the controls and views that show parameter index from the effect's current
    // values (the value passed is not used). Main thread; nothing without a frame or an effect.
    void setParameter(VstInt32 index, float value) override;
    // Refreshes every parameter and stores the output element's sample rate in the effect.
    // Main thread; nothing without an effect.
    void updateAll() override;

    // One 20 ms step: applies the effect's posted notifications, runs the curve view's idle and
    // every 21st step restores the editor-open flag if something overwrote it.
    virtual void idleTick();
    // The timer's notification; always kMessageNotified.
    CMessageResult notify(CBaseObject* sender, const char* message) override;

    // Edits through the controls the editor listens to.
    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;

    // Opens the number field in rect (frame coordinates) showing text, for a value of parameter
    // index typed in real units. A value still being typed is committed first.
    void showNumberEntry(const CRect& rect, const char* text, const int32_t& index);
    // Commits the value being typed, if any (the field loses the focus).
    void commitNumberEntry();

    // Title-menu actions: store the current program as the user "Init" preset; leave one band
    // at 0 dB. Nothing without an effect.
    void saveInitPreset();
    void removeAllFilters();

    // The listed controls (in list order) and the parts of the window, for the views and tests.
    int32_t getNumControls() const { return numControls_; }
    CControl* getControl(int32_t i) const
    {
        return i >= 0 && i < numControls_ ? controls_[i] : nullptr;
    }
    bwKQDisplay* getCurveView() const { return curveView_; }
    bwPushTextButton* getResetButton() const { return resetButton_; }
    bwBoxSlider* getVerticalSlider() const { return verticalSlider_; }
    bwBoxSlider* getHorizontalSlider() const { return horizontalSlider_; }
    bwHoriRadioButtons* getViewModeRow() const { return viewModeRow_; }
    CTextEdit* getNumberField() const { return numberField_; }
    CVSTGUITimer* getTimer() const { return timer_; }

private:
    bwKQ* getKQ() const;
    void buildControls(CFrame* newFrame);
    // A row for parameter p, titled with its name, with one button per value.
    bwHoriRadioButtons* addRadioGroup(const CRect& rect, int32_t p, const float& titleWidth);
    // One button per value of parameter p, as a row shows them.
    std::vector<bwRadioEntry> radioEntries(int32_t p);
    void listControl(CControl* control);
    void addControlsToFrame();
    void deleteControls();
    // Ends the drags of the band handles and the range sliders that the window's closing cuts
    // short, so the host hears the end of every gesture they began.
    void endOpenDrags();
    // The refreshes of the curve view and sliders that follow a change of parameter index.
    void refreshViews(bwKQ& kq, int32_t index);
    // Shows the View Mode row's texts of the current stereo mode; hides it in mono.
    void refreshViewModeRow(int32_t stereoMode);

    CControl* controls_[kMaxControls] = {};
    int32_t numControls_ = 0;
    int32_t idleCounter_ = 0;
    bwKQDisplay* curveView_ = nullptr;
    bwPushTextButton* resetButton_ = nullptr;
    bwBoxSlider* verticalSlider_ = nullptr;
    bwBoxSlider* horizontalSlider_ = nullptr;
    bwHoriRadioButtons* viewModeRow_ = nullptr;
    CTextEdit* numberField_ = nullptr;
    CVSTGUITimer* timer_ = nullptr;
};
