#include "vstguiButtons.h"

#include "vstguiDrawContext.h"

CKickButton::CKickButton(const CRect& size_, CControlListener* listener_, long tag_,
                         CBitmap* background, const CPoint& offset_)
    : CKickButton(size_, listener_, tag_, background ? background->getHeight() / 2 : 0, background,
                  offset_)
{
}

CKickButton::CKickButton(const CRect& size_, CControlListener* listener_, long tag_,
                         CCoord heightOfOneImage_, CBitmap* background, const CPoint& offset_)
    : CControl(size_, listener_, tag_, background), offset(offset_),
      heightOfOneImage(heightOfOneImage_)
{
}

void CKickButton::draw(CDrawContext* context)
{
    // Without a bitmap the plain button shows its state as a filled or an empty box.
    context->setFrameColor(kBlackCColor);
    context->setFillColor(value != vmin ? kGreyCColor : kWhiteCColor);
    context->drawRect(size, kDrawFilledAndStroked);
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
    entryState = value;
    tracking = true;
    beginEdit();
    value = insideInclusive(size, where) ? vmax : vmin;
    if (isDirty())
        invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons)
{
    if (tracking && (buttons & kLButton))
    {
        value = insideInclusive(size, where) ? vmax : vmin;
        if (isDirty())
            invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long& buttons)
{
    (void)where;
    (void)buttons;
    if (!tracking)
        return kMouseEventHandled;
    tracking = false;
    remember();
    if (value != vmin)
        valueChanged();
    value = vmin;
    valueChanged();
    if (isDirty())
        invalid();
    endEdit();
    forget();
    return kMouseEventHandled;
}
