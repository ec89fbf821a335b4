/*
 * Runs a press-and-release button as one edit gesture. A left press opens the edit, moves while
 * the button is held change only the value and the look, and the release reports the result and
 * closes the edit. tracking_ links the three mouse handlers, so a release without an earlier left
 * press reports nothing.
 */
#include "vstguiButtons.h"

#include "vstguiDrawContext.h"

// Takes half the bitmap's height as one image, so a bitmap 40 high gives 20; without a bitmap it
// is 0.
CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag,
                         CBitmap* background, const CPoint& offset)
    : CKickButton(size, listener, tag, background ? background->getHeight() / 2 : 0, background,
                  offset)
{
}

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag,
                         CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), offset_(offset),
      heightOfOneImage_(heightOfOneImage)
{
}

void CKickButton::draw(CDrawContext* context)
{
    // Without a bitmap the plain button shows its state as a filled or an empty box.
    context->setFrameColor(kBlackCColor);
    context->setFillColor(value_ != vmin_ ? kGreyCColor : kWhiteCColor);
    context->drawRect(size_, kDrawFilledAndStroked);
    setDirty(false);
}

static bool insideInclusive(const CRect& r, const CPoint& p)
{
    return p.x >= r.left && p.y >= r.top && p.x <= r.right && p.y <= r.bottom;
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    entryState_ = value_;
    tracking_ = true;
    beginEdit();
    value_ = insideInclusive(size_, where) ? vmax_ : vmin_;
    if (isDirty())
        invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons)
{
    if (tracking_ && (buttons & kLButton))
    {
        value_ = insideInclusive(size_, where) ? vmax_ : vmin_;
        if (isDirty())
            invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long& buttons)
{
    (void)where;
    (void)buttons;
    if (!tracking_)
        return kMouseEventHandled;
    // Cleared before the listener is called, so a second release arriving from inside that call is
    // ignored.
    tracking_ = false;
    // Keeps the button alive if the listener drops it during valueChanged; its members and endEdit
    // are still used below.
    remember();
    if (value_ != vmin_)
        valueChanged();
    value_ = vmin_;
    valueChanged();
    if (isDirty())
        invalid();
    endEdit();
    forget();
    return kMouseEventHandled;
}
