// CFrame, the root container of an editor window, and the editor interface it calls back.
//
// A frame lives on a Carbon window: it creates a control of its size in the window and paints
// into the window's surface. Mouse, wheel and key events delivered to that control (or passed
// to the frame directly, in frame coordinates) follow the kit's rules: the last added view is
// hit first, a handled press captures the mouse until the release, and while a modal view is
// shown only it receives events. Painting is deferred: idle paints whatever is dirty.
#pragma once

#include <vector>

#include "vstguiViewContainer.h"

class CDrawLog;
typedef struct _cairo_surface cairo_surface_t;
typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;

// What a frame needs of its editor: idling while a control tracks the mouse, the bracket of an
// edit gesture of a parameter, and the knob mode.
class VSTGUIEditorInterface
{
public:
    virtual void doIdleStuff() {}
    virtual void beginEdit(int32_t index) { (void)index; }
    virtual void endEdit(int32_t index) { (void)index; }
    virtual int32_t getKnobMode() const { return 0; }
    virtual CFrame* getFrame() const { return frame_; }

protected:
    VSTGUIEditorInterface() = default;
    virtual ~VSTGUIEditorInterface() = default;
    CFrame* frame_ = nullptr;
};

class CFrame : public CViewContainer
{
public:
    // A frame of size on systemWindow, calling back editor. systemWindow is a Carbon WindowRef
    // (size's left and top give the frame's place in the window) or a ControlRef of a pane (the
    // place is then relative to the pane, and the frame moves with it). The frame's own control
    // can also be embedded in a pane later (getPlatformControl). Without either the frame
    // paints into an offscreen surface of its own. Frame coordinates start at the frame's
    // top-left corner whatever its place.
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Paints everything dirty or invalid into the window's surface.
    void idle();
    // Calls the editor's doIdleStuff (views call it while they track the mouse).
    void doIdleStuff();

    VSTGUIEditorInterface* getEditor() const { return editor_; }
    template <typename T> T* getEditor() const { return dynamic_cast<T*>(editor_); }
    // The edit gesture of a parameter, forwarded to the editor.
    void beginEdit(long index);
    void endEdit(long index);
    int32_t getKnobMode() const;

    // Shows view as the modal view: it is added on top and alone receives the mouse and the
    // keys. False (and nothing changes) while a modal view is shown or when view is already
    // attached. Null ends the modal state; the view stays attached until removed.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView_; }

    // The focus view receives the keys. Changing it makes the old one loose the focus and the
    // new one take it.
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView_; }
    // Every view lets go of the focus; the frame has no focus view afterwards.
    void looseFocus() override;

    // Events in frame coordinates.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    int32_t onKeyUp(VstKeyCode& keyCode) override;

    // The mouse pointer in frame coordinates; false when it is not known.
    bool getCurrentLocation(CPoint& where);
    long getCurrentMouseButtons() const { return currentButtons_; }

    // The whole frame is repainted at the next idle.
    void setDirty(const bool val = true) override;
    void invalid() override;
    // Marks a rectangle (frame coordinates) for painting at the next idle.
    void invalidRect(const CRect& rect) override;

    bool removeView(CView* view, const bool& withForget = true) override;
    bool removeAll(const bool& withForget = true) override;

    // Resizes the frame and its control.
    bool setSize(CCoord width, CCoord height);

    void* getSystemWindow() const { return systemWindow_; }
    // The frame's Carbon control in the window (for embedding), or null without a window.
    ControlRef getPlatformControl() const { return platformControl_; }
    // The surface the frame paints into (the window's, or its own offscreen one).
    cairo_surface_t* getSurface() const;
    // The frame's top-left corner in the surface.
    CPoint getSurfaceOrigin() const;
    // Number of paints so far (each idle that found something to paint).
    int32_t getPaintCount() const { return paintCount_; }

    // A log that records every drawing call of the frame's paints (null: none); not owned.
    void setDrawLog(CDrawLog* log) { drawLog_ = log; }
    CDrawLog* getDrawLog() const { return drawLog_; }

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CFrame") == 0 || CViewContainer::isTypeOf(name);
    }

    // The rectangle (frame coordinates) the next idle would paint; empty when nothing is due.
    CRect getPendingPaintRect() const;

    // Called when a view leaves the frame's tree, so the frame forgets it as modal, focus or
    // mouse view; a leaving focus view first lets go of the focus (looseFocus).
    void viewRemoved(CView* view);

private:
    void setPointer(const CPoint& where, long buttons);

    VSTGUIEditorInterface* editor_;
    void* systemWindow_;
    ControlRef platformControl_ = nullptr;
    void* eventHandler_ = nullptr;
    cairo_surface_t* ownSurface_ = nullptr;
    CView* modalView_ = nullptr;
    CView* focusView_ = nullptr;
    CRect invalidArea_;
    CDrawLog* drawLog_ = nullptr;
    CPoint lastPointer_;
    bool pointerKnown_ = false;
    long currentButtons_ = 0;
    int32_t paintCount_ = 0;
    bool inFocusChange_ = false;
};
