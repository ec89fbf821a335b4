// CViewContainer: a view holding child views in their own coordinates (offsets from the
// container's top-left corner).
//
// Children are drawn in the order they were added, so the last added lies on top, and the mouse
// is offered to them from the last added to the first. The container takes over the reference
// of an added view; removing it with forget releases that reference. Removing any view (also
// the one whose event is running) is safe at any time: events hold a reference for their
// duration.
#pragma once

#include <vector>

#include "vstguiColor.h"
#include "vstguiView.h"

class CViewContainer : public CView
{
public:
    CViewContainer(const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr);
    ~CViewContainer() override;

    // Adds the view on top of the others (taking over its reference); false when it is null or
    // already attached somewhere.
    virtual bool addView(CView* view);
    // Adds the view with its own mouseable area and mouse switch.
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    // Removes the view, releasing it with withForget; false when it is not a child.
    virtual bool removeView(CView* view, const bool& withForget = true);
    // Removes every child, releasing each with withForget.
    virtual bool removeAll(const bool& withForget = true);
    bool isChild(CView* view) const;
    int32_t getNbViews() const { return static_cast<int32_t>(children_.size()); }
    // The child at index (0 = the first added), or null.
    CView* getView(int32_t index) const;
    // The topmost visible child containing the point (container coordinates), or null.
    CView* getViewAt(const CPoint& where) const;

    virtual void setBackgroundColor(const CColor& color);
    CColor getBackgroundColor() const { return backgroundColor_; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Draws the background and the children that lie in updateRect (container coordinates).
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;

    // A container is dirty while it or any child is.
    bool isDirty() const override;
    void setDirty(const bool val = true) override;
    // Asks every child to let go of the focus.
    void looseFocus() override;

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CViewContainer") == 0 || CView::isTypeOf(name);
    }
    bool isContainer() const override { return true; }

    // The child that took the current press, or null.
    CView* getMouseDownView() const { return mouseDownView_; }

    // Appends to out the rectangles (frame coordinates) of the dirty views inside.
    void collectDirtyRects(std::vector<CRect>& out) const;

protected:
    // The children, each remembered for the duration of a walk that may run their code.
    std::vector<CView*> snapshot() const;
    static void release(const std::vector<CView*>& views);
    // Offers a press to the children, top first; where is in this container's parent
    // coordinates.
    CMouseEventResult dispatchMouseDown(CPoint& where, const long& buttons, CView* only);

    std::vector<CView*> children_;
    CColor backgroundColor_ = kBlackCColor;
    bool backgroundTransparent_ = false;
    CView* mouseDownView_ = nullptr;
};
