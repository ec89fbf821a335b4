/*
 * Runs the root of a view tree, turning Carbon events into view calls and painting what has
 * changed. It draws on the window holding its user pane control or, without a window, on its own
 * image surface. Events enter at frameEventHandler and go on to the frame's mouse and key methods,
 * where a modal view restricts who gets presses, wheel turns and keys. Changes only gather in
 * invalidArea_ and in the views' dirty state until idle paints them in one pass. The focus, modal
 * and mouse-down pointers are cleared in viewRemoved, so they do not outlast a view's stay in the
 * tree.
 */
#include "vstguiFrame.h"

#include <Carbon/Carbon.h>
#include <cairo.h>

#include <cmath>

#include "vstguiDrawContext.h"
#include "vstguiDrawLog.h"

namespace
{

// VSTGUI button and modifier bits and the Carbon button-state bit or key modifier of each.
struct BitPair
{
    long buttons;
    UInt32 carbon;
};
// The values 1, 2 and 4 match the bits that mouseButtons adds for the button named by an event.
constexpr BitPair kButtonBits[] = {{kLButton, 1}, {kRButton, 2}, {kMButton, 4}};
// Command and control are crossed: a held command key reaches the views as kControl, and a held
// control key as kApple.
constexpr BitPair kModifierBits[] = {
    {kShift, shiftKey}, {kControl, cmdKey}, {kAlt, optionKey}, {kApple, controlKey}};

// VSTGUI button masks from the Carbon button state and key modifiers, and back.
long buttonsFromCarbon(UInt32 buttonState, UInt32 modifiers)
{
    // For example, state 3 with shiftKey gives kLButton, kRButton and kShift together.
    long buttons = 0;
    for (const BitPair& b : kButtonBits)
        if (buttonState & b.carbon)
            buttons |= b.buttons;
    for (const BitPair& m : kModifierBits)
        if (modifiers & m.carbon)
            buttons |= m.buttons;
    return buttons;
}

// Bits with no pair in the tables, such as kDoubleClick, are dropped on the way back.
void carbonFromButtons(long buttons, UInt32& buttonState, UInt32& modifiers)
{
    buttonState = 0;
    modifiers = 0;
    for (const BitPair& b : kButtonBits)
        if (buttons & b.buttons)
            buttonState |= b.carbon;
    for (const BitPair& m : kModifierBits)
        if (buttons & m.buttons)
            modifiers |= m.carbon;
}

// Offers a key to the focus view, then, when it did not take it (-1), to the modal view (read
// after the first call, which may change it); each is kept alive through its call.
int32_t offerKey(CView* focus, CView* const& modal, int32_t (CView::*handler)(VstKeyCode&),
                 VstKeyCode& keyCode)
{
    int32_t result = -1;
    if (focus != nullptr)
    {
        focus->remember();
        result = (focus->*handler)(keyCode);
        focus->forget();
    }
    if (result == -1 && modal != nullptr)
    {
        // The handler may change the member behind the reference, so a copy makes sure forget goes
        // to the view that was remembered.
        CView* view = modal;
        view->remember();
        result = (view->*handler)(keyCode);
        view->forget();
    }
    return result;
}

// Returns 0 for a key without a virtual code here, which tells keyOfEvent to use the character
// instead.
unsigned char virtualKeyFromCarbon(UInt32 keyCode)
{
    switch (keyCode)
    {
    case kVK_Return:
        return VKEY_RETURN;
    case kVK_ANSI_KeypadEnter:
        return VKEY_ENTER;
    case kVK_Tab:
        return VKEY_TAB;
    case kVK_Delete:
        return VKEY_BACK;
    case kVK_ForwardDelete:
        return VKEY_DELETE;
    case kVK_Escape:
        return VKEY_ESCAPE;
    case kVK_LeftArrow:
        return VKEY_LEFT;
    case kVK_RightArrow:
        return VKEY_RIGHT;
    case kVK_UpArrow:
        return VKEY_UP;
    case kVK_DownArrow:
        return VKEY_DOWN;
    default:
        return 0;
    }
}

// eventNotHandledErr lets Carbon offer the event to the next handler; noErr ends it here.
OSStatus handledIf(bool handled)
{
    return handled ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

// The key of a keyboard event: its virtual key, else its character, and the modifier keys.
VstKeyCode keyOfEvent(EventRef event, UInt32 modifiers)
{
    // A parameter the event lacks leaves its zero in place. Key code 0 is no case of
    // virtualKeyFromCarbon, so such an event falls back to its character.
    VstKeyCode key{0, 0, 0};
    char character = 0;
    UInt32 keyCode = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &character);
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof(keyCode), nullptr,
                      &keyCode);
    key.virt = virtualKeyFromCarbon(keyCode);
    // Only one of virt and character is filled: Return gives VKEY_RETURN and a zero character.
    if (key.virt == 0)
        key.character = static_cast<unsigned char>(character);
    // Unlike the mouse table, keys map straight: command sets MODIFIER_COMMAND and control sets
    // MODIFIER_CONTROL.
    if (modifiers & shiftKey)
        key.modifier |= MODIFIER_SHIFT;
    if (modifiers & optionKey)
        key.modifier |= MODIFIER_ALTERNATE;
    if (modifiers & cmdKey)
        key.modifier |= MODIFIER_COMMAND;
    if (modifiers & controlKey)
        key.modifier |= MODIFIER_CONTROL;
    return key;
}

