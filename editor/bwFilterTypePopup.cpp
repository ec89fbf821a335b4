/*
 * Runs a panel that lists filter types with small response curves and applies the picked one to
 * the effect. It opens in one of two modes: openForBand changes the type of an existing band,
 * while a click on the closed popup prepares a new band at the pressed spot. Drawing builds the
 * previews once and the hit rectangles anew each time, and click, release and hover search the
 * rectangles the last draw left. A pick passes through click to choose, which writes the
 * parameters and closes the panel.
 */
#include "bwFilterTypePopup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bwBandHandle.h"
#include "bwDrawingHelpers.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "bwMathConstants.h"

namespace
{

constexpr CColor kTextColour = MakeCColor(51, 51, 51, 255);
constexpr CColor kPanelFill = MakeCColor(255, 255, 255, 160);
constexpr CColor kHoverFill = MakeCColor(238, 110, 10, 160);
constexpr CColor kPreviewFill = MakeCColor(128, 128, 128, 210);

const char* const kNewBandTitle = "New filter type";
const char* const kChangeTitle = "Change filter type";

// Space between the view's edges (and the anchor) and the panel.
constexpr float kMargin = 5;
// Horizontal distance of the panel from a new band's dot.
constexpr float kNewBandOffset = kHandleRadius + 5;
// The panel goes right of the anchor while the view reaches this far beyond it.
constexpr float kRoomToTheRight = 10 + kHandleRadius + bwFilterTypePopup::kPanelWidth;
// Height of the title strip at the panel's bottom.
constexpr float kTitleHeight = 16;

// Preview boxes: 32 x 24, levels at 11/12 px per dB, at most 11 px from the middle.
constexpr float kBoxWidth = 32;
constexpr float kBoxHeight = 24;
// A level of 12 dB reaches 11 pixels, the largest swing, which leaves one pixel of the half height
// of 12 free.
constexpr float kPixelsPerDb = 11.0f / 12.0f;
constexpr float kMaxSwing = 11;
// The 62 points span 61 * 0.53 = 32.3 pixels, about the width of the box.
constexpr float kPointPitch = 0.53f;
// Width of an item's highlight and hit rectangle.
constexpr float kItemWidth = 112;

// Bounds the probe for the number of registered types (the factory has ten).
constexpr int kMaxFilterTypes = 256;

// The preview frequencies: 62 points from 30 Hz to 20 kHz on a logarithmic axis.
void previewFrequencies(float* out, int count)
{
    // The ratio 20000 / 30 is 666.6667, about 9.38 octaves. Equal steps in the exponent give equal
    // distances on the axis, from 2^4.91 = 30 Hz up to 20 kHz; count must be at least 2 for the
    // division below.
    const float octaves = static_cast<float>(std::log(666.6667) / kLn2);
    const float start = static_cast<float>(std::log(30.0) / kLn2);
    for (int k = 0; k < count; ++k)
        out[k] =
            std::pow(2.0f, static_cast<float>(k) / static_cast<float>(count - 1) * octaves + start);
}

// The number of filter types the effect's factory names: type 0 up to the first unnamed one.
int registeredTypeCount(bwKQ* fx)
{
    char name[256];
    int count = 0;
    while (count < kMaxFilterTypes)
    {
        // Cleared on every round, so a call that writes nothing leaves an empty name and ends the
        // count instead of repeating the previous name.
        std::memset(name, 0, sizeof name);
        fx->getFilterTypeName(count, name);
        if (name[0] == '\0')
            break;
        ++count;
    }
    return count;
}

} // namespace

// The owner is not freed here; it must be non-null and outlive the popup's use, because effect and
// redraw go straight through it.
bwFilterTypePopup::bwFilterTypePopup(bwKQDisplay* owner) : owner_(owner), pointBuffer_(2048) {}

