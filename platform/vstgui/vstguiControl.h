// CControl, a view with a normalised value and a tag that reports edits to its listener, and
// the listener interface.
#pragma once

#include "vstguiView.h"

class CControl;

// Receives the edits of the controls it listens to.
class CControlListener
{
public:
    virtual ~CControlListener() = default;
    // The control's value was changed by the user.
    virtual void valueChanged(CControl* control) = 0;
    // A click with modifiers; non-zero when the listener handled it.
    virtual int32_t controlModifierClicked(CControl* control, long button)
    {
        (void)control;
        (void)button;
        return 0;
    }
    // An edit gesture of the control begins or ends.
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    virtual void controlEndEdit(CControl* control) { (void)control; }
};

class CControl : public CView
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    void draw(CDrawContext* context) override;

    // The value (normalised, 0 to 1 by default); setting it does not notify the listener.
    virtual void setValue(float val) { value_ = val; }
    virtual float getValue() const { return value_; }
    virtual void setMin(float val) { vmin_ = val; }
    virtual float getMin() const { return vmin_; }
    virtual void setMax(float val) { vmax_ = val; }
    virtual float getMax() const { return vmax_; }
    virtual void setOldValue(float val) { oldValue_ = val; }
    virtual float getOldValue() const { return oldValue_; }
    virtual void setDefaultValue(float val) { defaultValue_ = val; }
    virtual float getDefaultValue() const { return defaultValue_; }
    // Keeps the value within min and max.
    virtual void bounceValue();
    virtual void setWheelInc(float val) { wheelInc_ = val; }
    virtual float getWheelInc() const { return wheelInc_; }

    virtual void setTag(long val) { tag_ = val; }
    long getTag() const { return tag_; }
    virtual void setListener(CControlListener* l) { listener_ = l; }
    CControlListener* getListener() const { return listener_; }

    // Reports the value to the listener (valueChanged).
    virtual void valueChanged();
    // Begins an edit gesture: the listener's controlBeginEdit, the control becomes the frame's
    // focus view, the frame's beginEdit of the tag.
    virtual void beginEdit();
    // Ends it: the frame's endEdit of the tag (when the begin reached a frame), then the
    // listener's controlEndEdit.
    virtual void endEdit();
    // A control that leaves its frame with a gesture still open ends the gesture at the frame
    // there, so the editor never keeps a parameter in an edit that nothing will end.
    bool removed(CView* parent) override;

    // Dirty while the value differs from the one last drawn, or when marked.
    bool isDirty() const override;
    // Clearing the mark also takes the current value as the one drawn.
    void setDirty(const bool val = true) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "CControl") == 0 || CView::isTypeOf(name);
    }

protected:
    CControlListener* listener_;
    long tag_;
    float oldValue_;
    float defaultValue_;
    float value_;
    float vmin_;
    float vmax_;
    float wheelInc_;
    // The value as last drawn.
    float drawnValue_;
    // Gestures begun at the frame and not yet ended there.
    int32_t frameEdits_ = 0;
};
