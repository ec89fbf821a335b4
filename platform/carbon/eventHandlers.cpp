// Carbon event targets and handlers: installing handlers, the chain an event runs through (the
// target, its containers, its window, the application) and the routing of a window's mouse and
// keyboard events to the control they concern.
#include "carbonEvent.h"
#include "windowRegistry.h"

#include <vector>

using namespace carbon;

namespace
{

// One step of a handler chain: a handler, or the window's routing of mouse and keyboard
// events to its controls.
struct Step
{
    // Exactly one of the two ids is set in a step; runChain looks at routeWindow first and treats
    // 0 there as a plain handler step.
    Id handler = 0;
    Id routeWindow = 0;
};

} // namespace

// The progress of one event along its chain. The index stays on the step being run while its
// handler is called, which is how CallNextEventHandler knows where to go on.
struct OpaqueEventHandlerCallRef
{
    std::vector<Step> steps;
    size_t index = 0;
};

namespace
{

bool hasHandlerFor(Registry& r, Id target, UInt32 cls, UInt32 kind)
{
    for (const auto& [id, h] : r.handlers)
        if (h.target == target && h.wants(cls, kind))
            return true;
    return false;
}

// The topmost visible control (depth first, topmost first) with a handler for the event.
Id controlWithHandler(Registry& r, Id id, UInt32 cls, UInt32 kind)
{
    Control* c = findControl(r, id);
    if (c == nullptr || !c->visible)
        return 0;
    const std::vector<Id> children = c->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Id hit = controlWithHandler(r, *it, cls, kind))
            return hit;
    return hasHandlerFor(r, id, cls, kind) ? id : 0;
}

// Handler ids come from a rising counter, so walking the map backwards gives the latest installed
// first. The steps hold ids rather than pointers, since a handler may be removed before its turn.
void addHandlersOf(Registry& r, Id target, UInt32 cls, UInt32 kind, std::vector<Step>& out)
{
    // Newest first.
    for (auto it = r.handlers.rbegin(); it != r.handlers.rend(); ++it)
        if (it->second.target == target && it->second.wants(cls, kind))
            out.push_back(Step{it->first, 0});
}

// The chain of a target: its handlers, then those of its containers, its window (with the
// routing step) and the application. withWindow false stops at the root control.
std::vector<Step> chainFor(Registry& r, Id target, UInt32 cls, UInt32 kind, bool withWindow)
{
    std::vector<Step> steps;
    Id window = 0;
    if (target == kApplicationTarget)
    {
        // Returns here because the general path below appends the application's handlers at its
        // end and would list them twice.
        addHandlersOf(r, kApplicationTarget, cls, kind, steps);
        return steps;
    }
    if (r.controls.count(target))
    {
        Id c = target;
        // Climbs from the control to the root, adding the handlers of each level. The window id is
        // taken from the controls on the way.
        while (Control* control = findControl(r, c))
        {
            addHandlersOf(r, c, cls, kind, steps);
            window = control->window;
            c = control->parent;
        }
        // Used by routeToControl, whose caller is already running the window's chain; adding the
        // window and application here would offer them the same event twice.
        if (!withWindow)
            return steps;
    }
    else if (r.windows.count(target))
    {
        window = target;
    }
    if (window != 0)
    {
        addHandlersOf(r, window, cls, kind, steps);
        // The routing step comes after the window's own handlers and before the application's, so
        // a window handler that takes the event keeps it from the controls. A chain that starts at
        // a control gets no such step, since its event has already reached its control.
        if (target == window && (cls == kEventClassMouse || cls == kEventClassKeyboard))
            steps.push_back(Step{0, window});
    }
    addHandlersOf(r, kApplicationTarget, cls, kind, steps);
    return steps;
}

// Declared ahead because routeToControl and runChain call each other.
OSStatus runChain(OpaqueEventHandlerCallRef& call, EventRef event);

// On failure out keeps its value, so callers can fill in a default beforehand.
bool readHIPoint(EventRef event, EventParamName name, HIPoint& out)
{
    return GetEventParameter(event, name, typeHIPoint, nullptr, sizeof(HIPoint), nullptr, &out) ==
           noErr;
}