bwFilterTypePopup::~bwFilterTypePopup()
{
    // The curves come from malloc in buildPreviews, so they are returned with free.
    for (float* preview : previews_)
        std::free(preview);
}

bwKQ* bwFilterTypePopup::effect() const
{
    return owner_->getEffect();
}

void bwFilterTypePopup::redraw()
{
    owner_->setDirty(true);
}

void bwFilterTypePopup::openForBand(const int& band, const CPoint& corner, const CPoint& where)
{
    hovered_ = -1;
    // Kept apart from the corner that places the panel: it marks the opening press, which click
    // and release must not take for a choice.
    pressPoint_ = where;
    anchor_ = corner;
    isOpen_ = true;
    newBandMode_ = false;
    band_ = band;
    redraw();
}

bool bwFilterTypePopup::click(const CPoint& where)
{
    if (!isOpen_)
    {
        hovered_ = -1;
        pressPoint_ = where;
        anchor_ = where;
        isOpen_ = true;
        newBandMode_ = true;
        redraw();
        return true;
    }
    // The items' rectangles come before the panel's, so a point on an item finds the item, and the
    // index found is the item's number. Finding none means the point is outside the panel, which
    // closes it.
    size_t hit = 0;
    while (hit < hitRects_.size() && !hitRects_[hit].pointInside(where))
        ++hit;
    if (hit == hitRects_.size())
    {
        isOpen_ = false;
        redraw();
        return true;
    }
    // The panel itself was hit, on its title or between items: the click is used up and the panel
    // stays open.
    if (hit >= previews_.size())
        return true;
    bwKQ* fx = effect();
    if (fx == nullptr)
        return true;
    // The pointer has not moved since the press that opened the panel, so an item that appeared
    // beneath it is not picked.
    if (where == pressPoint_)
        return true;
    choose(fx, static_cast<int>(hit));
    return true;
}

void bwFilterTypePopup::choose(bwKQ* fx, int item)
{
    // Type 0 is not offered, so item 0 stands for type 1, matching the loop in buildPreviews.
    const int type = item + 1;
    if (!newBandMode_)
    {
        // A band outside the table has no type parameter to set.
        if (band_ >= 0 && band_ < kNumBands)
            fx->setParameterReal(bandParam(band_, kBandType), static_cast<float>(type));
        isOpen_ = false;
        redraw();
        return;
    }

    // The number of bands in use is also the index of the first free slot.
    const int n = parameterIndex(fx->getParameterReal(kNumFilters), 0, kMaxBandsInUse);
    if (n >= kMaxBandsInUse)
    {
        // Every band in use: slot 63 is never built into a filter, so writing it would add
        // nothing and leave the next rebuild selecting a band the user did not add.
        isOpen_ = false;
        redraw();
        return;
    }
    const CRect& r = owner_->getViewSize();
    // The new band goes where the popup was opened, not where the item was picked. The view's
    // origin is subtracted to get positions relative to the view.
    const float freq = owner_->xToFreq(pressPoint_.x - r.left);
    const float gain = owner_->yToCurveDb(pressPoint_.y - r.top);

    // Clears whatever an earlier band left in the slot. It must come before the specific values
    // below, which it would otherwise overwrite.
    for (int j = 0; j < kParamsPerBand; ++j)
        fx->setParameterAutomated(bandParam(n, j), fx->getParameterDefault(bandParam(n, j)));
    // These values apply if the effect leaves them untouched.
    float bandwidth = 1.0f;
    float q = 0.71f;
    fx->getFilterTypeDefaults(type, &bandwidth, &q);
    fx->setParameterReal(bandParam(n, kBandType), static_cast<float>(type));
    fx->setParameterReal(bandParam(n, kBandFreq), freq);
    fx->setParameterReal(bandParam(n, kBandGain), gain);
    fx->setParameterReal(bandParam(n, kBandBandwidth), bandwidth);
    fx->setParameterReal(bandParam(n, kBandQ), q);
    // A band added in mid-side mode works on the mid channel only.
    if (fx->getParameterReal(kStereoMode) == 1.0f)
        fx->setParameterReal(bandParam(n, kBandOnCh2), 0);
    owner_->selectNewestBand();
    // The count rises only when the slot holds its full settings: with 3 bands, slot 3 is filled
    // first and then the count becomes 4.
    fx->setParameterReal(kNumFilters, static_cast<float>(n + 1));
    isOpen_ = false;
    redraw();
}

