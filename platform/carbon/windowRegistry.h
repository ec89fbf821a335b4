// The window manager's state shared by the Carbon stand-in's files: windows, controls and
// event handlers by handle, the mouse state, and the lock that guards them all.
#pragma once

#include <Carbon/Carbon.h>

#include <cairo.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace carbon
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

// The one registry of the process; it lives until the process ends.
Registry& registry();

template <typename T> Id idOf(T* ref)
{
    return reinterpret_cast<Id>(ref);
}

template <typename T> T* refOf(Id id)
{
    return reinterpret_cast<T*>(id);
}

inline Window* findWindow(Registry& r, WindowRef w)
{
    auto it = r.windows.find(idOf(w));
    return it == r.windows.end() ? nullptr : &it->second;
}

inline Control* findControl(Registry& r, Id c)
{
    auto it = r.controls.find(c);
    return it == r.controls.end() ? nullptr : &it->second;
}

inline Control* findControl(Registry& r, ControlRef c)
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

// True for the targets handlers can be installed on and events sent to.
bool isTarget(Registry& r, Id t);

// A new control of the window with the given parent (0: none) and bounds; returns its id.
Id createControlLocked(Registry& r, Id window, Id parent, const Rect& bounds);
// Disposes of a control with everything embedded in it, its handlers and the window's references
// to it (focus, mouse press, root).
void disposeControlLocked(Registry& r, Id id);
// Removes every handler installed on the target.
void removeHandlersOf(Registry& r, Id target);

// Moves a control and everything embedded in it by (dh, dv).
void offsetControlTree(Registry& r, Id id, int dh, int dv);
// The deepest visible control at (x, y) in window coordinates, topmost children first; 0 when
// there is none.
Id controlAt(Registry& r, Id id, double x, double y);

} // namespace carbon
