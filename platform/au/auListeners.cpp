// Parameter and event listeners.
//
// Every listener is kept in one registry (a mutex guards it and the registrations). An
// announcement collects the matching registrations under that mutex, then delivers outside it:
// at once for a listener without a run loop, otherwise into the listener's queue, which a task
// posted to its run loop drains. Value changes still queued for the same parameter and object are
// coalesced to the latest value, unless a gesture for that parameter was queued after them.
// Handles are checked against the registry, so a disposed listener is refused, and a task posted
// for it finds it disposed and drops what was queued. A listener retains its run loop, so a loop
// whose thread has ended is never touched after it is freed. Disposing waits for deliveries
// running on other threads to return, so the listener's user data may be freed right after.
#include <AudioToolbox/AudioUnitUtilities.h>
#include <Platform/PlatformRunLoop.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// The part of a listener that clients hold a pointer to. It is the `base` member of a Listener,
// and its address serves as the handle and as the registry key. Parameter and event listeners
// share this type, so one set of functions handles both.
struct AUListenerBase
{
    // Selects which of the two procs Call uses; the create functions set the matching one and
    // leave the other null.
    bool isEventListener = false;
    AUParameterListenerProc parameterProc = nullptr;
    AUEventListenerProc eventProc = nullptr;
    void* userData = nullptr;
    // Null means callbacks run on the thread that announces the change. Otherwise this holds a
    // reference taken in Create and given back by ~Listener.
    CFRunLoopRef runLoop = nullptr;
};

namespace
{

struct PropertyHook;

// One thing a listener wants to hear about. `object` is the client's own pointer: it is compared
// and handed back to the callback, but not dereferenced here.
struct Registration
{
    void* object;
    AudioUnitEvent event;         // the event type and its parameter or property
    PropertyHook* hook = nullptr; // property changes: the unit's listener record
};

// A self-contained copy of one callback's arguments, so it can wait in a queue after the
// announcing function has returned.
struct Delivery
{
    void* object;
    AudioUnitEvent event;
    // Meaningful for parameter value changes only; gestures and property changes carry 0.
    AudioUnitParameterValue value;
};

// Shared ownership lets an announcement or a drain finish with a listener that has meanwhile left
// the registry. Two locks split the state: gMutex covers the registrations, queueMutex covers the
// queue and the call state. No function here holds both at once, and new code should keep it so or
// fix an order for them.
struct Listener
{
    // Runs when the last shared pointer goes, which can be later than AUListenerDispose if another
    // thread still holds the listener as a target.
    ~Listener()
    {
        if (base.runLoop != nullptr)
        {
            CFRelease(base.runLoop);
        }
    }

