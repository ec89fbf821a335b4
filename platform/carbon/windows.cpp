// Offscreen Carbon windows: the registry of windows and controls and their lifetimes, the window
// calls, the mouse state and the stand-in's own extensions.
#include "windowRegistry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace carbon
{

// Holds windows as offscreen cairo image surfaces in one registry, together with the tree of
// controls inside each. CreateNewWindow makes the surface and a root control, SetWindowBounds
// replaces the surface when the size changes, and DisposeWindow takes down controls, surface and
// handlers before the window entry itself. The window and mouse calls reach the registry through
// locked or a helper built on it, so its recursive lock is held while their bodies run. Mouse
// position, buttons and modifiers come from no device: PlatformSetMouseState stores them and the
// query calls hand them back.
Registry& registry()
{
    // Never deleted, so calls made during static destruction at exit still reach a live registry
    // and lock.
    static Registry* r = new Registry;
    return *r;
}

bool isTarget(Registry& r, Id t)
{
    // Windows and controls draw their ids from one counter that starts above the target constants,
    // so a number can match only one of these tests. kDispatcherTarget matches none of them.
    return t == kApplicationTarget || r.windows.count(t) || r.controls.count(t);
}

void removeHandlersOf(Registry& r, Id target)
{
    // erase returns the following entry, so the loop steps forward itself only when nothing was
    // removed.
    for (auto it = r.handlers.begin(); it != r.handlers.end();)
        if (it->second.target == target)
            it = r.handlers.erase(it);
        else
            ++it;
}

// Works depth first: embedded controls go before the one that holds them. The caller must hold the
// registry lock, and an unknown id is ignored.
void disposeControlLocked(Registry& r, Id id)
{
    Control* c = findControl(r, id);
    if (c == nullptr)
        return;
    // A copy, because each recursive call removes its child from this control's own list, which
    // would upset a loop over the original.
    const std::vector<Id> children = c->children;
    for (Id child : children)
        disposeControlLocked(r, child);
    // Erasing other map entries leaves c valid, so the second lookup matters only if id itself
    // went away during the recursion.
    c = findControl(r, id);
    if (c == nullptr)
        return;
    // A root control has parent 0, which matches no control, so there is no list to leave.
    if (Control* parent = findControl(r, c->parent))
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), id),
                               parent->children.end());
    // The window refers to controls by bare id, so any reference to this one is zeroed before the
    // entry goes.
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
    // Ends the life of *c, so it has to come after the last use of its parent and window.
    r.controls.erase(id);
}

// Stores the control and links it to its parent. With parent 0 nothing is linked, and the caller
// must keep the returned id, as CreateNewWindow does in Window::root.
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

} // namespace carbon

using namespace carbon;

namespace
{

// The caller owns the surface and must destroy it. A new ARGB32 surface starts out transparent, so
// it is painted to become opaque white; cairo_destroy ends only the drawing context.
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
    // The short coordinates are subtracted as int, so left -20000 and right 20000 give 40000,
    // which is refused, rather than a wrapped value.
    const int w = r->right - r->left, h = r->bottom - r->top;
    return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

} // namespace