// Passes a mouse or keyboard event of a window to the control it concerns.
OSStatus routeToControl(Id window, EventRef event)
{
    Registry& r = registry();
    std::vector<Step> steps;
    Id control = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        auto w = r.windows.find(window);
        if (w == r.windows.end())
            return eventNotHandledErr;
        const UInt32 cls = event->eventClass, kind = event->kind;
        if (cls == kEventClassMouse)
        {
            HIPoint p{0, 0};
            if (!readHIPoint(event, kEventParamWindowMouseLocation, p))
            {
                // Without a window location the point is worked out from the global one, or from
                // the last known mouse position if that is missing too. With the window's corner
                // at (100, 50), a global point of (130, 70) becomes (30, 20), the coordinates that
                // control bounds use.
                HIPoint g{r.mouseX, r.mouseY};
                readHIPoint(event, kEventParamMouseLocation, g);
                p.x = g.x - w->second.bounds.left;
                p.y = g.y - w->second.bounds.top;
            }
            // Drags and the release go to the control that took the press, even when the pointer
            // has left it. Other mouse events, or a press no control took, are hit-tested.
            const bool tracking = kind == kEventMouseDragged || kind == kEventMouseUp;
            if (tracking && r.controls.count(w->second.mouseControl))
                control = w->second.mouseControl;
            else
                control = controlAt(r, w->second.root, p.x, p.y);
            // The release ends the tracking; this event still goes to the control picked above.
            if (kind == kEventMouseUp)
                w->second.mouseControl = 0;
        }
        else
        {
            control = w->second.focus;
            // With no focus, or a focused control that is gone, the event goes to the topmost
            // visible control that handles it.
            if (!r.controls.count(control))
                control = controlWithHandler(r, w->second.root, cls, kind);
        }
        if (control == 0)
            return eventNotHandledErr;
        steps = chainFor(r, control, cls, kind, false);
    }
    OpaqueEventHandlerCallRef call;
    // The control gets a call record of its own, so CallNextEventHandler inside it goes no further
    // than the root control. If nobody there takes the event, runChain goes on with the window
    // chain's next step.
    call.steps = std::move(steps);
    const OSStatus status = runChain(call, event);
    // Only a press that a handler accepted starts tracking. The window is looked up again because
    // the handlers ran without this lock and may have disposed of it.
    if (status == noErr && event->eventClass == kEventClassMouse && event->kind == kEventMouseDown)
    {
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        auto w = r.windows.find(window);
        if (w != r.windows.end())
            w->second.mouseControl = control;
    }
    return status;
}

// Runs the steps from call.index until one returns something other than eventNotHandledErr. An
// error code ends the chain just as noErr does, and is returned to the sender.
OSStatus runChain(OpaqueEventHandlerCallRef& call, EventRef event)
{
    Registry& r = registry();
    while (call.index < call.steps.size())
    {
        const Step step = call.steps[call.index];
        if (step.routeWindow != 0)
        {
            const OSStatus status = routeToControl(step.routeWindow, event);
            if (status != eventNotHandledErr)
                return status;
            ++call.index;
            continue;
        }
        EventHandlerUPP proc = nullptr;
        void* userData = nullptr;
        {
            // The callback and its data are copied under the lock and called after it is released,
            // so a handler may install or remove handlers, itself included.
            std::lock_guard<std::recursive_mutex> guard(r.lock);
            auto it = r.handlers.find(step.handler);
            if (it != r.handlers.end())
            {
                proc = it->second.proc;
                userData = it->second.userData;
            }
        }
        if (proc == nullptr)
        {
            ++call.index; // removed while the event was under way
            continue;
        }
        const OSStatus status = proc(&call, event, userData);
        if (status != eventNotHandledErr)
            return status;
        ++call.index;
    }
    return eventNotHandledErr;
}

} // namespace

