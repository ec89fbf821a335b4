// bwFilterTypePopup: the small panel over the curve view from which a filter type is picked.
//
// It lists every type of the filter factory but the master gain, each with a preview curve of
// its prototype and its name. In new-band mode ("New filter type") it opens at a press on
// empty space and adds a band of the chosen type at the pressed frequency and gain; in change
// mode ("Change filter type") it opens from a band panel's type title and sets that band's
// type. It is not a view of its own: the curve view that owns it hands it presses, releases,
// moves and its turn in drawing, and while it is open every press of the curve view goes to
// it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "bwArray.h"
#include "bwString.h"
#include "vstgui.h"

class bwKQ;
class bwKQDisplay;

class bwFilterTypePopup
{
public:
    // Points of every preview curve, from 30 Hz to 20 kHz.
    static constexpr int kPreviewPoints = 62;
    // Panel geometry (frame pixels): width, item pitch, and the extra height of margins and
    // title (the panel is kItemPitch * (n - 1) + kPanelExtraHeight high for n items).
    static constexpr float kPanelWidth = 122;
    static constexpr float kItemPitch = 29;
    static constexpr float kPanelExtraHeight = 50;

    explicit bwFilterTypePopup(bwKQDisplay* owner);
    ~bwFilterTypePopup();
    bwFilterTypePopup(const bwFilterTypePopup&) = delete;
    bwFilterTypePopup& operator=(const bwFilterTypePopup&) = delete;

    // Opens in change mode for band, beside corner (the top-left of the band panel's title);
    // where is the opening press.
    void openForBand(const int& band, const CPoint& corner, const CPoint& where);
    // A press of the curve view. Closed: opens in new-band mode at where. Open: a press on an
    // item chooses it, one outside the panel closes it, anything else leaves it open. Always
    // true: the chooser takes every press it is given.
    bool click(const CPoint& where);
    // A release: chooses like a press when the chooser is open and where differs from the
    // opening press; false otherwise.
    bool release(const CPoint& where, const long& buttons);
    // Tracks the item under the pointer for highlighting; true while open.
    bool hover(const CPoint& where);
    // Builds the previews once (when the effect can be reached) and, while open, draws the
    // panel, recording the items' hit rectangles.
    void draw(CDrawContext* context);

    bool open() const { return isOpen_; }
    bool inNewBandMode() const { return newBandMode_; }
    int32_t getBand() const { return band_; }
    int32_t getHovered() const { return hovered_; }
    const CPoint& getAnchor() const { return anchor_; }
    const CPoint& getPressPoint() const { return pressPoint_; }
    // Items as last drawn, then the panel's own rectangle last.
    const std::vector<CRect>& getHitRects() const { return hitRects_; }
    // The offered types' names and previews (levels in dB), item i standing for type i + 1.
    const std::vector<bwString>& getNames() const { return names_; }
    int numItems() const { return static_cast<int>(previews_.size()); }
    int32_t getPointCount() const { return pointCount_; }
    const float* getPreview(int item) const { return previews_[item]; }

private:
    bwKQ* effect() const;
    void buildPreviews();
    void drawItem(CDrawContext* context, int item, float x0, float y0, bool highlighted);
    // Chooses item for the band (change mode) or adds a band of its type (new-band mode).
    void choose(bwKQ* fx, int item);
    void redraw();

    bwKQDisplay* owner_;
    bool isOpen_ = false;
    int32_t pointCount_ = 0;
    int32_t hovered_ = -1;
    bool newBandMode_ = false;
    int32_t band_ = 0;
    std::vector<float*> previews_;
    std::vector<bwString> names_;
    bwArray<CPoint> pointBuffer_;
    std::vector<CRect> hitRects_;
    CPoint pressPoint_;
    CPoint anchor_;
};
