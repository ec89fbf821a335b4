// Offscreen Carbon controls: the control tree of each window (embedding, bounds, visibility,
// keyboard focus) and the hit test that finds the control under a point.
#include "windowRegistry.h"

#include <algorithm>
#include <vector>

namespace carbon
{

// Control bounds are in window coordinates, not relative to the container, so moving a control
// means shifting everything inside it by the same distance.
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

namespace
{

bool containsPoint(const Rect& b, double x, double y)
{
    // The left and top edges belong to the rectangle, the right and bottom ones do not: with left
    // 10 and right 20, x = 10 is inside and x = 20 is outside. Neighbours sharing an edge never
    // both match, and an empty rectangle contains nothing.
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

} // namespace

// Finds the deepest visible control under the point, given in window coordinates. A hidden
// control, or one that misses the point, rules out its whole subtree, so a child sticking out of
// its container cannot be hit there.
Id controlAt(Registry& r, Id id, double x, double y)
{
    Control* c = findControl(r, id);
    if (c == nullptr || !c->visible || !containsPoint(c->bounds, x, y))
        return 0;
    // Later children lie on top, so the search runs from the end of the list and the first hit
    // wins.
    for (auto it = c->children.rbegin(); it != c->children.rend(); ++it)
        if (Id hit = controlAt(r, *it, x, y))
            return hit;
    return id;
}

} // namespace carbon

using namespace carbon;

namespace
{

// Hands out the embedding control id (root or container) through *out: paramErr without out,
// errControlIsNotEmbedder when there is none.
OSStatus handOutEmbedder(ControlRef* out, Id id)
{
    if (out == nullptr)
        return paramErr;
    *out = refOf<OpaqueControlRef>(id);
    // The reference is written in this case too, so the caller's variable never keeps an old value
    // next to the error.
    return id ? OSStatus(noErr) : OSStatus(errControlIsNotEmbedder);
}

// Control bounds: may be empty, never inside out.
bool orderedBounds(const Rect& r)
{
    // Equal edges are allowed: left 10 and right 10 give a control of zero width.
    return r.right >= r.left && r.bottom >= r.top;
}

} // namespace

extern "C"
{

    // ---- Controls -------------------------------------------------------------------------------

    OSStatus GetRootControl(WindowRef window, ControlRef* outControl)
    {
        return windowCall(window, [&](Registry&, Window& w)
                          { return handOutEmbedder(outControl, w.root); });
    }

    OSStatus CreateRootControl(WindowRef window, ControlRef* outControl)
    {
        // Creates nothing: it hands out the root the window already has, so repeated calls give
        // the same control.
        return GetRootControl(window, outControl);
    }

    HIViewRef HIViewGetRoot(WindowRef window)
    {
        // The status of the call is dropped, so null is the only sign of failure here.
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
                // Controls cannot move between windows.
                if (c->window != k->window)
                    return paramErr;
                // The container may not lie inside the control (or be the control).
                for (Id p = idOf(container); p != 0;)
                {
                    // Climbs from the container towards the root. Meeting the control on the way
                    // means it would end up inside itself, and such a cycle would send
                    // offsetControlTree and controlAt into endless recursion.
                    if (p == idOf(control))
                        return paramErr;
                    Control* pc = findControl(r, p);
                    p = pc ? pc->parent : 0;
                }
                // The control keeps its place relative to its container: it moves with the change
                // of container, and everything inside it with it.
                int dh = k->bounds.left, dv = k->bounds.top;
                // The shift is the new container's corner less the old one's. With the old
                // container's left at 10, the new one's at 50 and the control at 15, dh is 40 and
                // the control lands at 55, still 5 inside. Without an old container the bounds
                // count as relative to the new one.
                if (Control* old = findControl(r, c->parent))
                {
                    dh -= old->bounds.left;
                    dv -= old->bounds.top;
                    old->children.erase(
                        std::remove(old->children.begin(), old->children.end(), idOf(control)),
                        old->children.end());
                }
                c->parent = idOf(container);
                // Joining at the end puts the control on top of its new siblings. Embedding it
                // again in its present container moves it by nothing but brings it to the front.
                k->children.push_back(idOf(control));
                offsetControlTree(r, idOf(control), dh, dv);
                return noErr;
            });
    }

    OSStatus GetSuperControl(ControlRef control, ControlRef* outParent)
    {
        // The root has no parent, so it answers errControlIsNotEmbedder.
        return controlCall(control, [&](Registry&, Control& c)
                           { return handOutEmbedder(outParent, c.parent); });
    }

    OSStatus CountSubControls(ControlRef control, UInt16* outNumChildren)
    {
        // Counts direct children only, hidden ones included.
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
                               // Indexes start at 1, in stacking order from the bottom: with three
                               // children, 1 is the lowest, 3 is the topmost, and 0 or 4 gives
                               // paramErr.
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
        // The second argument of withControl is the answer for a reference that names no control,
        // here false.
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
        // The result is in window coordinates. An unknown control yields an empty rectangle at the
        // origin, which cannot be told from a real control with those bounds.
        if (outBounds == nullptr)
            return nullptr;
        *outBounds =
            withControl(control, Rect{0, 0, 0, 0}, [](Registry&, Control& c) { return c.bounds; });
        return outBounds;
    }

    void SetControlBounds(ControlRef control, const Rect* bounds)
    {
        // Bounds that are inside out are ignored without notice, since the call has no status to
        // return.
        if (bounds == nullptr || !orderedBounds(*bounds))
            return;
        withControl(control,
                    [&](Registry& r, Control& c)
                    {
                        // The contents follow the top left corner and are not resized. Going from
                        // corner (10, 10) to (30, 15) shifts each descendant by (20, 5), whatever
                        // the new size. The distance has to be taken before the old bounds are
                        // overwritten below.
                        const int dh = bounds->left - c.bounds.left,
                                  dv = bounds->top - c.bounds.top;
                        for (Id child : c.children)
                            offsetControlTree(r, child, dh, dv);
                        c.bounds = *bounds;
                    });
    }

    void MoveControl(ControlRef control, SInt16 h, SInt16 v)
    {
        // h and v are the new corner in window coordinates, not a distance: with left at 40, h =
        // 25 shifts the control and its contents by -15. The size stays the same.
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
                        // The top left corner stays put, so left 30 and width 100 give right 130.
                        // Children keep their bounds, even where they now reach outside.
                        c.bounds.right = static_cast<short>(c.bounds.left + width);
                        c.bounds.bottom = static_cast<short>(c.bounds.top + height);
                    });
    }

    void ShowControl(ControlRef control)
    {
        // Sets this control's own flag only. Inside a hidden container it still cannot be hit,
        // because controlAt stops at the container.
        withControl(control, [](Registry&, Control& c) { c.visible = true; });
    }

    void HideControl(ControlRef control)
    {
        // The children keep their own flags, so showing the control again brings back the ones
        // that were visible before.
        withControl(control, [](Registry&, Control& c) { c.visible = false; });
    }

    Boolean IsControlVisible(ControlRef control)
    {
        // Reports the control's own flag and does not look at its containers.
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
                               // Counts the requests; passing false does not take one back.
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
                              // A null control passes this test and clears the focus. Any other
                              // must exist and belong to this window, since routeToControl sends
                              // the window's keyboard events to it.
                              if (control != nullptr && (c == nullptr || c->window != idOf(window)))
                                  return controlHandleInvalidErr;
                              w.focus = idOf(control);
                              return noErr;
                          });
    }

    OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl)
    {
        // Having no focused control is not an error: the call still returns noErr.
        return windowCall(window,
                          [&](Registry&, Window& w) -> OSStatus
                          {
                              if (outControl == nullptr)
                                  return paramErr;
                              *outControl = refOf<OpaqueControlRef>(w.focus);
                              return noErr;
                          });
    }

} // extern "C"
