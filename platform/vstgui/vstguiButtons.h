// CKickButton: a momentary button. A left press begins an edit; while the button is held the
// value is max when the pointer is inside the control (edges included) and min outside; at the
// release the listener gets valueChanged with max when released inside, then the value returns
// to min and the listener gets valueChanged again; then the edit ends.
#pragma once

#include "vstguiControl.h"

class CKickButton : public CControl
{
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                const CPoint& offset = CPoint(0, 0));
    CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CKickButton") == 0 || CControl::isTypeOf(name);
    }

protected:
    CPoint offset_;
    CCoord heightOfOneImage_;
    float entryState_ = 0;
    bool tracking_ = false;
};