    AUListenerBase base;
    std::vector<Registration> registrations; // under gMutex
    std::mutex queueMutex;
    std::condition_variable callsDone;
    std::deque<Delivery> queue; // under queueMutex
    // True from the moment a drain task is requested until Drain finds the queue empty or the
    // listener disposed. It keeps a burst of changes from posting one task each.
    bool drainPosted = false;   // under queueMutex
    // Set once by AUListenerDispose and not cleared again; Deliver and Drain test it before they
    // start a callback.
    bool disposed = false;      // under queueMutex
    // A count and not a flag, because a listener without a run loop can be called from several
    // threads at once, or again from inside its own callback.
    int calling = 0;            // callbacks running now, under queueMutex
};

// The listeners whose callbacks the current thread is inside, innermost last (a callback may
// dispose its own listener).
thread_local std::vector<const Listener*> tCalling;

// The user data of the property listener a property registration installs on the unit. Kept
// for the life of the process: the unit may still be calling it on another thread just after
// removal.
struct PropertyHook
{
    std::weak_ptr<Listener> listener;
    void* object;
    AudioUnitProperty property;
};

// Not recursive, so it must be released before a client callback or a call into a unit: either may
// come back into this API and lock it again.
std::mutex gMutex;
// Lookups compare the handle's address without reading through it, so a handle to freed memory can
// be looked up without touching that memory.
std::unordered_map<AUListenerBase*, std::shared_ptr<Listener>> gListeners;
// Units keep raw pointers to the hooks. Holding each by unique_ptr keeps its address fixed when
// the vector reallocates.
std::vector<std::unique_ptr<PropertyHook>> gHooks;

// The caller must hold gMutex. The returned pointer keeps the listener alive after the lock is
// released, even if it is disposed in between.
std::shared_ptr<Listener> Find(AUListenerBase* ref)
{
    auto it = gListeners.find(ref);
    return it == gListeners.end() ? nullptr : it->second;
}

bool IsParameterEvent(AudioUnitEventType type)
{
    return type == kAudioUnitEvent_ParameterValueChange ||
           type == kAudioUnitEvent_BeginParameterChangeGesture ||
           type == kAudioUnitEvent_EndParameterChangeGesture;
}

// Strict equality of all four fields, with the any-parameter ID treated like an ordinary ID. It
// answers whether two entries are the same, while ParameterMatches answers whether one should hear
// about the other.
bool SameParameter(const AudioUnitParameter& a, const AudioUnitParameter& b)
{
    return a.mAudioUnit == b.mAudioUnit && a.mParameterID == b.mParameterID &&
           a.mScope == b.mScope && a.mElement == b.mElement;
}

// Whether a registration hears about a parameter announced with `announced`. Either side's
// kAUParameterListener_AnyParameter matches every parameter of the unit.
bool ParameterMatches(const AudioUnitParameter& registered, const AudioUnitParameter& announced)
{
    if (registered.mAudioUnit != announced.mAudioUnit)
    {
        return false;
    }
    // The wildcard also overrides scope and element: a registration for any parameter in global
    // scope hears about parameter 3 in output scope of the same unit.
    if (registered.mParameterID == kAUParameterListener_AnyParameter ||
        announced.mParameterID == kAUParameterListener_AnyParameter)
    {
        return true;
    }
    return registered.mParameterID == announced.mParameterID &&
           registered.mScope == announced.mScope && registered.mElement == announced.mElement;
}

// Must run without locks held, since the client's code may add, remove, announce or dispose from
// inside it. The event proc's host time argument is passed as 0. A parameter proc has no way to
// express a gesture or property change, so those are dropped for it.
void Call(Listener& listener, const Delivery& d)
{
    if (listener.base.isEventListener)
    {
        listener.base.eventProc(listener.base.userData, d.object, &d.event, 0, d.value);
    }
    else if (d.event.mEventType == kAudioUnitEvent_ParameterValueChange)
    {
        listener.base.parameterProc(listener.base.userData, d.object, &d.event.mArgument.mParameter,
                                    d.value);
    }
}

// Runs one delivery that the caller has counted in `calling` (under queueMutex), then uncounts
// it and wakes a disposal that waits for it.
void CallCounted(Listener& listener, const Delivery& d)
{
    // Recorded before the callback starts, so that a dispose made inside it can tell this thread's
    // own calls from those of other threads.
    tCalling.push_back(&listener);
    Call(listener, d);
    tCalling.pop_back();
    std::lock_guard<std::mutex> lock(listener.queueMutex);
    if (--listener.calling == 0)
    {
        listener.callsDone.notify_all();
    }
}

// Runs on the run loop's thread and takes one delivery per pass, releasing the lock for each
// callback. Changes queued during a callback are picked up by a later pass of the same loop,
// without a new task.
void Drain(const std::shared_ptr<Listener>& listener)
{
    for (;;)
    {
        Delivery d;
        {
            std::lock_guard<std::mutex> lock(listener->queueMutex);
            // Tested again on each pass, so a callback that disposes its listener also stops what
            // was queued behind it.
            if (listener->disposed || listener->queue.empty())
            {
                listener->queue.clear();
                // Cleared under the same lock that saw the queue empty. With a gap between the
                // two, Deliver could queue an entry, see a drain still posted and request none,
                // leaving the entry stranded.
                listener->drainPosted = false;
                return;
            }
            d = listener->queue.front();
            listener->queue.pop_front();
            // Counted before the lock is released, so a disposal sees this callback as running
            // even if it has not started yet.
            ++listener->calling;
        }
        CallCounted(*listener, d);
    }
}

// The caller must not hold gMutex, because a listener without a run loop is called before this
// returns.
void Deliver(const std::shared_ptr<Listener>& listener, const Delivery& d)
{
    if (listener->base.runLoop == nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(listener->queueMutex);
            if (listener->disposed)
            {
                return;
            }
            // The disposed test and the count share one lock, so a disposal either prevents this
            // call or finds it counted.
            ++listener->calling;
        }
        CallCounted(*listener, d);
        return;
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(listener->queueMutex);
        if (listener->disposed)
        {
            return;
        }
        bool coalesced = false;
        if (d.event.mEventType == kAudioUnitEvent_ParameterValueChange)
        {
            // Searches from the newest entry back. With A=0.2, B=0.5 queued for one object, A=0.3
            // turns the queue into A=0.3, B=0.5. With A=0.2 and then an end gesture for A, the
            // search stops at the gesture and A=0.3 is appended after it.
            for (auto it = listener->queue.rbegin(); it != listener->queue.rend(); ++it)
            {
                // The type is tested first because the event argument is a union: a property entry
                // has no parameter to compare. Entries about other parameters are stepped over.
                if (!IsParameterEvent(it->event.mEventType) ||
                    !SameParameter(it->event.mArgument.mParameter, d.event.mArgument.mParameter))
                {
                    continue;
                }
                if (it->event.mEventType == kAudioUnitEvent_ParameterValueChange &&
                    it->object == d.object)
                {
                    // The entry keeps its place in the queue and only its value changes, so a
                    // fast-moving control does not lengthen the queue with each step.
                    it->value = d.value;
                    coalesced = true;
                }
                break; // a gesture of this parameter: the change goes after it
            }
        }
        if (!coalesced)
        {
            listener->queue.push_back(d);
        }
        if (!listener->drainPosted)
        {
            listener->drainPosted = true;
            post = true;
        }
    }
    // Posted after queueMutex is released, so the task can start on the other thread without
    // waiting for this one.
    if (post)
    {
        // A strong pointer here would let the run loop own the task, the task own the listener and
        // the listener own the run loop, keeping all three alive if the loop never ran again.
        std::weak_ptr<Listener> weak = listener;
        PlatformRunLoopPerform(listener->base.runLoop,
                               [weak]
                               {
                                   if (std::shared_ptr<Listener> l = weak.lock())
                                   {
                                       Drain(l);
                                   }
                               });
    }
}