bool bwFilterTypePopup::release(const CPoint& where, const long& buttons)
{
    (void)buttons;
    // Lets the user press, drag to an item and let go. A release at the press point is not handled
    // here, so the panel stays open for a separate click; a release outside the panel closes it,
    // as a click does.
    if (isOpen_ && !hitRects_.empty() && where != pressPoint_)
        return click(where);
    return false;
}

bool bwFilterTypePopup::hover(const CPoint& where)
{
    if (!isOpen_ || hitRects_.empty())
    {
        hovered_ = -1;
        return false;
    }
    size_t hit = 0;
    while (hit < hitRects_.size() && !hitRects_[hit].pointInside(where))
        ++hit;
    // Off the items this is the panel's index or the number of rectangles, neither of which
    // matches an item, so no item is highlighted. Redrawing is requested only when the index
    // changes.
    const int32_t index = static_cast<int32_t>(hit);
    if (index != hovered_)
        redraw();
    hovered_ = index;
    return true;
}

void bwFilterTypePopup::buildPreviews()
{
    bwKQ* fx = effect();
    if (fx == nullptr)
        return;
    pointCount_ = kPreviewPoints;
    float frequencies[kPreviewPoints];
    previewFrequencies(frequencies, kPreviewPoints);

    const int count = registeredTypeCount(fx);
    // With type 0 alone there is nothing to list. The previews then stay empty and the next draw
    // tries again, as it does when there is no effect.
    if (count < 2)
        return;
    for (int type = 1; type < count; ++type)
    {
        float* preview = static_cast<float*>(std::malloc(sizeof(float) * kPreviewPoints));
        if (preview == nullptr)
            break;
        // The buffer works in both directions: it goes in holding the frequencies and comes back
        // holding the levels drawItem plots. The shared table is copied because each type
        // overwrites its own buffer.
        std::memcpy(preview, frequencies, sizeof frequencies);
        fx->getFilterTypeResponse(type, preview, pointCount_);
        // Curve and name are added together, so one item index serves both lists.
        previews_.push_back(preview);
        char name[256];
        std::memset(name, 0, sizeof name);
        fx->getFilterTypeName(type, name);
        names_.emplace_back(name);
    }
}

