#include "vstguiView.h"

#include "vstguiDrawContext.h"
#include "vstguiFrame.h"

CView::CView(const CRect& size_) : size(size_), mouseableArea(size_) {}

CView::~CView()
{
    if (pBackground != nullptr)
        pBackground->forget();
}

void CView::draw(CDrawContext* context)
{
    (void)context;
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    (void)updateRect;
    draw(context);
}

CMouseEventResult CView::onMouseDown(CPoint& where, const long& buttons)
{
    (void)where;
    (void)buttons;
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint& where, const long& buttons)
{
    (void)where;
    (void)buttons;
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint& where, const long& buttons)
{
    (void)where;
    (void)buttons;
    return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    (void)where;
    (void)distance;
    (void)buttons;
    return false;
}

int32_t CView::onKeyDown(VstKeyCode& keyCode)
{
    (void)keyCode;
    return -1;
}

int32_t CView::onKeyUp(VstKeyCode& keyCode)
{
    (void)keyCode;
    return -1;
}

void CView::invalid()
{
    invalidRect(size);
}

void CView::invalidRect(const CRect& rect)
{
    if (pParentFrame == nullptr || !bIsAttached)
        return;
    CPoint topLeft(rect.left, rect.top);
    localToFrame(topLeft);
    CRect r(topLeft.x, topLeft.y, topLeft.x + rect.width(), topLeft.y + rect.height());
    pParentFrame->invalidRect(r);
}

bool CView::hitTest(const CPoint& where, const long buttons)
{
    (void)buttons;
    return mouseableArea.pointInside(where);
}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (invalidate)
        invalid();
    if (mouseableArea == size)
        mouseableArea = rect;
    size = rect;
    if (invalidate)
        invalid();
    setDirty(true);
}

void CView::setVisible(bool state)
{
    if (bVisible == state)
        return;
    bVisible = state;
    invalid();
}

bool CView::attached(CView* parent)
{
    pParentView = parent;
    pParentFrame = parent ? parent->getFrame() : nullptr;
    if (pParentFrame == nullptr && parent != nullptr && parent->isTypeOf("CFrame"))
        pParentFrame = static_cast<CFrame*>(parent);
    bIsAttached = true;
    return true;
}

bool CView::removed(CView* parent)
{
    (void)parent;
    if (pParentFrame != nullptr)
        pParentFrame->viewRemoved(this);
    pParentView = nullptr;
    pParentFrame = nullptr;
    bIsAttached = false;
    return true;
}

VSTGUIEditorInterface* CView::getEditor() const
{
    return pParentFrame ? pParentFrame->getEditor() : nullptr;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    for (const CView* p = pParentView; p != nullptr && p != pParentFrame; p = p->getParentView())
        point.offset(p->getViewSize().left, p->getViewSize().top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    for (const CView* p = pParentView; p != nullptr && p != pParentFrame; p = p->getParentView())
        point.offset(-p->getViewSize().left, -p->getViewSize().top);
    return point;
}

void CView::setBackground(CBitmap* background)
{
    if (background != nullptr)
        background->remember();
    if (pBackground != nullptr)
        pBackground->forget();
    pBackground = background;
    setDirty(true);
}