// Returns 0 both when no single parameter is named and when the unit refuses the read, so a caller
// cannot tell these from a real value of 0.
AudioUnitParameterValue CurrentValue(const AudioUnitParameter& p)
{
    AudioUnitParameterValue value = 0;
    if (p.mParameterID == kAUParameterListener_AnyParameter ||
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) != noErr)
    {
        return 0;
    }
    return value;
}

// Announces a parameter event to every matching registration except the sender's.
// knownValue is the value for value changes of a concrete parameter (NaN: read it).
void AnnounceParameterEvent(AUListenerBase* sendingListener, void* sendingObject,
                            AudioUnitEventType type, const AudioUnitParameter& parameter,
                            AudioUnitParameterValue knownValue)
{
    // What is needed to deliver once gMutex is released. The shared pointer keeps the listener
    // valid even if another thread disposes it before its turn.
    struct Target
    {
        std::shared_ptr<Listener> listener;
        void* object;
        AudioUnitParameter parameter;
    };
    std::vector<Target> targets;
    {
        // The targets are a snapshot: a registration removed after this block may still get this
        // one announcement, while a disposed listener is stopped by the test in Deliver.
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto& [ref, listener] : gListeners)
        {
            // A named sender is skipped as a whole, whatever objects it registered.
            if (sendingListener != nullptr && ref == sendingListener)
            {
                continue;
            }
            for (const Registration& r : listener->registrations)
            {
                if (r.event.mEventType != type ||
                    !ParameterMatches(r.event.mArgument.mParameter, parameter))
                {
                    continue;
                }
                // Without a sending listener, the sending object is the filter instead, and it
                // applies across all listeners. When a sending listener is given, the object is
                // not consulted.
                if (sendingListener == nullptr && sendingObject != nullptr &&
                    r.object == sendingObject)
                {
                    continue;
                }
                // Deliver the concrete parameter: the announced one, or the registered one
                // when everything of the unit was announced.
                const AudioUnitParameter delivered =
                    parameter.mParameterID == kAUParameterListener_AnyParameter
                        ? r.event.mArgument.mParameter
                        : parameter;
                targets.push_back(Target{listener, r.object, delivered});
            }
        }
    }
    for (const Target& t : targets)
    {
        Delivery d;
        d.object = t.object;
        // The argument is a union, so zeroing it first leaves no stale bytes beyond the member
        // that is filled in.
        std::memset(&d.event, 0, sizeof(d.event));
        d.event.mEventType = type;
        d.event.mArgument.mParameter = t.parameter;
        d.value = 0;
        if (type == kAudioUnitEvent_ParameterValueChange)
        {
            // When everything of a unit was announced, each target may name a different parameter,
            // so one known value cannot serve them all and each is read from its unit. This
            // happens outside gMutex because it calls into the unit.
            d.value = (std::isnan(knownValue) ||
                       parameter.mParameterID == kAUParameterListener_AnyParameter)
                          ? CurrentValue(t.parameter)
                          : knownValue;
        }
        Deliver(t.listener, d);
    }
}