OSStatus handleKeyEvent(CFrame* frame, EventRef event, UInt32 kind, UInt32 modifiers)
{
    VstKeyCode key = keyOfEvent(event, modifiers);
    // Stays -1 for any other kind of keyboard event, which is then reported as not handled.
    int32_t used = -1;
    if (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat)
        used = frame->onKeyDown(key);
    else if (kind == kEventRawKeyUp)
        used = frame->onKeyUp(key);
    return handledIf(used == 1);
}

// Where a mouse event happened, in the coordinates of the frame's control: from the event's
// window location, else the mouse position now.
CPoint mouseLocation(ControlRef control, EventRef event)
{
    HIPoint p{0, 0};
    HIPoint inWindow{0, 0};
    Rect bounds{};
    GetControlBounds(control, &bounds);
    if (GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr,
                          sizeof(inWindow), nullptr, &inWindow) == noErr)
    {
        // With the control's left edge at 100, a window position of 130 becomes 30 in the frame.
        p.x = inWindow.x - bounds.left;
        p.y = inWindow.y - bounds.top;
    }
    else
    {
        HIGetMousePosition(kHICoordSpaceView, control, &p);
    }
    return CPoint(static_cast<CCoord>(p.x), static_cast<CCoord>(p.y));
}

// The buttons of a mouse event as the views take them: the buttons held (with the one pressed
// or released by a press or release event), the modifier keys and a double click.
long mouseButtons(EventRef event, UInt32 kind, UInt32 modifiers)
{
    UInt32 buttonState = GetCurrentEventButtonState();
    EventMouseButton button = 0;
    // The button counts only for presses and releases; on a move or drag the held state alone
    // decides. A button that is neither secondary nor tertiary is taken as the left one.
    if (GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof(button),
                          nullptr, &button) == noErr &&
        (kind == kEventMouseDown || kind == kEventMouseUp))
        buttonState |= button == kEventMouseButtonSecondary  ? 2u
                       : button == kEventMouseButtonTertiary ? 4u
                                                             : 1u;
    long buttons = buttonsFromCarbon(buttonState, modifiers);
    // Without a click count in the event this stays 1, so no double click is reported; a third
    // click still counts as one.
    UInt32 clicks = 1;
    GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof(clicks), nullptr,
                      &clicks);
    if (clicks >= 2)
        buttons |= kDoubleClick;
    return buttons;
}