extern "C"
{

    // ---- Windows --------------------------------------------------------------------------------

    OSStatus CreateNewWindow(WindowClass, WindowAttributes, const Rect* contentBounds,
                             WindowRef* outWindow)
    {
        if (outWindow == nullptr)
            return paramErr;
        *outWindow = nullptr;
        // outWindow is already null here, so a caller that overlooks the error is not left with a
        // stale handle.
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
                // The map's copy takes over the surface pointer. Window has no destructor, so the
                // end of the local w does not free the surface.
                r.windows[id] = w;
                // Rect lists top, left, bottom, right, so the height comes before the width:
                // content 300 wide and 200 high gives {0, 0, 200, 300}. The root starts at the
                // window's own corner, not at its global position.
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
                       // Runs while the window entry still exists, because disposing of the
                       // controls clears the window's references to them. The id is passed by
                       // value, as w.root is itself zeroed on the way.
                       disposeControlLocked(r, w.root);
                       cairo_surface_destroy(w.surface);
                       removeHandlersOf(r, idOf(window));
                       // Destroys w, so the surface had to be released first; its only pointer in
                       // the registry goes with the entry.
                       r.windows.erase(idOf(window));
                   });
    }

    void ShowWindow(WindowRef window)
    {
        withWindow(window, [](Registry&, Window& w) { w.visible = true; });
    }

    void HideWindow(WindowRef window)
    {
        // Only the flag changes; the surface and the controls survive hiding.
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

    // The region code is ignored: whichever region is asked for, the answer is the rectangle given
    // at creation or set last.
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
                              // Read before w.bounds is overwritten, to tell a resize from a plain
                              // move, which keeps the surface.
                              const int oldW = w.bounds.right - w.bounds.left,
                                        oldH = w.bounds.bottom - w.bounds.top;
                              const int newW = globalBounds->right - globalBounds->left;
                              const int newH = globalBounds->bottom - globalBounds->top;
                              w.bounds = *globalBounds;
                              if (newW != oldW || newH != oldH)
                              {
                                  // An image surface has a fixed size, so a resize paints the old
                                  // picture at the top left of a new white one. Shrinking crops
                                  // it; growing from 100 to 150 wide leaves a white strip of 50 at
                                  // the right.
                                  cairo_surface_t* s = whiteSurface(newW, newH);
                                  cairo_t* cr = cairo_create(s);
                                  cairo_set_source_surface(cr, w.surface, 0, 0);
                                  cairo_paint(cr);
                                  cairo_destroy(cr);
                                  cairo_surface_destroy(w.surface);
                                  w.surface = s;
                                  // Only the root follows the new size; controls embedded in it
                                  // keep their bounds.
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

    // Keeps the top left corner and leaves the size check to SetWindowBounds, so a zero or
    // negative width or height changes nothing.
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
                // Cleared first, so a null title, or one that cannot be converted, leaves the
                // window with an empty title.
                w.title.clear();
                if (title != nullptr)
                {
                    const CFIndex length = CFStringGetLength(title);
                    const CFIndex size =
                        CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
                    // The size includes one byte for the terminating zero. If the maximum comes
                    // back as kCFNotFound, which is -1, size is 0 and the buffer falls back to a
                    // single byte.
                    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
                    if (CFStringGetCString(title, buffer.data(),
                                           static_cast<CFIndex>(buffer.size()),
                                           kCFStringEncodingUTF8))
                        w.title = buffer.data();
                }
                return noErr;
            });
    }

    // The caller owns the returned string and must release it, by the Core Foundation rule for
    // Copy functions.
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

    // ---- Mouse ----------------------------------------------------------------------------------

    OSStatus HIGetMousePosition(HICoordinateSpace space, void* inObject, HIPoint* outPoint)
    {
        if (outPoint == nullptr)
            return paramErr;
        return locked(
            [&](Registry& r) -> OSStatus
            {
                // Begins as the global position; the space then decides what inObject is and which
                // origin is subtracted. On an error *outPoint is left unwritten.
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
                    // Control bounds are relative to the window, not to the parent control, so two
                    // origins are enough. With the mouse at (150, 90), a window at left 100, top
                    // 50 and a control at left 20, top 10, the result is (30, 30).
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
                // Rounds down rather than toward zero, so -0.5 becomes -1 and does not share pixel
                // 0 with 0.5.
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
        // Hands out the window's own pointer without adding a cairo reference. A size change or
        // DisposeWindow drops the window's reference, so callers must fetch the surface again
        // after a resize.
        return withWindow(window, static_cast<cairo_surface_t*>(nullptr),
                          [](Registry&, Window& w) { return w.surface; });
    }

    void PlatformSetMouseState(double x, double y, UInt32 buttons, UInt32 modifiers)
    {
        locked(
            [&](Registry& r)
            {
                // A NaN or infinite coordinate keeps the whole previous position, while buttons
                // and modifiers are still updated.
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
        // Zero is also the answer for an unknown control.
        return withControl(control, UInt32(0),
                           [](Registry&, Control& c) { return c.needsDisplay; });
    }

} // extern "C"