// Properties have no wildcard: all four fields must agree. The same test decides who hears an
// announcement and whether two registrations are the same.
bool PropertyMatches(const AudioUnitProperty& registered, const AudioUnitProperty& announced)
{
    return registered.mAudioUnit == announced.mAudioUnit &&
           registered.mPropertyID == announced.mPropertyID &&
           registered.mScope == announced.mScope && registered.mElement == announced.mElement;
}

// Follows the same collect-then-deliver pattern and sender rules as AnnounceParameterEvent. No
// value is sent; a listener that wants the new one has to read the property itself.
void AnnouncePropertyEvent(AUListenerBase* sendingListener, void* sendingObject,
                           const AudioUnitProperty& property)
{
    std::vector<std::pair<std::shared_ptr<Listener>, void*>> targets;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto& [ref, listener] : gListeners)
        {
            if (sendingListener != nullptr && ref == sendingListener)
            {
                continue;
            }
            for (const Registration& r : listener->registrations)
            {
                if (r.event.mEventType == kAudioUnitEvent_PropertyChange &&
                    PropertyMatches(r.event.mArgument.mProperty, property) &&
                    !(sendingListener == nullptr && sendingObject != nullptr &&
                      r.object == sendingObject))
                {
                    targets.emplace_back(listener, r.object);
                }
            }
        }
    }
    for (auto& [listener, object] : targets)
    {
        Delivery d;
        d.object = object;
        std::memset(&d.event, 0, sizeof(d.event));
        d.event.mEventType = kAudioUnitEvent_PropertyChange;
        d.event.mArgument.mProperty = property;
        d.value = 0;
        Deliver(listener, d);
    }
}

