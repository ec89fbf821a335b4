/*
 * Puts an editing view for an audio unit into a Carbon window and passes its events to a listener.
 * Calls arrive in ComponentEntryDispatch, which checks the parameter block and forwards to
 * CreateCarbonView or SetEventListener, leaving other selectors to ComponentBase. CreateCarbonView
 * builds a pane, records it with the unit and window in members, then runs CreateUI, during which
 * EmbedControl can place controls in that pane. The timer and the parameter listener hold a raw
 * pointer to this object, so both are removed when it is destroyed.
 */
#include "AUCarbonViewBase.h"

#include <cmath>

namespace
{

// A coordinate of the host's as a Carbon short (non-finite values count as 0).
short toShort(Float32 v)
{
    // Without this test NaN would become -32768, since fmax returns its other argument.
    if (!std::isfinite(v))
    {
        return 0;
    }
    // Clamping comes before the conversion so the result fits a short: 40000 gives 32767, and 12.5
    // rounds to 13.
    return static_cast<short>(std::lround(std::fmin(std::fmax(v, -32768.0f), 32767.0f)));
}

} // namespace

AUCarbonViewBase::AUCarbonViewBase(AudioComponentInstance inInstance,
                                   Float32 inNotificationInterval)
    : ComponentBase(inInstance), notificationInterval_(inNotificationInterval)
{
}

// The timer and listener go first, because their callbacks would otherwise be left with a pointer
// to a destroyed object.
AUCarbonViewBase::~AUCarbonViewBase()
{
    RemoveEventLoopTimer();
    if (parameterListener_ != nullptr)
    {
        AUListenerDispose(parameterListener_);
        parameterListener_ = nullptr;
    }
    RemoveEventHandlers();
    // The host may have disposed of the window (and with it the pane) already.
    if (carbonPane_ != nullptr && IsValidControlHandle(carbonPane_))
    {
        DisposeControl(carbonPane_);
    }
    carbonPane_ = nullptr;
}

// May be called again on the same object. The earlier pane is kept until the new view is complete,
// and a failure puts the earlier pane, unit and window back. outParentControl is null unless the
// call succeeds.
OSStatus AUCarbonViewBase::CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow,
                                            ControlRef inParentControl,
                                            const Float32Point& inLocation,
                                            const Float32Point& inSize,
                                            ControlRef& outParentControl)
{
    outParentControl = nullptr;
    if (inAudioUnit == nullptr || inWindow == nullptr || !IsValidWindowPtr(inWindow))
    {
        return paramErr;
    }
    // A parent is optional, but one that is given must lie in the same window as the new pane.
    if (inParentControl != nullptr &&
        (!IsValidControlHandle(inParentControl) || GetControlOwner(inParentControl) != inWindow))
    {
        return paramErr;
    }
    const short left = toShort(inLocation.x), top = toShort(inLocation.y);
    // A negative or non-finite size becomes 0, so the rectangle is not turned inside out.
    const short width = std::isfinite(inSize.x) && inSize.x > 0 ? toShort(inSize.x) : 0;
    const short height = std::isfinite(inSize.y) && inSize.y > 0 ? toShort(inSize.y) : 0;
    // The sums are computed as int and capped before narrowing: top 30000 with height 10000 gives
    // 32767 instead of wrapping to a negative short.
    const Rect bounds = {top, left, static_cast<short>(std::min(top + height, 32767)),
                         static_cast<short>(std::min(left + width, 32767))};
    ControlRef pane = nullptr;
    OSStatus status = CreateUserPaneControl(
        inWindow, &bounds, kControlSupportsEmbedding | kControlSupportsFocus, &pane);
    if (status != noErr)
    {
        // No member has changed yet, so there is nothing to undo.
        return status;
    }
    if (inParentControl != nullptr)
    {
        // The pane lies at inLocation in the window whatever the parent's place.
        ::EmbedControl(pane, inParentControl);
        MoveControl(pane, left, top);
    }

    const ControlRef previousPane = carbonPane_;
    const AudioUnit previousUnit = editAudioUnit_;
    const WindowRef previousWindow = carbonWindow_;
    // Set before CreateUI runs, because EmbedControl and HandleEvent work on carbonPane_.
    editAudioUnit_ = inAudioUnit;
    carbonWindow_ = inWindow;
    carbonPane_ = pane;

    // Created once and reused by later views. It is tied to the run loop of the thread that makes
    // the first view.
    if (parameterListener_ == nullptr)
    {
        status =
            AUListenerCreate(&AUCarbonViewBase::TheParameterListener, this, CFRunLoopGetCurrent(),
                             kCFRunLoopDefaultMode, notificationInterval_, &parameterListener_);
        if (status != noErr)
        {
            // Keeps the destructor from disposing of a listener that was not made, and lets the
            // next call try again.
            parameterListener_ = nullptr;
        }
    }

    if (status == noErr)
    {
        static const EventTypeSpec events[] = {{kEventClassControl, kEventControlClick}};
        WantEventTypes(GetControlEventTarget(pane), sizeof(events) / sizeof(events[0]), events);
        try
        {
            status = CreateUI(inLocation.x, inLocation.y);
        }
        catch (...)
        {
            // Turning the exception into a status lets the rollback below run; otherwise the
            // members would keep a half-built view.
            status = StatusOfCurrentException();
        }
    }

    if (status != noErr)
    {
        // Reached when either the listener or CreateUI failed. Disposing of the pane also disposes
        // of the controls embedded in it.
        DisposeControl(pane);
        carbonPane_ = previousPane;
        editAudioUnit_ = previousUnit;
        carbonWindow_ = previousWindow;
        return status;
    }
    // The earlier view (its controls were closed by CreateUI) goes now.
    if (previousPane != nullptr && previousPane != pane && IsValidControlHandle(previousPane))
    {
        DisposeControl(previousPane);
    }
    outParentControl = pane;
    return noErr;
}

