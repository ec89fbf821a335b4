// Offscreen Carbon windows and controls, the event manager and the mouse state.
#include <Carbon/Carbon.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Handles are numbers that are never reused, handed out as opaque pointers.
using Id = uintptr_t;
constexpr Id kApplicationTarget = 1;
constexpr Id kDispatcherTarget = 2;

struct Control
{
    Id window = 0;
    Id parent = 0;
    std::vector<Id> children; // first embedded first; the last one is on top
    Rect bounds{};
    bool visible = true;
    SRefCon reference = 0;
    UInt32 needsDisplay = 0;
};

struct Window
{
    Rect bounds{};
    cairo_surface_t* surface = nullptr;
    Id root = 0;
    bool visible = false;
    std::string title;
    Id focus = 0;
    // The control that took the current mouse press: it gets the drags and the release.
    Id mouseControl = 0;
};

struct Handler
{
    Id target = 0;
    EventHandlerUPP proc = nullptr;
    void* userData = nullptr;
    std::vector<EventTypeSpec> types;

    bool wants(UInt32 eventClass, UInt32 kind) const
    {
        for (const auto& t : types)
            if (t.eventClass == eventClass && t.eventKind == kind)
                return true;
        return false;
    }
};

struct Registry
{
    std::recursive_mutex lock;
    Id next = 16;
    std::map<Id, Window> windows;
    std::map<Id, Control> controls;
    // Handlers in installation order.
    std::map<Id, Handler> handlers;
    double mouseX = 0;
    double mouseY = 0;
    UInt32 buttons = 0;
    UInt32 modifiers = 0;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

template <typename T> Id idOf(T* ref)
{
    return reinterpret_cast<Id>(ref);
}

template <typename T> T* refOf(Id id)
{
    return reinterpret_cast<T*>(id);
}

Window* findWindow(Registry& r, WindowRef w)
{
    auto it = r.windows.find(idOf(w));
    return it == r.windows.end() ? nullptr : &it->second;
}

Control* findControl(Registry& r, Id c)
{
    auto it = r.controls.find(c);
    return it == r.controls.end() ? nullptr : &it->second;
}

Control* findControl(Registry& r, ControlRef c)
{
    return findControl(r, idOf(c));
}

// Runs body(registry) under the registry lock and returns what it returns.
template <typename Body> decltype(auto) locked(Body&& body)
{
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    return body(r);
}

// Runs body(registry, object) under the registry lock when the window (control) exists and
// returns its result; returns `missing` for an unknown one.
template <typename Result, typename Body>
Result withWindow(WindowRef window, Result missing, Body&& body)
{
    return locked(
        [&](Registry& r) -> Result
        {
            Window* w = findWindow(r, window);
            return w != nullptr ? body(r, *w) : missing;
        });
}

template <typename Result, typename Body>
Result withControl(ControlRef control, Result missing, Body&& body)
{
    return locked(
        [&](Registry& r) -> Result
        {
            Control* c = findControl(r, control);
            return c != nullptr ? body(r, *c) : missing;
        });
}

// The same for calls with no result: an unknown window (control) is passed over.
template <typename Body> void withWindow(WindowRef window, Body&& body)
{
    locked(
        [&](Registry& r)
        {
            if (Window* w = findWindow(r, window))
                body(r, *w);
        });
}

template <typename Body> void withControl(ControlRef control, Body&& body)
{
    locked(
        [&](Registry& r)
        {
            if (Control* c = findControl(r, control))
                body(r, *c);
        });
}

// The calls that return a status: errInvalidWindowRef for an unknown window,
// controlHandleInvalidErr for an unknown control.
template <typename Body> OSStatus windowCall(WindowRef window, Body&& body)
{
    return withWindow(window, OSStatus(errInvalidWindowRef), body);
}

template <typename Body> OSStatus controlCall(ControlRef control, Body&& body)
{
    return withControl(control, OSStatus(controlHandleInvalidErr), body);
}

// Hands out the embedding control id (root or container) through *out: paramErr without out,
// errControlIsNotEmbedder when there is none.
OSStatus handOutEmbedder(ControlRef* out, Id id)
{
    if (out == nullptr)
        return paramErr;
    *out = refOf<OpaqueControlRef>(id);
    return id ? OSStatus(noErr) : OSStatus(errControlIsNotEmbedder);
}

// True for the targets handlers can be installed on and events sent to.
bool isTarget(Registry& r, Id t)
{
    return t == kApplicationTarget || r.windows.count(t) || r.controls.count(t);
}

cairo_surface_t* whiteSurface(int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

// Window bounds: a surface of at least one and at most 16384 pixels a side.
bool validBounds(const Rect* r)
{
    if (r == nullptr)
        return false;
    const int w = r->right - r->left, h = r->bottom - r->top;
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// Control bounds: may be empty, never inside out.
bool orderedBounds(const Rect& r)
{
    return r.right >= r.left && r.bottom >= r.top;
}

void removeHandlersOf(Registry& r, Id target)
{
    for (auto it = r.handlers.begin(); it != r.handlers.end();)
        if (it->second.target == target)
            it = r.handlers.erase(it);
        else
            ++it;
}

void disposeControlLocked(Registry& r, Id id)
{
    Control* c = findControl(r, id);
    if (c == nullptr)
        return;
    const std::vector<Id> children = c->children;
    for (Id child : children)
        disposeControlLocked(r, child);
    c = findControl(r, id);
    if (c == nullptr)
        return;
    if (Control* parent = findControl(r, c->parent))
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), id),
                               parent->children.end());
    auto w = r.windows.find(c->window);
    if (w != r.windows.end())
    {
        if (w->second.focus == id)
            w->second.focus = 0;
        if (w->second.mouseControl == id)
            w->second.mouseControl = 0;
        if (w->second.root == id)
            w->second.root = 0;
    }
    removeHandlersOf(r, id);
    r.controls.erase(id);
}