// The property listener installed on a unit for a property registration.
void PropertyHookProc(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                      AudioUnitScope inScope, AudioUnitElement inElement)
{
    // This pointer stays valid however late the unit calls, because hooks are not removed from
    // gHooks.
    auto* hook = static_cast<PropertyHook*>(inRefCon);
    const AudioUnitProperty& p = hook->property;
    // The unit's listener is installed by property ID alone, so it also fires for other scopes and
    // elements. A registration for element 0 must ignore a change on element 1.
    if (p.mAudioUnit != inUnit || p.mPropertyID != inID || p.mScope != inScope ||
        p.mElement != inElement)
    {
        return;
    }
    // Fails once the listener has been destroyed. If it is disposed but still held elsewhere,
    // Deliver refuses it instead.
    std::shared_ptr<Listener> listener = hook->listener.lock();
    if (listener == nullptr)
    {
        return;
    }
    Delivery d;
    d.object = hook->object;
    std::memset(&d.event, 0, sizeof(d.event));
    d.event.mEventType = kAudioUnitEvent_PropertyChange;
    d.event.mArgument.mProperty = p;
    d.value = 0;
    Deliver(listener, d);
}

// The event types are compared before the arguments because the type says which union member may
// be read. An any-parameter registration equals only another one with the same scope and element,
// so removing a concrete parameter leaves it in place.
bool SameRegistration(const Registration& r, void* object, const AudioUnitEvent& event)
{
    if (r.object != object || r.event.mEventType != event.mEventType)
    {
        return false;
    }
    if (event.mEventType == kAudioUnitEvent_PropertyChange)
    {
        return PropertyMatches(r.event.mArgument.mProperty, event.mArgument.mProperty);
    }
    return SameParameter(r.event.mArgument.mParameter, event.mArgument.mParameter);
}

OSStatus Create(bool isEvent, AUParameterListenerProc pproc, AUEventListenerProc eproc,
                void* userData, CFRunLoopRef runLoop, AUParameterListenerRef* out)
{
    if (out == nullptr || (pproc == nullptr && eproc == nullptr))
    {
        return kAudio_ParamError;
    }
    auto listener = std::make_shared<Listener>();
    listener->base.isEventListener = isEvent;
    listener->base.parameterProc = pproc;
    listener->base.eventProc = eproc;
    listener->base.userData = userData;
    // The null test is needed because CFRetain must not be given null. The casts only undo the
    // untyped const pointer that CFRetain returns.
    listener->base.runLoop = runLoop != nullptr
                                 ? static_cast<CFRunLoopRef>(const_cast<void*>(CFRetain(runLoop)))
                                 : nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    // Taken before the next line moves the shared pointer into the map and leaves the local one
    // empty. The address stays the same, since only ownership moves.
    AUListenerBase* ref = &listener->base;
    gListeners.emplace(ref, std::move(listener));
    *out = ref;
    return noErr;
}

// Adds the registration under gMutex first, then installs the unit's listener with the lock
// released, and takes the registration back if the unit refuses.
OSStatus AddRegistration(AUListenerBase* ref, void* object, const AudioUnitEvent& event)
{
    PropertyHook* hook = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        std::shared_ptr<Listener> listener = Find(ref);
        if (listener == nullptr)
        {
            return kAudio_ParamError;
        }
        // Adding the same thing twice succeeds without a second entry, so the callback is not
        // doubled and a single remove undoes both adds.
        for (const Registration& r : listener->registrations)
        {
            if (SameRegistration(r, object, event))
            {
                return noErr;
            }
        }
        if (event.mEventType == kAudioUnitEvent_PropertyChange)
        {
            auto owned = std::make_unique<PropertyHook>();
            owned->listener = listener;
            owned->object = object;
            owned->property = event.mArgument.mProperty;
            hook = owned.get();
            gHooks.push_back(std::move(owned));
        }
        listener->registrations.push_back(Registration{object, event, hook});
    }
    if (hook != nullptr)
    {
        const OSStatus result = AudioUnitAddPropertyListener(event.mArgument.mProperty.mAudioUnit,
                                                             event.mArgument.mProperty.mPropertyID,
                                                             PropertyHookProc, hook);
        if (result != noErr)
        {
            // The listener is looked up again because it may have been disposed while the lock was
            // released. The hook pointer identifies exactly the entry added above, since each
            // property registration gets its own hook.
            std::lock_guard<std::mutex> lock(gMutex);
            if (std::shared_ptr<Listener> listener = Find(ref))
            {
                auto& regs = listener->registrations;
                regs.erase(std::remove_if(regs.begin(), regs.end(),
                                          [hook](const Registration& r) { return r.hook == hook; }),
                           regs.end());
            }
            return result;
        }
    }
    return noErr;
}

