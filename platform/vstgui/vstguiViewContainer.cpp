#include "vstguiViewContainer.h"

#include <algorithm>

#include "vstguiDrawContext.h"
#include "vstguiFrame.h"

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background) : CView(size)
{
    // The frame is learnt when the container is attached to it, not from here: a container that
    // was never attached must not reach a frame that may be gone.
    (void)frame;
    if (background != nullptr)
        setBackground(background);
}

CViewContainer::~CViewContainer()
{
    // Releases the references taken over in addView.
    removeAll(true);
}

std::vector<CView*> CViewContainer::snapshot() const
{
    // Each call must be paired with release on the same vector, or the children keep an extra
    // reference.
    std::vector<CView*> views = children_;
    for (CView* v : views)
        v->remember();
    return views;
}

void CViewContainer::release(const std::vector<CView*>& views)
{
    for (CView* v : views)
        v->forget();
}

bool CViewContainer::addView(CView* view)
{
    // isChild also catches a child whose container was itself removed: such a child is marked
    // unattached but is still in children_. When false is returned, the reference stays with the
    // caller.
    if (view == nullptr || view->isAttached() || isChild(view))
        return false;
    children_.push_back(view);
    view->attached(this);
    view->invalid();
    return true;
}

bool CViewContainer::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled)
{
    if (!addView(view))
        return false;
    view->setMouseableArea(mouseableArea);
    view->setMouseEnabled(mouseEnabled);
    return true;
}

bool CViewContainer::removeView(CView* view, const bool& withForget)
{
    auto it = std::find(children_.begin(), children_.end(), view);
    if (it == children_.end())
        return false;
    // Invalidating needs the view's parent and frame, so it has to happen before removed clears
    // them.
    view->invalid();
    children_.erase(it);
    // Later moves and the release must not go to a view that has left the container.
    if (mouseDownView_ == view)
        mouseDownView_ = nullptr;
    view->removed(this);
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(const bool& withForget)
{
    while (!children_.empty())
        removeView(children_.back(), withForget);
    return true;
}

bool CViewContainer::isChild(CView* view) const
{
    return std::find(children_.begin(), children_.end(), view) != children_.end();
}

CView* CViewContainer::getView(int32_t index) const
{
    if (index < 0 || index >= getNbViews())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

CView* CViewContainer::getViewAt(const CPoint& where) const
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color)
{
    backgroundColor_ = color;
    setDirty(true);
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, size_);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    // Children draw in container coordinates: the context's offset moves to the container's
    // top-left for them.
    const CPoint savedOffset = context->getOffset();
    CRect savedClip;
    context->getClipRect(savedClip);

    CRect area = updateRect;
    area.bound(size_);
    context->setClipRect(area);
    CRect local = area;
    local.offset(-size_.left, -size_.top);
    context->setOffset(CPoint(savedOffset).offset(size_.left, size_.top));
    drawBackgroundRect(context, local);

    const std::vector<CView*> views = snapshot();
    for (CView* v : views)
    {
        if (!v->isVisible() || !isChild(v) || !v->checkUpdate(local))
            continue;
        CRect childArea = local;
        childArea.bound(v->getViewSize());
        context->setClipRect(childArea);
        v->drawRect(context, local);
    }
    release(views);

    context->setOffset(savedOffset);
    context->setClipRect(savedClip);
    CView::setDirty(false);
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& updateRect)
{
    if (backgroundTransparent_ || backgroundColor_.alpha == 0)
        return;
    const CColor fill = context->getFillColor();
    context->setFillColor(backgroundColor_);
    context->fillRect(updateRect);
    context->setFillColor(fill);
}