Id createControlLocked(Registry& r, Id window, Id parent, const Rect& bounds)
{
    const Id id = r.next++;
    Control c;
    c.window = window;
    c.parent = parent;
    c.bounds = bounds;
    r.controls[id] = c;
    if (Control* p = findControl(r, parent))
        p->children.push_back(id);
    return id;
}

void offsetControlTree(Registry& r, Id id, int dh, int dv)
{
    Control* c = findControl(r, id);
    if (c == nullptr)
        return;
    c->bounds.left = static_cast<short>(c->bounds.left + dh);
    c->bounds.right = static_cast<short>(c->bounds.right + dh);
    c->bounds.top = static_cast<short>(c->bounds.top + dv);
    c->bounds.bottom = static_cast<short>(c->bounds.bottom + dv);
    const std::vector<Id> children = c->children;
    for (Id child : children)
        offsetControlTree(r, child, dh, dv);
}

bool containsPoint(const Rect& b, double x, double y)
{
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

// The deepest visible control at (x, y) in window coordinates, topmost children first.
Id controlAt(Registry& r, Id id, double x, double y)
{
    Control* c = findControl(r, id);
    if (c == nullptr || !c->visible || !containsPoint(c->bounds, x, y))
        return 0;
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it)
        if (Id hit = controlAt(r, *it, x, y))
            return hit;
    return id;
}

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

} // namespace

// ---- Events ---------------------------------------------------------------------------------

struct OpaqueEventRef
{
    std::atomic<int> references{1};
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventTime time = 0;
    struct Param
    {
        EventParamType type;
        std::vector<unsigned char> bytes;
    };
    std::mutex lock;
    std::map<EventParamName, Param> params;
    bool queued = false;
};

namespace
{

// One step of a handler chain: a handler, or the window's routing of mouse and keyboard
// events to its controls.
struct Step
{
    Id handler = 0;
    Id routeWindow = 0;
};

} // namespace

struct OpaqueEventHandlerCallRef
{
    std::vector<Step> steps;
    size_t index = 0;
};

namespace
{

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
        addHandlersOf(r, kApplicationTarget, cls, kind, steps);
        return steps;
    }
    if (r.controls.count(target))
    {
        Id c = target;
        while (Control* control = findControl(r, c))
        {
            addHandlersOf(r, c, cls, kind, steps);
            window = control->window;
            c = control->parent;
        }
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
        if (target == window && (cls == kEventClassMouse || cls == kEventClassKeyboard))
            steps.push_back(Step{0, window});
    }
    addHandlersOf(r, kApplicationTarget, cls, kind, steps);
    return steps;
}