// Adds no controls and reports success, which leaves an empty pane as the view.
OSStatus AUCarbonViewBase::CreateUI(Float32, Float32)
{
    return noErr;
}

OSStatus AUCarbonViewBase::HandleEvent(EventHandlerCallRef, EventRef event)
{
    if (GetEventClass(event) == kEventClassControl && GetEventKind(event) == kEventControlClick)
    {
        ControlRef control = nullptr;
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof(control),
                          nullptr, &control);
        // The click must be on the pane itself, not on a control inside it. If the event parameter
        // could not be read, control is still null and the event counts as not handled.
        if (control != nullptr && control == carbonPane_ && carbonWindow_ != nullptr)
        {
            SetKeyboardFocus(carbonWindow_, nullptr, 0);
            return noErr;
        }
    }
    return eventNotHandledErr;
}

void AUCarbonViewBase::RespondToEventTimer(EventLoopTimerRef) {}

OSStatus AUCarbonViewBase::SetEventListener(AudioUnitCarbonViewEventListener listener,
                                            void* userData)
{
    eventListener_ = listener;
    // The user data is dropped together with the listener, so passing null unregisters both.
    eventListenerUserData_ = listener != nullptr ? userData : nullptr;
    return noErr;
}

void AUCarbonViewBase::TellListener(const CAAUParameter& auvp, AudioUnitCarbonViewEventID event,
                                    void* evpar)
{
    if (eventListener_ != nullptr)
    {
        eventListener_(eventListenerUserData_, componentInstance_, &auvp, event, evpar);
    }
}

OSStatus AUCarbonViewBase::EmbedControl(ControlRef control)
{
    if (carbonPane_ == nullptr)
    {
        return paramErr;
    }
    // The leading :: selects the Carbon function; an unqualified name would find this member
    // instead.
    return ::EmbedControl(control, carbonPane_);
}

