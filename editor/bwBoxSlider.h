// bwBoxSlider: a range slider editing a window onto 0..1, a low and a high end shown as a bar in
// a box. Dragging an end cap moves one end, dragging the body moves both, a press beside the bar
// pages by half the span. The span stays between a minimum and a maximum and both ends inside
// 0..1. It edits two parameters: its VSTGUI tag is kNoParamTag and it carries a low and a high
// tag of its own, which its listener reads with the ends on every change.
#pragma once

#include "vstgui.h"

class bwBoxSlider : public CControl
{
public:
    // A slider of the ends 0.25 and 0.75 and the span limits 0.1 and 1.0; horizontal sliders
    // have their low values on the left, vertical ones at the bottom.
    bwBoxSlider(const CRect& size, CControlListener* listener, bool horizontal, int32_t lowTag,
                int32_t highTag);
    ~bwBoxSlider() override;

    // Stores both ends (swapped when low > high) and marks the slider for redrawing when they
    // differ from the stored ones. Never calls the listener.
    void setValues(float low, float high);
    // Writes each end whose pointer is not null.
    void getValues(float* low, float* high) const;
    // The smallest and largest span a drag or page leaves; no redraw.
    void setSpanLimits(const float& minimum, const float& maximum);
    // Writes each tag whose pointer is not null.
    void getTags(int32_t* lowTag, int32_t* highTag) const;
    // Box and bar colour; marks the slider for redrawing.
    void setColors(const CColor& background, const CColor& bar);

    // Draws the box and the bar and records the geometry the mouse handling uses.
    void draw(CDrawContext* context) override;
    // A press on the bar starts a drag of an end (near its cap) or of both; beside it a page.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "bwBoxSlider") == 0 || CControl::isTypeOf(name);
    }

    // The drag in progress: 0 none, 1 low end, 2 high end, 3 both ends.
    int32_t getDragMode() const { return dragMode_; }
    // Ends the drag in progress, if any (a press during it, the release, the window closing):
    // drag mode 0, the listener's controlEndEdit and the end of both gestures at the frame.
    void endDrag();

private:
    // Moves both ends by delta and keeps the window inside 0..1 with its span.
    void shiftWindow(float delta, float& newLow, float& newHigh) const;
    void openGestures();
    void closeGestures();

    CColor backgroundColour_ = MakeCColor(200, 200, 200, 255);
    CColor barColour_ = MakeCColor(0, 0, 0, 255);
    CRect barRect_;
    CRect trackRect_;
    float capSize_ = 0.0f;
    CPoint lastPoint_;
    bool horizontal_;
    int32_t lowTag_;
    int32_t highTag_;
    int32_t dragMode_ = 0;
    float low_ = 0.25f;
    float high_ = 0.75f;
    float minimumSpan_ = 0.1f;
    float maximumSpan_ = 1.0f;
};