OSStatus runChain(OpaqueEventHandlerCallRef& call, EventRef event);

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
                HIPoint g{r.mouseX, r.mouseY};
                readHIPoint(event, kEventParamMouseLocation, g);
                p.x = g.x - w->second.bounds.left;
                p.y = g.y - w->second.bounds.top;
            }
            const bool tracking = kind == kEventMouseDragged || kind == kEventMouseUp;
            if (tracking && r.controls.count(w->second.mouseControl))
                control = w->second.mouseControl;
            else
                control = controlAt(r, w->second.root, p.x, p.y);
            if (kind == kEventMouseUp)
                w->second.mouseControl = 0;
        }
        else
        {
            control = w->second.focus;
            if (!r.controls.count(control))
                control = controlWithHandler(r, w->second.root, cls, kind);
        }
        if (control == 0)
            return eventNotHandledErr;
        steps = chainFor(r, control, cls, kind, false);
    }
    OpaqueEventHandlerCallRef call;
    call.steps = std::move(steps);
    const OSStatus status = runChain(call, event);
    if (status == noErr && event->eventClass == kEventClassMouse && event->kind == kEventMouseDown)
    {
        std::lock_guard<std::recursive_mutex> guard(r.lock);
        auto w = r.windows.find(window);
        if (w != r.windows.end())
            w->second.mouseControl = control;
    }
    return status;
}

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

struct Queue
{
    std::mutex lock;
    std::deque<EventRef> events;
};

Queue& mainQueue()
{
    static Queue* q = new Queue;
    return *q;
}

} // namespace

struct OpaqueEventQueueRef
{
};