OSStatus handleMouseEvent(CFrame* frame, EventRef event, UInt32 kind, UInt32 modifiers)
{
    CPoint where = mouseLocation(frame->getPlatformControl(), event);
    const long buttons = mouseButtons(event, kind, modifiers);
    switch (kind)
    {
    case kEventMouseDown:
    {
        // Both results mean a view used the press, so Carbon must not pass it on.
        const CMouseEventResult r = frame->onMouseDown(where, buttons);
        return handledIf(r == kMouseEventHandled ||
                         r == kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    }
    case kEventMouseUp:
        // The buttons name the one released, as the press named the one pressed.
        return handledIf(frame->onMouseUp(where, buttons) == kMouseEventHandled);
    case kEventMouseDragged:
    case kEventMouseMoved:
        return handledIf(frame->onMouseMoved(where, buttons) == kMouseEventHandled);
    case kEventMouseWheelMoved:
    {
        // Stays 0 if the event carries no wheel delta.
        SInt32 delta = 0;
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof(delta),
                          nullptr, &delta);
        return handledIf(frame->onWheel(where, static_cast<float>(delta), buttons));
    }
    default:
        return eventNotHandledErr;
    }
}

// The frame's handler of its control's keyboard and mouse events.
OSStatus frameEventHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* frame = static_cast<CFrame*>(userData);
    const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
    // The modifiers held now are only the starting value; those stored in the event replace them,
    // as keys may have changed since it was queued.
    UInt32 modifiers = GetCurrentEventKeyModifiers();
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof(modifiers),
                      nullptr, &modifiers);
    if (cls == kEventClassKeyboard)
        return handleKeyEvent(frame, event, kind, modifiers);
    if (cls == kEventClassMouse)
        return handleMouseEvent(frame, event, kind, modifiers);
    return eventNotHandledErr;
}

} // namespace