// Removes the registrations `pred` selects and uninstalls their property hooks.
template <class Pred> OSStatus RemoveRegistrations(AUListenerBase* ref, Pred pred)
{
    // Copies of what is taken out, so the units can be called after gMutex is released.
    std::vector<Registration> removed;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        std::shared_ptr<Listener> listener = Find(ref);
        if (listener == nullptr)
        {
            return kAudio_ParamError;
        }
        auto& regs = listener->registrations;
        for (const Registration& r : regs)
        {
            if (pred(r))
            {
                removed.push_back(r);
            }
        }
        // `pred` is run a second time over the same entries, so it must be free of side effects
        // and give the same answer as in the loop above; otherwise an entry could be erased
        // without its hook being uninstalled.
        regs.erase(std::remove_if(regs.begin(), regs.end(), pred), regs.end());
    }
    for (const Registration& r : removed)
    {
        if (r.hook != nullptr)
        {
            // The unit may be gone already; then there is nothing to remove.
            AudioUnitRemovePropertyListenerWithUserData(r.event.mArgument.mProperty.mAudioUnit,
                                                        r.event.mArgument.mProperty.mPropertyID,
                                                        PropertyHookProc, r.hook);
        }
    }
    // Success even when nothing matched; only an unknown listener is an error.
    return noErr;
}

AudioUnitEvent ValueChangeEvent(const AudioUnitParameter& parameter)
{
    AudioUnitEvent event;
    std::memset(&event, 0, sizeof(event));
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = parameter;
    return event;
}

// The parameter's information; false when the unit does not give it.
bool ReadInfo(const AudioUnitParameter& p, AudioUnitParameterInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    UInt32 size = sizeof(info);
    // For this property the parameter ID goes where the element normally does, so p.mElement plays
    // no part in the query.
    if (AudioUnitGetProperty(p.mAudioUnit, kAudioUnitProperty_ParameterInfo, p.mScope,
                             p.mParameterID, &info, &size) != noErr)
    {
        return false;
    }
    // With this flag set, the caller owns the name and has to release it. The conversions below
    // need only the range and flags, so it is released at once and cleared to leave no dangling
    // pointer.
    if ((info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0 && info.cfNameString != nullptr)
    {
        CFRelease(info.cfNameString);
        info.cfNameString = nullptr;
    }
    return true;
}

} // namespace

CF_EXTERN_C_BEGIN

OSStatus AUListenerCreate(AUParameterListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                          CFStringRef /*inRunLoopMode*/, Float32 /*inNotificationInterval*/,
                          AUParameterListenerRef* outListener)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    return Create(false, inProc, nullptr, inUserData, inRunLoop, outListener);
}

// The run loop mode, the interval and the granularity are accepted but have no effect: deliveries
// are neither spaced out in time nor filtered by size of change. Only the coalescing in Deliver
// thins them.
OSStatus AUEventListenerCreate(AUEventListenerProc inProc, void* inUserData, CFRunLoopRef inRunLoop,
                               CFStringRef /*inRunLoopMode*/, Float32 /*inNotificationInterval*/,
                               Float32 /*inValueChangeGranularity*/,
                               AUEventListenerRef* outListener)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    return Create(true, nullptr, inProc, inUserData, inRunLoop, outListener);
}