extern "C"
{

    OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 kind, EventTime when,
                         EventAttributes, EventRef* outEvent)
    {
        if (outEvent == nullptr)
            return paramErr;
        auto* e = new OpaqueEventRef;
        e->eventClass = eventClass;
        e->kind = kind;
        e->time = when != 0 ? when : GetCurrentEventTime();
        *outEvent = e;
        return noErr;
    }

    EventRef RetainEvent(EventRef event)
    {
        if (event != nullptr)
            event->references.fetch_add(1);
        return event;
    }

    void ReleaseEvent(EventRef event)
    {
        if (event != nullptr && event->references.fetch_sub(1) == 1)
            delete event;
    }

    UInt32 GetEventClass(EventRef event)
    {
        return event ? event->eventClass : 0;
    }

    UInt32 GetEventKind(EventRef event)
    {
        return event ? event->kind : 0;
    }

    EventTime GetEventTime(EventRef event)
    {
        return event ? event->time : 0;
    }

    OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type,
                               UInt32 size, const void* data)
    {
        if (event == nullptr || (data == nullptr && size > 0) || size > 1024)
            return paramErr;
        std::lock_guard<std::mutex> guard(event->lock);
        auto& p = event->params[name];
        p.type = type;
        const auto* bytes = static_cast<const unsigned char*>(data);
        p.bytes.assign(bytes, bytes + size);
        return noErr;
    }

    OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                               EventParamType* outActualType, UInt32 bufferSize,
                               UInt32* outActualSize, void* outData)
    {
        if (event == nullptr)
            return paramErr;
        std::lock_guard<std::mutex> guard(event->lock);
        auto it = event->params.find(name);
        if (it == event->params.end())
            return eventParameterNotFoundErr;
        if (desiredType != it->second.type)
            return paramErr;
        const UInt32 size = static_cast<UInt32>(it->second.bytes.size());
        if (outActualType)
            *outActualType = it->second.type;
        if (outActualSize)
            *outActualSize = size;
        if (outData != nullptr && bufferSize > 0)
            std::memcpy(outData, it->second.bytes.data(), std::min(size, bufferSize));
        return noErr;
    }

    EventTargetRef GetWindowEventTarget(WindowRef window)
    {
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
                t = r.windows.count(idOf(w)) ? idOf(w) : kApplicationTarget;
            }
            if (!isTarget(r, t))
                return paramErr;
            steps = chainFor(r, t, event->eventClass, event->kind, true);
        }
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
        OpaqueEventHandlerCallRef next = *callRef;
        ++next.index;
        return runChain(next, event);
    }

    EventQueueRef GetMainEventQueue(void)
    {
        static OpaqueEventQueueRef queue;
        return &queue;
    }

    EventQueueRef GetCurrentEventQueue(void)
    {
        return GetMainEventQueue();
    }

    OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority)
    {
        if (queue != GetMainEventQueue() || event == nullptr)
            return paramErr;
        Queue& q = mainQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        if (std::find(q.events.begin(), q.events.end(), event) != q.events.end())
            return eventAlreadyPostedErr;
        q.events.push_back(RetainEvent(event));
        return noErr;
    }

    EventRef AcquireFirstMatchingEventInQueue(EventQueueRef queue, UInt32 numTypes,
                                              const EventTypeSpec* list, UInt32)
    {
        if (queue != GetMainEventQueue())
            return nullptr;
        Queue& q = mainQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        for (EventRef e : q.events)
        {
            if (numTypes == 0 || list == nullptr)
                return RetainEvent(e);
            for (UInt32 i = 0; i < numTypes; ++i)
                if (list[i].eventClass == e->eventClass && list[i].eventKind == e->kind)
                    return RetainEvent(e);
        }
        return nullptr;
    }

    OSStatus RemoveEventFromQueue(EventQueueRef queue, EventRef event)
    {
        if (queue != GetMainEventQueue())
            return paramErr;
        Queue& q = mainQueue();
        EventRef found = nullptr;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            auto it = std::find(q.events.begin(), q.events.end(), event);
            if (it == q.events.end())
                return paramErr;
            found = *it;
            q.events.erase(it);
        }
        ReleaseEvent(found);
        return noErr;
    }

    UInt32 GetNumEventsInQueue(EventQueueRef queue)
    {
        if (queue != GetMainEventQueue())
            return 0;
        Queue& q = mainQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        return static_cast<UInt32>(q.events.size());
    }

    OSStatus FlushEventQueue(EventQueueRef queue)
    {
        if (queue != GetMainEventQueue())
            return paramErr;
        Queue& q = mainQueue();
        std::deque<EventRef> events;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            events.swap(q.events);
        }
        for (EventRef e : events)
            ReleaseEvent(e);
        return noErr;
    }

    // ---- Windows --------------------------------------------------------------------------------

    OSStatus CreateNewWindow(WindowClass, WindowAttributes, const Rect* contentBounds,
                             WindowRef* outWindow)
    {
        if (outWindow == nullptr)
            return paramErr;
        *outWindow = nullptr;
        if (!validBounds(contentBounds))
            return paramErr;
        return locked(
            [&](Registry& r) -> OSStatus
            {
                const Id id = r.next++;
                Window w;
                w.bounds = *contentBounds;
                w.surface = whiteSurface(contentBounds->right - contentBounds->left,
                                         contentBounds->bottom - contentBounds->top);
                r.windows[id] = w;
                const Rect rootBounds = {
                    0, 0, static_cast<short>(contentBounds->bottom - contentBounds->top),
                    static_cast<short>(contentBounds->right - contentBounds->left)};
                r.windows[id].root = createControlLocked(r, id, 0, rootBounds);
                *outWindow = refOf<OpaqueWindowPtr>(id);
                return noErr;
            });
    }

    void DisposeWindow(WindowRef window)
    {
        withWindow(window,
                   [&](Registry& r, Window& w)
                   {
                       disposeControlLocked(r, w.root);
                       cairo_surface_destroy(w.surface);
                       removeHandlersOf(r, idOf(window));
                       r.windows.erase(idOf(window));
                   });
    }

    void ShowWindow(WindowRef window)
    {
        withWindow(window, [](Registry&, Window& w) { w.visible = true; });
    }

    void HideWindow(WindowRef window)
    {
        withWindow(window, [](Registry&, Window& w) { w.visible = false; });
    }

    Boolean IsWindowVisible(WindowRef window)
    {
        return withWindow(window, Boolean(false),
                          [](Registry&, Window& w) { return Boolean(w.visible); });
    }

    Boolean IsValidWindowPtr(WindowRef window)
    {
        return withWindow(window, Boolean(false), [](Registry&, Window&) { return Boolean(true); });
    }

    OSStatus GetWindowBounds(WindowRef window, WindowRegionCode, Rect* globalBounds)
    {
        return windowCall(window,
                          [&](Registry&, Window& w) -> OSStatus
                          {
                              if (globalBounds == nullptr)
                                  return paramErr;
                              *globalBounds = w.bounds;
                              return noErr;
                          });
    }

    OSStatus SetWindowBounds(WindowRef window, WindowRegionCode, const Rect* globalBounds)
    {
        return windowCall(window,
                          [&](Registry& r, Window& w) -> OSStatus
                          {
                              if (!validBounds(globalBounds))
                                  return paramErr;
                              const int oldW = w.bounds.right - w.bounds.left,
                                        oldH = w.bounds.bottom - w.bounds.top;
                              const int newW = globalBounds->right - globalBounds->left;
                              const int newH = globalBounds->bottom - globalBounds->top;
                              w.bounds = *globalBounds;
                              if (newW != oldW || newH != oldH)
                              {
                                  cairo_surface_t* s = whiteSurface(newW, newH);
                                  cairo_t* cr = cairo_create(s);
                                  cairo_set_source_surface(cr, w.surface, 0, 0);
                                  cairo_paint(cr);
                                  cairo_destroy(cr);
                                  cairo_surface_destroy(w.surface);
                                  w.surface = s;
                                  if (Control* root = findControl(r, w.root))
                                  {
                                      root->bounds.right =
                                          static_cast<short>(root->bounds.left + newW);
                                      root->bounds.bottom =
                                          static_cast<short>(root->bounds.top + newH);
                                  }
                              }
                              return noErr;
                          });
    }

    void SizeWindow(WindowRef window, short width, short height, Boolean)
    {
        Rect b{};
        if (GetWindowBounds(window, kWindowContentRgn, &b) != noErr)
            return;
        b.right = static_cast<short>(b.left + width);
        b.bottom = static_cast<short>(b.top + height);
        SetWindowBounds(window, kWindowContentRgn, &b);
    }

    OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title)
    {
        return windowCall(
            window,
            [&](Registry&, Window& w) -> OSStatus
            {
                w.title.clear();
                if (title != nullptr)
                {
                    const CFIndex length = CFStringGetLength(title);
                    const CFIndex size =
                        CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
                    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
                    if (CFStringGetCString(title, buffer.data(),
                                           static_cast<CFIndex>(buffer.size()),
                                           kCFStringEncodingUTF8))
                        w.title = buffer.data();
                }
                return noErr;
            });
    }

    OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle)
    {
        return windowCall(window,
                          [&](Registry&, Window& w) -> OSStatus
                          {
                              if (outTitle == nullptr)
                                  return paramErr;
                              *outTitle = CFStringCreateWithCString(nullptr, w.title.c_str(),
                                                                    kCFStringEncodingUTF8);
                              return noErr;
                          });
    }

    // ---- Controls -------------------------------------------------------------------------------

    OSStatus GetRootControl(WindowRef window, ControlRef* outControl)
    {
        return windowCall(window, [&](Registry&, Window& w)
                          { return handOutEmbedder(outControl, w.root); });
    }

    OSStatus CreateRootControl(WindowRef window, ControlRef* outControl)
    {
        return GetRootControl(window, outControl);
    }

    HIViewRef HIViewGetRoot(WindowRef window)
    {
        ControlRef root = nullptr;
        GetRootControl(window, &root);
        return root;
    }

    OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32,
                                   ControlRef* outControl)
    {
        if (outControl == nullptr || bounds == nullptr)
            return paramErr;
        *outControl = nullptr;
        return windowCall(window,
                          [&](Registry& r, Window& w) -> OSStatus
                          {
                              if (!orderedBounds(*bounds))
                                  return paramErr;
                              *outControl = refOf<OpaqueControlRef>(
                                  createControlLocked(r, idOf(window), w.root, *bounds));
                              return noErr;
                          });
    }

    OSStatus EmbedControl(ControlRef control, ControlRef container)
    {
        return locked(
            [&](Registry& r) -> OSStatus
            {
                Control* c = findControl(r, control);
                Control* k = findControl(r, container);
                if (c == nullptr || k == nullptr)
                    return controlHandleInvalidErr;
                if (c->window != k->window)
                    return paramErr;
                // The container may not lie inside the control (or be the control).
                for (Id p = idOf(container); p != 0;)
                {
                    if (p == idOf(control))
                        return paramErr;
                    Control* pc = findControl(r, p);
                    p = pc ? pc->parent : 0;
                }
                // The control keeps its place relative to its container: it moves with the change
                // of container, and everything inside it with it.
                int dh = k->bounds.left, dv = k->bounds.top;
                if (Control* old = findControl(r, c->parent))
                {
                    dh -= old->bounds.left;
                    dv -= old->bounds.top;
                    old->children.erase(
                        std::remove(old->children.begin(), old->children.end(), idOf(control)),
                        old->children.end());
                }
                c->parent = idOf(container);
                k->children.push_back(idOf(control));
                offsetControlTree(r, idOf(control), dh, dv);
                return noErr;
            });
    }

    OSStatus GetSuperControl(ControlRef control, ControlRef* outParent)
    {
        return controlCall(control, [&](Registry&, Control& c)
                           { return handOutEmbedder(outParent, c.parent); });
    }

    OSStatus CountSubControls(ControlRef control, UInt16* outNumChildren)
    {
        return controlCall(control,
                           [&](Registry&, Control& c) -> OSStatus
                           {
                               if (outNumChildren == nullptr)
                                   return paramErr;
                               *outNumChildren = static_cast<UInt16>(c.children.size());
                               return noErr;
                           });
    }

    OSStatus GetIndexedSubControl(ControlRef control, UInt16 index, ControlRef* outSubControl)
    {
        return controlCall(control,
                           [&](Registry&, Control& c) -> OSStatus
                           {
                               if (outSubControl == nullptr || index < 1 ||
                                   index > c.children.size())
                                   return paramErr;
                               *outSubControl = refOf<OpaqueControlRef>(c.children[index - 1u]);
                               return noErr;
                           });
    }

    void DisposeControl(ControlRef control)
    {
        withControl(control,
                    [&](Registry& r, Control& c)
                    {
                        if (c.parent != 0) // the root goes with its window
                            disposeControlLocked(r, idOf(control));
                    });
    }

    Boolean IsValidControlHandle(ControlRef control)
    {
        return withControl(control, Boolean(false),
                           [](Registry&, Control&) { return Boolean(true); });
    }

    WindowRef GetControlOwner(ControlRef control)
    {
        return withControl(control, WindowRef(nullptr),
                           [](Registry&, Control& c) { return refOf<OpaqueWindowPtr>(c.window); });
    }

    Rect* GetControlBounds(ControlRef control, Rect* outBounds)
    {
        if (outBounds == nullptr)
            return nullptr;
        *outBounds =
            withControl(control, Rect{0, 0, 0, 0}, [](Registry&, Control& c) { return c.bounds; });
        return outBounds;
    }

    void SetControlBounds(ControlRef control, const Rect* bounds)
    {
        if (bounds == nullptr || !orderedBounds(*bounds))
            return;
        withControl(control,
                    [&](Registry& r, Control& c)
                    {
                        const int dh = bounds->left - c.bounds.left,
                                  dv = bounds->top - c.bounds.top;
                        for (Id child : c.children)
                            offsetControlTree(r, child, dh, dv);
                        c.bounds = *bounds;
                    });
    }

    void MoveControl(ControlRef control, SInt16 h, SInt16 v)
    {
        withControl(control, [&](Registry& r, Control& c)
                    { offsetControlTree(r, idOf(control), h - c.bounds.left, v - c.bounds.top); });
    }

    void SizeControl(ControlRef control, SInt16 width, SInt16 height)
    {
        if (width < 0 || height < 0)
            return;
        withControl(control,
                    [&](Registry&, Control& c)
                    {
                        c.bounds.right = static_cast<short>(c.bounds.left + width);
                        c.bounds.bottom = static_cast<short>(c.bounds.top + height);
                    });
    }

    void ShowControl(ControlRef control)
    {
        withControl(control, [](Registry&, Control& c) { c.visible = true; });
    }

    void HideControl(ControlRef control)
    {
        withControl(control, [](Registry&, Control& c) { c.visible = false; });
    }

    Boolean IsControlVisible(ControlRef control)
    {
        return withControl(control, Boolean(false),
                           [](Registry&, Control& c) { return Boolean(c.visible); });
    }

    void SetControlReference(ControlRef control, SRefCon data)
    {
        withControl(control, [&](Registry&, Control& c) { c.reference = data; });
    }

    SRefCon GetControlReference(ControlRef control)
    {
        return withControl(control, SRefCon(0), [](Registry&, Control& c) { return c.reference; });
    }

    OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay)
    {
        return controlCall(view,
                           [&](Registry&, Control& c) -> OSStatus
                           {
                               if (needsDisplay)
                                   ++c.needsDisplay;
                               return noErr;
                           });
    }

    OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, SInt16)
    {
        return windowCall(window,
                          [&](Registry& r, Window& w) -> OSStatus
                          {
                              Control* c = findControl(r, control);
                              if (control != nullptr && (c == nullptr || c->window != idOf(window)))
                                  return controlHandleInvalidErr;
                              w.focus = idOf(control);
                              return noErr;
                          });
    }

    OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl)
    {
        return windowCall(window,
                          [&](Registry&, Window& w) -> OSStatus
                          {
                              if (outControl == nullptr)
                                  return paramErr;
                              *outControl = refOf<OpaqueControlRef>(w.focus);
                              return noErr;
                          });
    }

    // ---- Mouse ----------------------------------------------------------------------------------

    OSStatus HIGetMousePosition(HICoordinateSpace space, void* inObject, HIPoint* outPoint)
    {
        if (outPoint == nullptr)
            return paramErr;
        return locked(
            [&](Registry& r) -> OSStatus
            {
                HIPoint p{r.mouseX, r.mouseY};
                if (space == kHICoordSpaceWindow)
                {
                    Window* w = findWindow(r, static_cast<WindowRef>(inObject));
                    if (w == nullptr)
                        return errInvalidWindowRef;
                    p.x -= w->bounds.left;
                    p.y -= w->bounds.top;
                }
                else if (space == kHICoordSpaceView)
                {
                    Control* c = findControl(r, static_cast<ControlRef>(inObject));
                    if (c == nullptr)
                        return controlHandleInvalidErr;
                    auto w = r.windows.find(c->window);
                    if (w == r.windows.end())
                        return errInvalidWindowRef;
                    p.x -= w->second.bounds.left + c->bounds.left;
                    p.y -= w->second.bounds.top + c->bounds.top;
                }
                else if (space != kHICoordSpace72DPIGlobal && space != kHICoordSpaceScreenPixel)
                {
                    return paramErr;
                }
                *outPoint = p;
                return noErr;
            });
    }

    void GetGlobalMouse(Point* globalMouse)
    {
        if (globalMouse == nullptr)
            return;
        locked(
            [&](Registry& r)
            {
                globalMouse->h = static_cast<short>(std::floor(r.mouseX));
                globalMouse->v = static_cast<short>(std::floor(r.mouseY));
            });
    }

    UInt32 GetCurrentEventButtonState(void)
    {
        return locked([](Registry& r) { return r.buttons; });
    }

    UInt32 GetCurrentEventKeyModifiers(void)
    {
        return locked([](Registry& r) { return r.modifiers; });
    }

    // ---- Extensions -----------------------------------------------------------------------------

    cairo_surface_t* PlatformWindowSurface(WindowRef window)
    {
        return withWindow(window, static_cast<cairo_surface_t*>(nullptr),
                          [](Registry&, Window& w) { return w.surface; });
    }

    void PlatformSetMouseState(double x, double y, UInt32 buttons, UInt32 modifiers)
    {
        locked(
            [&](Registry& r)
            {
                if (std::isfinite(x) && std::isfinite(y))
                {
                    r.mouseX = x;
                    r.mouseY = y;
                }
                r.buttons = buttons;
                r.modifiers = modifiers;
            });
    }

    UInt32 PlatformWindowCount(void)
    {
        return locked([](Registry& r) { return static_cast<UInt32>(r.windows.size()); });
    }

    UInt32 PlatformControlNeedsDisplayCount(ControlRef control)
    {
        return withControl(control, UInt32(0),
                           [](Registry&, Control& c) { return c.needsDisplay; });
    }

} // extern "C"
