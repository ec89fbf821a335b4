// AUCarbonViewBase: the C++ object behind one instance of an Audio Unit's Carbon view component.
//
// The host opens the view component ('auvw'), then asks it to create its view in one of its
// windows (AudioUnitCarbonViewCreate). CreateCarbonView stores the edited unit and the window,
// creates the view's user pane, creates the parameter listener through which the view sends its
// edits, and calls CreateUI, which a view class overrides to build its controls. A view class
// may run one repeating timer on the main event loop (CreateEventLoopTimer ->
// RespondToEventTimer) and tell the host's event listener about edit gestures (TellListener).
// Everything here runs on the host's main thread.
#pragma once

#include "CAAUParameter.h"
#include "CarbonEventHandler.h"
#include "ComponentBase.h"

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>

class AUCarbonViewBase : public ComponentBase, public CarbonEventHandler
{
public:
    // inNotificationInterval: how long the parameter listener may hold value changes for
    // coalescing, in seconds.
    explicit AUCarbonViewBase(AudioComponentInstance inInstance,
                              Float32 inNotificationInterval = 0.1f);
    // Removes the timer, the parameter listener and the pane's event handlers; disposes of the
    // pane when its window still exists.
    ~AUCarbonViewBase() override;

    // The view-creation selector: stores the unit and the window, creates the pane at
    // inLocation (window coordinates; inside inParentControl when given) with inSize, creates
    // the parameter listener and calls CreateUI(inLocation.x, inLocation.y). On success
    // outParentControl is the pane. When CreateUI fails, the new pane is disposed of and its
    // status returned. Called again, it replaces the earlier pane after CreateUI has run.
    virtual OSStatus CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow,
                                      ControlRef inParentControl, const Float32Point& inLocation,
                                      const Float32Point& inSize, ControlRef& outParentControl);

    // Builds the view's controls in the pane; the pane and the window are set. Default: noErr.
    virtual OSStatus CreateUI(Float32 inXOffset, Float32 inYOffset);

    // Events the view asked for (WantEventTypes). The base takes a click on the bare pane (it
    // clears the window's keyboard focus) and lets everything else pass.
    OSStatus HandleEvent(EventHandlerCallRef inHandlerRef, EventRef event) override;

    // One firing of the view's timer. Default: nothing.
    virtual void RespondToEventTimer(EventLoopTimerRef inTimer);

    // Sets (null: removes) the listener that hears the view's gestures.
    virtual OSStatus SetEventListener(AudioUnitCarbonViewEventListener listener, void* userData);

    // Tells the event listener, when there is one, that a gesture on the parameter begins
    // (kAudioUnitCarbonViewEvent_MouseDownInControl) or ends (..._MouseUpInControl).
    void TellListener(const CAAUParameter& auvp, AudioUnitCarbonViewEventID event, void* evpar);

    // Moves control into the view's pane (keeping its offset from its container). Returns the
    // status of the Carbon call; paramErr without a pane.
    OSStatus EmbedControl(ControlRef control);

    // Starts the view's repeating timer on the current (main) event loop: first firing after
    // inDelay seconds, then every inInterval seconds. A timer started before is removed.
    OSStatus CreateEventLoopTimer(Float32 inDelay, Float32 inInterval);
    // Removes the view's timer (nothing when none runs).
    void RemoveEventLoopTimer();

    AudioUnit GetEditAudioUnit() const { return editAudioUnit_; }
    WindowRef GetCarbonWindow() const { return carbonWindow_; }
    ControlRef GetCarbonPane() const { return carbonPane_; }
    AUParameterListenerRef GetParameterListener() const { return parameterListener_; }
    Float32 GetNotificationInterval() const { return notificationInterval_; }
    EventLoopTimerRef GetEventLoopTimer() const { return eventLoopTimer_; }

    bool CanDo(SInt16 inSelector) const override;

    // Handles the view selectors (create, set event listener) and hands every other one to
    // ComponentBase::ComponentEntryDispatch. Exceptions become the call's status.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUCarbonViewBase* This);

protected:
    AudioUnit editAudioUnit_ = nullptr;
    AudioUnitCarbonViewEventListener eventListener_ = nullptr;
    void* eventListenerUserData_ = nullptr;
    // The sender of the view's automation (AUParameterSet); the view registers nothing with it.
    AUParameterListenerRef parameterListener_ = nullptr;
    WindowRef carbonWindow_ = nullptr;
    ControlRef carbonPane_ = nullptr;
    EventLoopTimerRef eventLoopTimer_ = nullptr;
    Float32 notificationInterval_;

private:
    static void TheTimerProc(EventLoopTimerRef inTimer, void* inUserData);
    static void TheParameterListener(void* inRefCon, void* inObject,
                                     const AudioUnitParameter* inParameter,
                                     AudioUnitParameterValue inValue);
};