extern "C"
{

    EventTargetRef GetWindowEventTarget(WindowRef window)
    {
        // A window or control reference serves as its own target; SendEventToEventTarget tells the
        // kinds apart by looking up the id.
        return reinterpret_cast<EventTargetRef>(window);
    }

    EventTargetRef GetControlEventTarget(ControlRef control)
    {
        return reinterpret_cast<EventTargetRef>(control);
    }

    EventTargetRef GetApplicationEventTarget(void)
    {
        return refOf<OpaqueEventTargetRef>(kApplicationTarget);
    }

    EventTargetRef GetEventDispatcherTarget(void)
    {
        // This target owns no chain: SendEventToEventTarget replaces it with a window or the
        // application for each event.
        return refOf<OpaqueEventTargetRef>(kDispatcherTarget);
    }

    OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                                 const EventTypeSpec* list, void* userData, EventHandlerRef* outRef)
    {
        if (handler == nullptr || (numTypes > 0 && list == nullptr))
            return paramErr;
        return locked(
            [&](Registry& r) -> OSStatus
            {
                const Id t = idOf(target);
                if (!isTarget(r, t))
                    return paramErr;
                const Id id = r.next++;
                Handler h;
                h.target = t;
                h.proc = handler;
                h.userData = userData;
                h.types.assign(list, list + numTypes);
                r.handlers[id] = std::move(h);
                if (outRef)
                    *outRef = refOf<OpaqueEventHandlerRef>(id);
                return noErr;
            });
    }

    OSStatus AddEventTypesToHandler(EventHandlerRef handlerRef, UInt32 numTypes,
                                    const EventTypeSpec* list)
    {
        if (numTypes > 0 && list == nullptr)
            return paramErr;
        return locked(
            [&](Registry& r) -> OSStatus
            {
                auto it = r.handlers.find(idOf(handlerRef));
                if (it == r.handlers.end())
                    return paramErr;
                // Types are added to those already there, without a check for duplicates.
                it->second.types.insert(it->second.types.end(), list, list + numTypes);
                return noErr;
            });
    }

    OSStatus RemoveEventHandler(EventHandlerRef handlerRef)
    {
        return locked([&](Registry& r) -> OSStatus
                      { return r.handlers.erase(idOf(handlerRef)) ? noErr : paramErr; });
    }

    OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
    {
        if (event == nullptr)
            return paramErr;
        Registry& r = registry();
        Id t = idOf(target);
        std::vector<Step> steps;
        {
            std::lock_guard<std::recursive_mutex> guard(r.lock);
            if (event->eventClass == kEventClassMouse)
            {
                HIPoint g{0, 0};
                // Remembers the pointer position for later mouse events that carry no location,
                // which routeToControl then places with it.
                if (readHIPoint(event, kEventParamMouseLocation, g))
                {
                    r.mouseX = g.x;
                    r.mouseY = g.y;
                }
            }
            if (t == kDispatcherTarget)
            {
                WindowRef w = nullptr;
                if (GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr,
                                      sizeof(w), nullptr, &w) != noErr)
                    GetEventParameter(event, kEventParamWindowRef, typeWindowRef, nullptr,
                                      sizeof(w), nullptr, &w);
                // The window comes from the direct object or else from the window parameter. An
                // event that names no known window goes to the application.
                t = r.windows.count(idOf(w)) ? idOf(w) : kApplicationTarget;
            }
            if (!isTarget(r, t))
                return paramErr;
            steps = chainFor(r, t, event->eventClass, event->kind, true);
        }
        // Holds the event for the whole run, so a handler that drops the sender's reference does
        // not free it between two steps.
        RetainEvent(event);
        OpaqueEventHandlerCallRef call;
        call.steps = std::move(steps);
        const OSStatus status = runChain(call, event);
        ReleaseEvent(event);
        return status;
    }

    OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event)
    {
        if (callRef == nullptr || event == nullptr)
            return paramErr;
        // Works on a copy, so the caller's own index stays on its step. A handler at index 1 runs
        // the steps from 2 on and gets their result back to act upon.
        OpaqueEventHandlerCallRef next = *callRef;
        ++next.index;
        return runChain(next, event);
    }

} // extern "C"
