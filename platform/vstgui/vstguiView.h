// CView: a rectangle of a frame that draws itself and answers the mouse and the keyboard.
//
// Nothing draws at once: a view marks itself dirty (setDirty) or its area invalid (invalid),
// and the frame paints what is dirty at its next idle. A view's size and mouseable area are in
// its parent's coordinates (for the views of a frame: frame coordinates).
#pragma once

#include <cstring>

#include "vstguiBase.h"
#include "vstguiGeometry.h"

class CDrawContext;
class CFrame;
class VSTGUIEditorInterface;

// A bitmap placeholder: the product draws without bitmaps; views accept one and ignore it.
class CBitmap : public CBaseObject
{
public:
    CBitmap(CCoord width = 0, CCoord height = 0) : width_(width), height_(height) {}
    CCoord getWidth() const { return width_; }
    CCoord getHeight() const { return height_; }

private:
    CCoord width_;
    CCoord height_;
};

class CView : public CBaseObject
{
public:
    explicit CView(const CRect& size);
    ~CView() override;

    // Draws the view; the default draws nothing and clears the dirty mark. Views clear their
    // own mark when they have drawn (a view that could not draw stays dirty).
    virtual void draw(CDrawContext* context);
    // Draws the part of the view in updateRect (parent coordinates); the default draws it all.
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    // True when the view lies in updateRect and should be drawn.
    virtual bool checkUpdate(const CRect& updateRect) const
    {
        return updateRect.rectOverlap(size_);
    }

    // Mouse events in parent coordinates. A press answered kMouseEventHandled captures the
    // mouse until the release; the defaults answer kMouseEventNotImplemented.
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    // A wheel turn over the view; true when the view used it.
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    // Keys reach the frame's focus view; 1 when used, -1 when not.
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    virtual int32_t onKeyUp(VstKeyCode& keyCode);

    // The dirty mark: the frame paints dirty views at its idle.
    virtual void setDirty(const bool val = true) { dirty_ = val; }
    virtual bool isDirty() const { return dirty_; }
    // Marks the view's whole area for painting at the frame's next idle.
    virtual void invalid();
    // Marks a part of the view's area (parent coordinates) for painting.
    virtual void invalidRect(const CRect& rect);

    void setMouseEnabled(const bool enable = true) { mouseEnabled_ = enable; }
    bool getMouseEnabled() const { return mouseEnabled_; }
    // The area that receives the mouse (parent coordinates); the view's size by default.
    virtual void setMouseableArea(const CRect& rect) { mouseableArea_ = rect; }
    CRect& getMouseableArea(CRect& rect) const
    {
        rect = mouseableArea_;
        return rect;
    }
    const CRect& getMouseableArea() const { return mouseableArea_; }
    // True when the point (parent coordinates) lies in the mouseable area (half-open).
    virtual bool hitTest(const CPoint& where, const long buttons = -1);

    // Moves or resizes the view; the mouseable area follows when it was the whole view. With
    // invalid the old and the new area are repainted.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    CRect& getViewSize(CRect& rect) const
    {
        rect = size_;
        return rect;
    }
    const CRect& getViewSize() const { return size_; }
    CCoord getWidth() const { return size_.width(); }
    CCoord getHeight() const { return size_.height(); }

    // A hidden view is neither drawn nor hit.
    virtual void setVisible(bool state);
    bool isVisible() const { return visible_; }
    // A transparent view lets presses it does not take pass to the views below it.
    void setTransparency(bool val) { transparencyEnabled_ = val; }
    bool getTransparency() const { return transparencyEnabled_; }

    // Called by a container when the view is added to it or removed from it.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return isAttached_; }
    CView* getParentView() const { return parentView_; }
    CFrame* getFrame() const { return parentFrame_; }

    // The editor interface of the view's frame, or null. The typed form casts safely to the
    // editor class (null when the frame's editor is not one).
    VSTGUIEditorInterface* getEditor() const;
    template <typename T> T* getEditor() const { return dynamic_cast<T*>(getEditor()); }

    // Focus: takeFocus when the view becomes the frame's focus view, looseFocus when it stops
    // being it (or the frame asks every view to let go).
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    virtual bool wantsFocus() const { return wantsFocus_; }
    void setWantsFocus(bool state) { wantsFocus_ = state; }

    // Converts between this view's parent coordinates and frame coordinates.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;

    void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background_; }

    // Class names, most derived first; a view answers true for its own and its bases' names.
    virtual bool isTypeOf(const char* name) const { return std::strcmp(name, "CView") == 0; }
    virtual bool isContainer() const { return false; }

protected:
    CRect size_;
    CRect mouseableArea_;
    CFrame* parentFrame_ = nullptr;
    CView* parentView_ = nullptr;
    CBitmap* background_ = nullptr;
    bool dirty_ = false;
    bool mouseEnabled_ = true;
    bool transparencyEnabled_ = false;
    bool wantsFocus_ = false;
    bool isAttached_ = false;
    bool visible_ = true;
};