OSStatus AUListenerDispose(AUParameterListenerRef inListener)
{
    // This reference keeps the listener, and the mutex locked further down, alive after the
    // registry entry is erased.
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        listener = Find(inListener);
        if (listener == nullptr)
        {
            return kAudio_ParamError;
        }
    }
    // Must come before the erase below, because RemoveRegistrations finds the listener through the
    // registry. In the other order the unit would keep its property listeners installed.
    RemoveRegistrations(inListener, [](const Registration&) { return true; });
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gListeners.erase(inListener);
    }
    // Nothing is delivered from now on; deliveries running on other threads finish first (a
    // callback of this listener that disposes it does not wait for itself).
    const auto own = static_cast<int>(std::count(tCalling.begin(), tCalling.end(), listener.get()));
    std::unique_lock<std::mutex> lock(listener->queueMutex);
    // Set under the lock that Deliver and Drain hold while testing it, so no new callback can be
    // counted after this point.
    listener->disposed = true;
    listener->queue.clear();
    listener->callsDone.wait(lock, [&] { return listener->calling <= own; });
    return noErr;
}

OSStatus AUListenerAddParameter(AUParameterListenerRef inListener, void* inObject,
                                const AudioUnitParameter* inParameter)
{
    if (inParameter == nullptr)
    {
        return kAudio_ParamError;
    }
    return AddRegistration(inListener, inObject, ValueChangeEvent(*inParameter));
}

OSStatus AUListenerRemoveParameter(AUParameterListenerRef inListener, void* inObject,
                                   const AudioUnitParameter* inParameter)
{
    if (inParameter == nullptr)
    {
        return kAudio_ParamError;
    }
    const AudioUnitEvent event = ValueChangeEvent(*inParameter);
    return RemoveRegistrations(inListener, [&](const Registration& r)
                               { return SameRegistration(r, inObject, event); });
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef inListener, void* inObject,
                                     const AudioUnitEvent* inEvent)
{
    // Types are accepted up to the property change, the highest one handled here, so
    // AnnounceParameterEvent and SameRegistration meet only types they know.
    if (inEvent == nullptr || inEvent->mEventType > kAudioUnitEvent_PropertyChange)
    {
        return kAudio_ParamError;
    }
    return AddRegistration(inListener, inObject, *inEvent);
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef inListener, void* inObject,
                                        const AudioUnitEvent* inEvent)
{
    // The type needs no check here: one that could not be added matches no registration, and the
    // call returns noErr.
    if (inEvent == nullptr)
    {
        return kAudio_ParamError;
    }
    const AudioUnitEvent event = *inEvent;
    return RemoveRegistrations(inListener, [&](const Registration& r)
                               { return SameRegistration(r, inObject, event); });
}

// Sets the unit first and announces afterwards, so a listener that reads the parameter in its
// callback finds the new value. A refused set is not announced.
OSStatus AUParameterSet(AUParameterListenerRef inSendingListener, void* inSendingObject,
                        const AudioUnitParameter* inParameter, AudioUnitParameterValue inValue,
                        UInt32 inBufferOffsetInFrames)
{
    if (inParameter == nullptr)
    {
        return kAudio_ParamError;
    }
    const OSStatus result = AudioUnitSetParameter(
        inParameter->mAudioUnit, inParameter->mParameterID, inParameter->mScope,
        inParameter->mElement, inValue, inBufferOffsetInFrames);
    if (result != noErr)
    {
        return result;
    }
    // Listeners hear the value the unit now holds (it may have rounded an index).
    AudioUnitParameterValue stored = inValue;
    // The result is ignored because `stored` already holds the requested value. If 2.4 is
    // requested and the unit keeps 2, listeners are told 2.
    AudioUnitGetParameter(inParameter->mAudioUnit, inParameter->mParameterID, inParameter->mScope,
                          inParameter->mElement, &stored);
    AnnounceParameterEvent(inSendingListener, inSendingObject, kAudioUnitEvent_ParameterValueChange,
                           *inParameter, stored);
    return noErr;
}