void bwFilterTypePopup::draw(CDrawContext* context)
{
    context->setDrawMode(kAntialias);
    // Done even while the popup is closed, so the curves are normally ready when it opens.
    if (previews_.empty())
        buildPreviews();
    if (!isOpen_)
        return;

    hitRects_.clear();
    context->setFillColor(kTextColour);
    context->setFrameColor(kTextColour);
    if (newBandMode_)
        owner_->drawHandleDot(context, anchor_.x, anchor_.y, kHandleRadius + 1, true);

    const int n = numItems();
    const float height = kItemPitch * static_cast<float>(n - 1) + kPanelExtraHeight;
    const CRect& view = owner_->getViewSize();

    const float offset = newBandMode_ ? kNewBandOffset : 0;
    // On the left side the panel's full width is subtracted too, so that its right edge ends
    // beside the anchor.
    const float left = view.right >= anchor_.x + kRoomToTheRight ? anchor_.x + offset
                                                                 : anchor_.x - offset - kPanelWidth;
    float top;
    // The panel starts 5 pixels above the anchor but is kept in the view. In a view from 0 to 400
    // with a height of 250, an anchor at 300 gives min(145, 295) = 145, and one at 8 gives 5.
    if (view.top + kMargin > anchor_.y - kMargin)
        top = view.top + kMargin;
    else
        top = std::fmin(view.bottom - height - kMargin, anchor_.y - kMargin);

    const CRect panel(left + 1, top - 1, left + kPanelWidth + 0.5f, top - 1 + height);
    context->setFillColor(kPanelFill);
    context->setFrameColor(kTextColour);
    context->setLineWidth(1.5f);
    drawRoundRect(context, panel, 3, kDrawFilledAndStroked);

    const float separator = panel.bottom - kTitleHeight;
    context->moveTo(CPoint(panel.left, separator));
    context->lineTo(CPoint(panel.right, separator));

    context->setFont(kNormalFont);
    context->setFontColor(kTextColour);
    CRect titleRect(panel.left + kMargin, separator, panel.right, panel.bottom - 2);
    drawStringAligned(context, newBandMode_ ? kNewBandTitle : kChangeTitle, titleRect, kLeftText);

    for (int i = 0; i < n; ++i)
        drawItem(context, i, panel.left + kMargin,
                 panel.top + kMargin + kItemPitch * static_cast<float>(i), i == hovered_);
    // Must be added after the items: it covers them all, so placed earlier it would take every
    // click meant for an item.
    hitRects_.push_back(panel);
}

void bwFilterTypePopup::drawItem(CDrawContext* context, int item, float x0, float y0,
                                 bool highlighted)
{
    if (highlighted)
    {
        context->setFillColor(kHoverFill);
        drawRoundRect(context, CRect(x0, y0, x0 + kItemWidth, y0 + kBoxHeight), 4, kDrawFilled);
    }
    // Reaches 2.5 pixels beyond the highlight above and below, 29 pixels in all, so a click
    // slightly off the box still counts.
    hitRects_.emplace_back(x0, y0 - 2.5f, x0 + kItemWidth, y0 + kBoxHeight + 2.5f);

    pointBuffer_.grow(pointCount_ + 2);
    CPoint* points = pointBuffer_.data();
    const float* preview = previews_[static_cast<size_t>(item)];
    const float middle = y0 + kBoxHeight / 2;
    for (int k = 0; k < pointCount_; ++k)
    {
        // A level of 6 dB lies 5.5 pixels above the middle, while -40 dB would be 36.7 below and
        // is held at 11.
        float v = preview[k] * kPixelsPerDb;
        // Also catches a level that is not a number, drawn at the bottom of the box.
        if (!(v > -kMaxSwing))
            v = -kMaxSwing;
        if (v > kMaxSwing)
            v = kMaxSwing;
        points[k] = CPoint(x0 + kPointPitch * static_cast<float>(k), middle - v);
    }
    // Two corners at the bottom close the area under the curve for the fill. The stroke below is
    // given the curve's points alone, so it does not trace these corners.
    points[pointCount_] = CPoint(x0 + kBoxWidth - 0.5f, y0 + kBoxHeight);
    points[pointCount_ + 1] = CPoint(x0 + 0.5f, y0 + kBoxHeight);

    context->setFillColor(kPreviewFill);
    context->setFrameColor(kTextColour);
    context->setLineWidth(1.0f);
    context->drawPolygon(points, pointCount_ + 2, kDrawFilled);
    context->drawPolygon(points, pointCount_, kDrawStroked);

    context->setLineWidth(1.5f);
    context->setFrameColor(kTextColour);
    // Drawn after the curve, so the frame covers the curve's ends at the box's edges.
    drawRoundRect(context, CRect(x0, y0, x0 + kBoxWidth, y0 + kBoxHeight), 2, kDrawStroked);

    context->setFont(kNormalFontSmall);
    context->setFontColor(kTextColour);
    CRect nameRect(x0 + 36, y0, x0 + 122, y0 + 23);
    drawStringAligned(context, names_[static_cast<size_t>(item)].text(), nameRect, kLeftText);
}