CMouseEventResult CViewContainer::dispatchMouseDown(CPoint& where, const long& buttons, CView* only)
{
    // A non-null only limits the press to that one child; the usual tests still apply to it.
    CPoint local(where.x - size_.left, where.y - size_.top);
    const std::vector<CView*> views = snapshot();
    CMouseEventResult result = kMouseEventNotHandled;
    for (auto it = views.rbegin(); it != views.rend(); ++it)
    {
        CView* v = *it;
        if (only != nullptr && v != only)
            continue;
        if (!isChild(v) || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons))
            continue;
        // Each child gets a fresh copy, since a handler may change the point it is given.
        CPoint p = local;
        result = v->onMouseDown(p, buttons);
        if (result != kMouseEventNotHandled && result != kMouseEventNotImplemented)
        {
            // Only kMouseEventHandled captures the mouse; another answer that takes the press just
            // ends the walk. The child may have removed itself in its handler, so it is captured
            // only if it is still here.
            if (result == kMouseEventHandled && isChild(v))
                mouseDownView_ = v;
            break;
        }
        // An opaque view that did not take the press hides the views below it.
        if (!v->getTransparency())
            break;
    }
    release(views);
    return result;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const long& buttons)
{
    return dispatchMouseDown(where, buttons, nullptr);
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const long& buttons)
{
    CView* v = mouseDownView_;
    // The capture ends before the child's code runs, so it is over whatever the handler answers.
    mouseDownView_ = nullptr;
    if (v == nullptr)
        return kMouseEventNotHandled;
    v->remember();
    CPoint local(where.x - size_.left, where.y - size_.top);
    const CMouseEventResult result = v->onMouseUp(local, buttons);
    v->forget();
    return result;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const long& buttons)
{
    CView* v = mouseDownView_;
    if (v == nullptr)
        return kMouseEventNotHandled;
    // The handler may remove this view and release the container's reference, so one is held for
    // the call.
    v->remember();
    CPoint local(where.x - size_.left, where.y - size_.top);
    const CMouseEventResult result = v->onMouseMoved(local, buttons);
    v->forget();
    // A child that stops handling moves loses the capture and then gets no release either. The
    // second test leaves alone a capture that changed during the call; v is only compared here,
    // not used.
    if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented)
        if (mouseDownView_ == v)
            mouseDownView_ = nullptr;
    return result;
}

bool CViewContainer::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    CPoint local(where.x - size_.left, where.y - size_.top);
    const std::vector<CView*> views = snapshot();
    bool taken = false;
    for (auto it = views.rbegin(); it != views.rend(); ++it)
    {
        CView* v = *it;
        if (!isChild(v) || !v->isVisible() || !v->getMouseEnabled() || !v->hitTest(local, buttons))
            continue;
        taken = v->onWheel(local, distance, buttons);
        // As with presses, an opaque child ends the walk even when it did not use the wheel.
        if (taken || !v->getTransparency())
            break;
    }
    release(views);
    return taken;
}

bool CViewContainer::isDirty() const
{
    if (CView::isDirty())
        return true;
    // Hidden children are skipped: they are not drawn, so their marks would not get cleared.
    for (CView* v : children_)
        if (v->isVisible() && v->isDirty())
            return true;
    return false;
}

void CViewContainer::setDirty(const bool val)
{
    CView::setDirty(val);
    if (val)
        invalid();
}

void CViewContainer::looseFocus()
{
    const std::vector<CView*> views = snapshot();
    for (CView* v : views)
        v->looseFocus();
    release(views);
}

bool CViewContainer::attached(CView* parent)
{
    // The container learns its frame first, because each child then asks it for that frame. This
    // also reaches children that were added before the container had one.
    CView::attached(parent);
    for (CView* v : children_)
        v->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    // Children go first, while the chain of parents above them is still whole. They stay in
    // children_, so a later attached connects them again.
    for (CView* v : children_)
        v->removed(this);
    return CView::removed(parent);
}

// Looks only at the views inside; this container's own mark is left to the caller.
void CViewContainer::collectDirtyRects(std::vector<CRect>& out) const
{
    for (CView* v : children_)
    {
        if (!v->isVisible())
            continue;
        if (v->isContainer())
        {
            const auto* c = static_cast<const CViewContainer*>(v);
            // The qualified call reads the container's own mark alone. The virtual isDirty is also
            // true for a dirty child, which would add the whole container's rectangle for one
            // small change.
            if (c->CView::isDirty())
            {
                CPoint tl(v->getViewSize().left, v->getViewSize().top);
                v->localToFrame(tl);
                out.push_back(CRect(tl, v->getViewSize().getSize()));
            }
            c->collectDirtyRects(out);
        }
        else if (v->isDirty())
        {
            CPoint tl(v->getViewSize().left, v->getViewSize().top);
            v->localToFrame(tl);
            out.push_back(CRect(tl, v->getViewSize().getSize()));
        }
    }
}