// The frame's own coordinates start at 0, 0; the position in inSize only places the control in its
// window. systemWindow may be a window, a control inside one, or null.
CFrame::CFrame(const CRect& inSize, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, inSize.width(), inSize.height()), nullptr), editor_(editor),
      systemWindow_(systemWindow)
{
    // The frame is the root, with no parent to attach it, so it sets these itself.
    parentFrame_ = this;
    isAttached_ = true;
    backgroundColor_ = kWhiteCColor;
    // Rounded up so that a fractional edge still gets its pixels: 100.5 gives 101. Anything below
    // 1, or not a number, gives 1.
    const int width = static_cast<int>(std::ceil(size_.width() > 1 ? size_.width() : 1));
    const int height = static_cast<int>(std::ceil(size_.height() > 1 ? size_.height() : 1));
    // The frame lives on a window, or inside a pane (a control) of one.
    auto window = static_cast<WindowRef>(systemWindow);
    ControlRef pane = nullptr;
    // The pointer carries no type, so it is tested as a control first and only otherwise used as a
    // window.
    if (systemWindow != nullptr && IsValidControlHandle(static_cast<ControlRef>(systemWindow)))
    {
        pane = static_cast<ControlRef>(systemWindow);
        window = GetControlOwner(pane);
    }
    if (window != nullptr && IsValidWindowPtr(window))
    {
        const Rect bounds = {static_cast<short>(inSize.top), static_cast<short>(inSize.left),
                             static_cast<short>(inSize.top + height),
                             static_cast<short>(inSize.left + width)};
        ControlRef control = nullptr;
        if (CreateUserPaneControl(window, &bounds,
                                  kControlSupportsEmbedding | kControlSupportsFocus,
                                  &control) == noErr)
        {
            platformControl_ = control;
            // Embedding makes the frame's control a child of the pane, so it is shown and hidden
            // along with it.
            if (pane != nullptr)
                EmbedControl(control, pane);
            static const EventTypeSpec events[] = {
                {kEventClassMouse, kEventMouseDown},       {kEventClassMouse, kEventMouseUp},
                {kEventClassMouse, kEventMouseDragged},    {kEventClassMouse, kEventMouseMoved},
                {kEventClassMouse, kEventMouseWheelMoved}, {kEventClassKeyboard, kEventRawKeyDown},
                {kEventClassKeyboard, kEventRawKeyRepeat}, {kEventClassKeyboard, kEventRawKeyUp}};
            EventHandlerRef handler = nullptr;
            // The handler receives this as its user data, so it has to be removed before the frame
            // is gone; the destructor does that.
            InstallEventHandler(GetControlEventTarget(control), frameEventHandler,
                                sizeof(events) / sizeof(events[0]), events, this, &handler);
            eventHandler_ = handler;
        }
    }
    else
    {
        // A pointer that leads to no valid window is forgotten, and the frame draws in memory
        // only.
        systemWindow_ = nullptr;
        ownSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    // Nothing has been drawn yet, so the first idle paints the whole frame.
    invalidArea_ = size_;
}

CFrame::~CFrame()
{
    // The focus view lets go while the tree is whole (a field commits its text and ends its
    // gesture); then the views leave, their removal reaching viewRemoved.
    setFocusView(nullptr);
    removeAll(true);
    // The handler goes before the control, so that disposing of the control cannot call back into
    // a frame half destroyed.
    if (eventHandler_ != nullptr)
        RemoveEventHandler(static_cast<EventHandlerRef>(eventHandler_));
    if (platformControl_ != nullptr)
        DisposeControl(platformControl_);
    if (ownSurface_ != nullptr)
        cairo_surface_destroy(ownSurface_);
}

cairo_surface_t* CFrame::getSurface() const
{
    if (ownSurface_ != nullptr)
        return ownSurface_;
    return PlatformWindowSurface(GetControlOwner(platformControl_));
}

// An own surface begins at the frame's corner. A window's surface is shared, so there the frame
// starts at its control's bounds.
CPoint CFrame::getSurfaceOrigin() const
{
    if (platformControl_ == nullptr)
        return CPoint(0, 0);
    Rect b{};
    GetControlBounds(platformControl_, &b);
    return CPoint(b.left, b.top);
}

// The result is one rectangle around everything pending: an invalid area of 0, 0, 10, 10 and a
// dirty view at 50, 50, 60, 60 give 0, 0, 60, 60, so what lies between is painted too.
CRect CFrame::getPendingPaintRect() const
{
    CRect area = invalidArea_;
    // The frame's own flag asks for a full repaint, while dirty views inside add only their
    // rectangles.
    if (CView::isDirty())
        area = size_;
    std::vector<CRect> dirty;
    collectDirtyRects(dirty);
    for (const CRect& r : dirty)
        area.unite(r);
    area.bound(size_);
    return area;
}

// Paints what is pending, if anything. The early returns leave invalidArea_ as it is, so changes
// made while the frame is hidden are painted once it shows again.
void CFrame::idle()
{
    cairo_surface_t* surface = getSurface();
    if (surface == nullptr || !isVisible())
        return;
    if (platformControl_ != nullptr && !IsControlVisible(platformControl_))
        return;
    const CRect area = getPendingPaintRect();
    if (area.isEmpty())
        return;
    // Emptied before drawing, so an area that a view invalidates while it draws is kept for the
    // next idle.
    invalidArea_ = CRect();
    const CPoint origin = getSurfaceOrigin();
    cairo_t* cr = cairo_create(surface);
    // Moves the origin to the frame's corner, so area and the views can use frame coordinates on a
    // shared window surface.
    cairo_translate(cr, origin.x, origin.y);
    {
        // The inner scope ends the context before cr is destroyed, because its destructor still
        // restores the state of cr.
        CDrawContext context(cr, area, this);
        context.setDrawLog(drawLog_);
        CViewContainer::drawRect(&context, area);
    }
    cairo_destroy(cr);
    // Completes pending cairo drawing before anything else reads the surface.
    cairo_surface_flush(surface);
    ++paintCount_;
    if (platformControl_ != nullptr)
        HIViewSetNeedsDisplay(platformControl_, true);
}

// Passes the call to the editor and paints nothing itself; painting is left to idle. Like the edit
// calls below, it does nothing without an editor.
void CFrame::doIdleStuff()
{
    if (editor_ != nullptr)
        editor_->doIdleStuff();
}

void CFrame::beginEdit(long index)
{
    if (editor_ != nullptr)
        editor_->beginEdit(static_cast<int32_t>(index));
}

void CFrame::endEdit(long index)
{
    if (editor_ != nullptr)
        editor_->endEdit(static_cast<int32_t>(index));
}

int32_t CFrame::getKnobMode() const
{
    return editor_ != nullptr ? editor_->getKnobMode() : 0;
}

// Shows view as the modal one. It is refused if another is already modal or the view is attached
// somewhere. Null ends the modal state but does not remove the view from the frame; that stays
// with the caller.
bool CFrame::setModalView(CView* view)
{
    if (view != nullptr && (modalView_ != nullptr || view->isAttached()))
        return false;
    // Set before addView so that code run by the adding already finds the view modal, and undone
    // below if the adding fails.
    modalView_ = view;
    if (view != nullptr && !addView(view))
    {
        modalView_ = nullptr;
        return false;
    }
    return true;
}

// Moves the focus, telling the old view before the new one. Views may call this again from
// looseFocus or takeFocus; inFocusChange_ makes such a nested call only store its choice, which
// stops the two from recursing.
void CFrame::setFocusView(CView* view)
{
    if (view == focusView_)
        return;
    if (inFocusChange_)
    {
        // A change asked for by a view losing or taking the focus: taken as it is.
        focusView_ = view;
        return;
    }
    inFocusChange_ = true;
    CView* old = focusView_;
    // Stored before the old view is told, so that its looseFocus can see, or override, where the
    // focus goes.
    focusView_ = view;
    if (old != nullptr)
    {
        // Kept alive because looseFocus may lead to the view's removal and release.
        old->remember();
        old->looseFocus();
        old->forget();
    }
    // Checked again because looseFocus may have changed the choice: going from A to B, if A asks
    // for C, then B gets no takeFocus.
    if (view != nullptr && focusView_ == view && view->wantsFocus())
        view->takeFocus();
    inFocusChange_ = false;
}

// Cleared on both sides of the base call, since views reached by that call may set the focus
// again.
void CFrame::looseFocus()
{
    focusView_ = nullptr;
    CViewContainer::looseFocus();
    focusView_ = nullptr;
}

// Records position and buttons before the views get the event, so that without a control
// getCurrentLocation answers with this very point.
void CFrame::setPointer(const CPoint& where, long buttons)
{
    lastPointer_ = where;
    pointerKnown_ = true;
    currentButtons_ = buttons;
    if (platformControl_ != nullptr)
    {
        Rect windowBounds{};
        GetWindowBounds(GetControlOwner(platformControl_), kWindowContentRgn, &windowBounds);
        const CPoint origin = getSurfaceOrigin();
        UInt32 state = 0, modifiers = 0;
        carbonFromButtons(buttons, state, modifiers);
        // Global position is the window's content corner plus the control's origin plus the point:
        // 200 + 10 + 5 gives 215.
        PlatformSetMouseState(windowBounds.left + origin.x + where.x,
                              windowBounds.top + origin.y + where.y, state, modifiers);
    }
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons)
{
    setPointer(where, buttons);
    if (modalView_ != nullptr)
    {
        CRect area;
        modalView_->getMouseableArea(area);
        // A press outside the modal view is reported as not handled and does not reach the views
        // beneath it.
        if (!area.pointInside(where))
            return kMouseEventNotHandled;
        return dispatchMouseDown(where, buttons, modalView_);
    }
    return dispatchMouseDown(where, buttons, nullptr);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons)
{
    // The recorded state drops the button bits, as the press is over, while the views still get
    // the full value: kLButton with kShift is recorded as kShift alone.
    setPointer(where, buttons & ~(kLButton | kMButton | kRButton));
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons)
{
    setPointer(where, buttons);
    return CViewContainer::onMouseMoved(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    setPointer(where, buttons);
    if (modalView_ != nullptr)
    {
        if (!modalView_->getMouseableArea().pointInside(where))
            return false;
        // The view is kept alive because its own wheel handler may close and release it.
        modalView_->remember();
        const bool taken = modalView_->onWheel(where, distance, buttons);
        modalView_->forget();
        return taken;
    }
    return CViewContainer::onWheel(where, distance, buttons);
}

// The focus view that may have the keys: while a modal view is shown, only one inside it.
static CView* keyFocus(CView* focus, CView* modal)
{
    // Without a modal view the focus view keeps its keys; without a focus view there is nothing to
    // check.
    if (modal == nullptr || focus == nullptr)
        return focus;
    // The walk starts at the focus view itself, so a modal view that also has the focus passes.
    for (CView* v = focus; v != nullptr; v = v->getParentView())
        if (v == modal)
            return focus;
    return nullptr;
}

// The result is -1 when neither view takes the key; the frame has no key handling of its own.
int32_t CFrame::onKeyDown(VstKeyCode& keyCode)
{
    return offerKey(keyFocus(focusView_, modalView_), modalView_, &CView::onKeyDown, keyCode);
}

int32_t CFrame::onKeyUp(VstKeyCode& keyCode)
{
    return offerKey(keyFocus(focusView_, modalView_), modalView_, &CView::onKeyUp, keyCode);
}

// Gives the pointer in frame coordinates, from the system if there is a control, else from the
// last mouse call. On false, where is left unchanged.
bool CFrame::getCurrentLocation(CPoint& where)
{
    if (platformControl_ != nullptr)
    {
        HIPoint p{0, 0};
        if (HIGetMousePosition(kHICoordSpaceView, platformControl_, &p) != noErr)
            return false;
        where = CPoint(static_cast<CCoord>(p.x), static_cast<CCoord>(p.y));
        return true;
    }
    if (!pointerKnown_)
        return false;
    where = lastPointer_;
    return true;
}

// Setting the flag invalidates the whole frame, but clearing it does not shrink invalidArea_; only
// a paint empties that.
void CFrame::setDirty(const bool val)
{
    CView::setDirty(val);
    if (val)
        invalidArea_ = size_;
}

void CFrame::invalid()
{
    invalidArea_ = size_;
}

void CFrame::invalidRect(const CRect& rect)
{
    // Clipped on a copy first, so a rectangle reaching past the edge cannot stretch the pending
    // area beyond the frame.
    CRect r = rect;
    r.bound(size_);
    invalidArea_.unite(r);
}

bool CFrame::removeView(CView* view, const bool& withForget)
{
    return CViewContainer::removeView(view, withForget);
}

bool CFrame::removeAll(const bool& withForget)
{
    return CViewContainer::removeAll(withForget);
}

void CFrame::viewRemoved(CView* view)
{
    if (modalView_ == view)
        modalView_ = nullptr;
    // Within a focus change the pointer is only dropped, as the outer setFocusView is still at
    // work and will find it changed. Otherwise the full route is taken, so the view gets its
    // looseFocus.
    if (focusView_ == view)
    {
        // The view lets go of the focus as it leaves (ending a text field's edit).
        if (inFocusChange_)
            focusView_ = nullptr;
        else
            setFocusView(nullptr);
    }
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    // Written as a negated test so that a size that is not a number fails too. The upper limit
    // also keeps the rounded values within the SInt16 that SizeControl takes.
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
        return false;
    size_ = CRect(0, 0, width, height);
    // The area that takes the mouse has to follow the size, or clicks would still be judged by the
    // old one.
    mouseableArea_ = size_;
    const int w = static_cast<int>(std::ceil(width)), h = static_cast<int>(std::ceil(height));
    if (platformControl_ != nullptr)
    {
        SizeControl(platformControl_, static_cast<SInt16>(w), static_cast<SInt16>(h));
    }
    else
    {
        // The old image is dropped, not copied, so a pointer got from getSurface earlier must be
        // fetched again.
        cairo_surface_destroy(ownSurface_);
        ownSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    // Nothing drawn at the old size is relied on; the next idle paints the whole frame.
    invalidArea_ = size_;
    return true;
}
