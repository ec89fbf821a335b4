#include "vstguiControl.h"

#include <cmath>

#include "vstguiFrame.h"

CControl::CControl(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background)
    : CView(size_), listener(listener_), tag(tag_), oldValue(1), defaultValue(0.5f), value(0),
      vmin(0), vmax(1), wheelInc(0.1f), drawnValue(0)
{
    if (background != nullptr)
        setBackground(background);
}

CControl::~CControl() = default;

void CControl::draw(CDrawContext* context)
{
    (void)context;
    setDirty(false);
}

void CControl::bounceValue()
{
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::valueChanged()
{
    if (listener != nullptr)
        listener->valueChanged(this);
}

void CControl::beginEdit()
{
    if (listener != nullptr)
        listener->controlBeginEdit(this);
    if (CFrame* frame = getFrame())
    {
        frame->setFocusView(this);
        ++frameEdits;
        frame->beginEdit(tag);
    }
}

void CControl::endEdit()
{
    if (frameEdits > 0)
    {
        --frameEdits;
        if (CFrame* frame = getFrame())
            frame->endEdit(tag);
    }
    if (listener != nullptr)
        listener->controlEndEdit(this);
}

bool CControl::removed(CView* parent)
{
    if (CFrame* frame = getFrame())
    {
        // As the focus view the control lets go first, which may end its gesture itself.
        frame->viewRemoved(this);
        for (; frameEdits > 0; --frameEdits)
            frame->endEdit(tag);
    }
    frameEdits = 0;
    return CView::removed(parent);
}

bool CControl::isDirty() const
{
    // NaN counts as equal to NaN here, so a control holding NaN is not repainted forever.
    const bool same = drawnValue == value || (std::isnan(drawnValue) && std::isnan(value));
    return !same || CView::isDirty();
}

void CControl::setDirty(const bool val)
{
    CView::setDirty(val);
    if (!val)
        drawnValue = value;
}