// Keeps at most one timer. The old one is removed before the arguments are checked, so a delay of
// -1 returns paramErr and leaves no timer running. Zero is accepted for both times.
OSStatus AUCarbonViewBase::CreateEventLoopTimer(Float32 inDelay, Float32 inInterval)
{
    RemoveEventLoopTimer();
    if (!std::isfinite(inDelay) || !std::isfinite(inInterval) || inDelay < 0 || inInterval < 0)
    {
        return paramErr;
    }
    EventLoopTimerRef timer = nullptr;
    const OSStatus status = InstallEventLoopTimer(GetCurrentEventLoop(), inDelay, inInterval,
                                                  &AUCarbonViewBase::TheTimerProc, this, &timer);
    if (status == noErr)
    {
        eventLoopTimer_ = timer;
    }
    return status;
}

void AUCarbonViewBase::RemoveEventLoopTimer()
{
    if (eventLoopTimer_ != nullptr)
    {
        ::RemoveEventLoopTimer(eventLoopTimer_);
        // Clearing the reference makes repeated calls harmless, as when the destructor follows an
        // explicit removal.
        eventLoopTimer_ = nullptr;
    }
}

// The two view selectors named here must match those handled in ComponentEntryDispatch.
bool AUCarbonViewBase::CanDo(SInt16 inSelector) const
{
    return inSelector == kAudioUnitCarbonViewCreateSelect ||
           inSelector == kAudioUnitCarbonViewSetEventListenerSelect ||
           ComponentBase::CanDo(inSelector);
}

OSStatus AUCarbonViewBase::ComponentEntryDispatch(ComponentParameters* params,
                                                  AUCarbonViewBase* This)
{
    if (params == nullptr)
    {
        return kAudio_ParamError;
    }
    // Other selectors are passed on before This is tested, so ComponentBase receives them even
    // with a null object.
    if (params->what != kAudioUnitCarbonViewCreateSelect &&
        params->what != kAudioUnitCarbonViewSetEventListenerSelect)
    {
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
    if (This == nullptr)
    {
        return badComponentInstance;
    }
    try
    {
        if (params->what == kAudioUnitCarbonViewCreateSelect)
        {
            // The size must match exactly before the block is read as this structure.
            if (params->params == nullptr ||
                params->paramSize != sizeof(AudioUnitCarbonViewCreateParams))
            {
                return kAudio_ParamError;
            }
            const auto& p = *static_cast<const AudioUnitCarbonViewCreateParams*>(params->params);
            if (p.inLocation == nullptr || p.inSize == nullptr || p.outControl == nullptr)
            {
                return kAudio_ParamError;
            }
            // CreateCarbonView clears this before its checks, so the caller's outControl receives
            // null when a status reports failure.
            ControlRef pane = nullptr;
            const OSStatus status = This->CreateCarbonView(
                p.inAudioUnit, p.inWindow, p.inParentControl, *p.inLocation, *p.inSize, pane);
            *p.outControl = pane;
            return status;
        }
        if (params->params == nullptr ||
            params->paramSize != sizeof(AudioUnitCarbonViewSetEventListenerParams))
        {
            return kAudio_ParamError;
        }
        const auto& p =
            *static_cast<const AudioUnitCarbonViewSetEventListenerParams*>(params->params);
        // A null inCallback is allowed here and removes the current listener.
        return This->SetEventListener(p.inCallback, p.inUserData);
    }
    catch (...)
    {
        return StatusOfCurrentException();
    }
}

void AUCarbonViewBase::TheTimerProc(EventLoopTimerRef inTimer, void* inUserData)
{
    // The user data is the object that CreateEventLoopTimer passed as this, so it must outlive the
    // timer.
    auto* self = static_cast<AUCarbonViewBase*>(inUserData);
    // An exception must not unwind into the platform's run loop.
    try
    {
        self->RespondToEventTimer(inTimer);
    }
    catch (...)
    {
    }
}

// Exists because AUListenerCreate takes a callback; its arguments are ignored.
void AUCarbonViewBase::TheParameterListener(void*, void*, const AudioUnitParameter*,
                                            AudioUnitParameterValue)
{
    // The view registers no parameters of its own: the listener only sends.
}