OSStatus AUParameterListenerNotify(AUParameterListenerRef inSendingListener, void* inSendingObject,
                                   const AudioUnitParameter* inParameter)
{
    if (inParameter == nullptr)
    {
        return kAudio_ParamError;
    }
    // The value-change event of that parameter.
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = *inParameter;
    // Goes through the event path so that both kinds of listener hear it. No value was given, so
    // it is read from the unit for each target.
    return AUEventListenerNotify(inSendingListener, inSendingObject, &event);
}

OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent)
{
    if (inEvent == nullptr)
    {
        return kAudio_ParamError;
    }
    switch (inEvent->mEventType)
    {
    case kAudioUnitEvent_ParameterValueChange:
    case kAudioUnitEvent_BeginParameterChangeGesture:
    case kAudioUnitEvent_EndParameterChangeGesture:
        // NaN asks for the value to be read on delivery. Gestures ignore it and carry 0.
        AnnounceParameterEvent(inSendingListener, inSendingObject, inEvent->mEventType,
                               inEvent->mArgument.mParameter, NAN);
        return noErr;
    case kAudioUnitEvent_PropertyChange:
        AnnouncePropertyEvent(inSendingListener, inSendingObject, inEvent->mArgument.mProperty);
        return noErr;
    default:
        return kAudio_ParamError;
    }
}

AudioUnitParameterValue AUParameterValueFromLinear(Float32 inLinearValue,
                                                   const AudioUnitParameter* inParameter)
{
    AudioUnitParameterInfo info;
    // The order matters: the pointer is tested before ReadInfo dereferences it. A failure returns
    // 0, which may lie outside the parameter's range.
    if (inParameter == nullptr || !ReadInfo(*inParameter, info) || !std::isfinite(inLinearValue))
    {
        return 0;
    }
    const float x = std::clamp(inLinearValue, 0.0f, 1.0f);
    // The logarithmic curve needs a positive minimum, since it works with the ratio max/min. A
    // range that starts at 0 or below falls through to the straight line even if flagged
    // logarithmic.
    if ((info.flags & kAudioUnitParameterFlag_DisplayMask) ==
            kAudioUnitParameterFlag_DisplayLogarithmic &&
        info.minValue > 0 && info.maxValue > info.minValue)
    {
        // Equal steps in x multiply the value by equal factors: for 20 to 20000, x = 0.5 gives 20
        // * sqrt(1000), about 632.
        return static_cast<AudioUnitParameterValue>(
            info.minValue * std::pow(static_cast<double>(info.maxValue) / info.minValue, x));
    }
    // For -60 to 12, x = 0.25 gives -60 + 72 * 0.25 = -42.
    return info.minValue + (info.maxValue - info.minValue) * x;
}

Float32 AUParameterValueToLinear(AudioUnitParameterValue inParameterValue,
                                 const AudioUnitParameter* inParameter)
{
    AudioUnitParameterInfo info;
    // The range test keeps both divisions below from dividing by zero and gives std::clamp the
    // ordered bounds it requires. Written as a negation, it also rejects a NaN bound.
    if (inParameter == nullptr || !ReadInfo(*inParameter, info) ||
        !std::isfinite(inParameterValue) || !(info.maxValue > info.minValue))
    {
        return 0;
    }
    const float v = std::clamp(inParameterValue, info.minValue, info.maxValue);
    if ((info.flags & kAudioUnitParameterFlag_DisplayMask) ==
            kAudioUnitParameterFlag_DisplayLogarithmic &&
        info.minValue > 0)
    {
        // The inverse of the power curve in AUParameterValueFromLinear: for 20 to 20000, a value
        // near 632 gives log(31.6) / log(1000), about 0.5.
        return static_cast<Float32>(std::log(static_cast<double>(v) / info.minValue) /
                                    std::log(static_cast<double>(info.maxValue) / info.minValue));
    }
    return (v - info.minValue) / (info.maxValue - info.minValue);
}

CF_EXTERN_C_END
