/*
 * Supplies the default behaviour of a view: it ignores input, tracks its dirty mark and passes its
 * invalid areas to the frame. attached stores the parent and the frame, which invalidation, editor
 * lookup and coordinate conversion then rely on, and removed clears them again. Until a frame is
 * known, invalidating has no effect.
 */
#include "vstguiView.h"

#include "vstguiDrawContext.h"
#include "vstguiFrame.h"

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

CView::~CView()
{
    if (background_ != nullptr)
        background_->forget();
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
    invalidRect(size_);
}

void CView::invalidRect(const CRect& rect)
{
    if (parentFrame_ == nullptr || !isAttached_)
        return;
    // Only the corner needs converting, because the way to the frame is a pure shift and keeps
    // width and height.
    CPoint topLeft(rect.left, rect.top);
    localToFrame(topLeft);
    CRect r(topLeft.x, topLeft.y, topLeft.x + rect.width(), topLeft.y + rect.height());
    parentFrame_->invalidRect(r);
}

bool CView::hitTest(const CPoint& where, const long buttons)
{
    (void)buttons;
    return mouseableArea_.pointInside(where);
}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (invalidate)
        invalid();
    // This comparison needs the old size_, so it comes before the assignment. A mouseable area set
    // to something else stays where it was.
    if (mouseableArea_ == size_)
        mouseableArea_ = rect;
    size_ = rect;
    if (invalidate)
        invalid();
    setDirty(true);
}

void CView::setVisible(bool state)
{
    if (visible_ == state)
        return;
    visible_ = state;
    invalid();
}

bool CView::attached(CView* parent)
{
    parentView_ = parent;
    parentFrame_ = parent ? parent->getFrame() : nullptr;
    // A frame may have no frame of its own to return, so a parent that is the frame itself is
    // recognised by its type name.
    if (parentFrame_ == nullptr && parent != nullptr && parent->isTypeOf("CFrame"))
        parentFrame_ = static_cast<CFrame*>(parent);
    isAttached_ = true;
    return true;
}

bool CView::removed(CView* parent)
{
    (void)parent;
    // The frame is told while parentFrame_ is still set.
    if (parentFrame_ != nullptr)
        parentFrame_->viewRemoved(this);
    parentView_ = nullptr;
    parentFrame_ = nullptr;
    isAttached_ = false;
    return true;
}

VSTGUIEditorInterface* CView::getEditor() const
{
    return parentFrame_ ? parentFrame_->getEditor() : nullptr;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    // Adds the corner of each enclosing view below the frame. With a parent at (10, 20) inside a
    // container at (100, 50), the point (5, 5) becomes (115, 75).
    for (const CView* p = parentView_; p != nullptr && p != parentFrame_; p = p->getParentView())
        point.offset(p->getViewSize().left, p->getViewSize().top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    for (const CView* p = parentView_; p != nullptr && p != parentFrame_; p = p->getParentView())
        point.offset(-p->getViewSize().left, -p->getViewSize().top);
    return point;
}

void CView::setBackground(CBitmap* background)
{
    // The new bitmap is remembered before the old one is forgotten, so setting the same bitmap
    // again cannot drop its last reference in between.
    if (background != nullptr)
        background->remember();
    if (background_ != nullptr)
        background_->forget();
    background_ = background;
    setDirty(true);
}
