// The information panel of the selected band: its values, switches and buttons, placed in a
// free spot beside the node, with a hot zone recorded for everything that takes a press.
#include "bwBandHandle.h"

#include <cmath>

#include "bwDrawingHelpers.h"
#include "bwIntervalSet.h"
#include "bwFilterFlags.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "formatSignificant.h"

namespace
{

// Wide enough for the label and value columns and for the buttons placed from its edges by fixed
// offsets. Changing it means checking those offsets, such as the 79 pixels that "delete" reaches
// in from the right.
constexpr float kPanelWidth = 160.0f;
// Rows are 14.5 pixels high but start 13 apart, so neighbouring value rows, and the zones recorded
// for them, overlap by 1.5 pixels.
constexpr float kRowPitch = 13.0f;
// With kEmptyHigh forms an inverted span, low above high, which stands for a stretch of curve with
// no samples.
constexpr float kEmptyLow = 1000000.0f;
constexpr float kEmptyHigh = -1000000.0f;
// Added to the score of a place that does not lie inside the view, so it is never taken.
constexpr float kOutsidePenalty = 100000.0f;

constexpr CColor kPanelFill = {255, 255, 255, 160};
constexpr CColor kDark = {51, 51, 51, 255};
constexpr CColor kSelectedFill = {238, 110, 10, 160};

// Halves go up whatever the sign, 2.5 to 3 and -2.5 to -2, so edges on either side of zero shift
// the same way.
float roundPixel(float v)
{
    return std::floor(v + 0.5f);
}

// Each edge is rounded by itself, so a fractional size can change by a pixel: 10.4 to 20.6 becomes
// 10 to 21.
CRect roundedRect(const CRect& r)
{
    return CRect(roundPixel(r.left), roundPixel(r.top), roundPixel(r.right), roundPixel(r.bottom));
}

// A left edge beyond the right one means that no panel has been placed; a rectangle of zero width
// still counts as placed.
bool panelValid(const CRect& r)
{
    return r.left <= r.right;
}

} // namespace

// Must agree with the rows that drawInfoPanel and drawValueRows draw under the same flags, since
// the panel's height comes from it. A two-channel band with gain, Q and stacking has 5 rows:
// frequency, gain, Q, channels and stack.
int32_t bwBandHandle::rowCount(bwKQ* fx) const
{
    if (typeMask_ & kFilterMasterGain)
        return 1;
    int32_t n = 1 + (fx->numProcessChannelsNow() == 2 ? 1 : 0);
    for (bwFilterFlags bit :
         {kFilterUsesGain, kFilterUsesQ, kFilterUsesBandwidth, kFilterStackable})
        n += (typeMask_ & static_cast<uint32_t>(bit)) ? 1 : 0;
    return n;
}

// Finds the vertical range of a sampled curve between x0 and x1, both measured from the view's
// left edge. The result stays inverted when the curve is null, has no samples or the index range
// is empty.
void bwBandHandle::curveExtent(const float* curve, int32_t count, const float& x0, const float& x1,
                               float& low, float& high) const
{
    low = kEmptyLow;
    high = kEmptyHigh;
    if (!curve || count < 1)
        return;
    const CRect& r = view_->getViewSize();
    const float width = r.right - r.left;
    // Written so that a value that is not a number fails both comparisons and becomes 0, which
    // keeps the cast to an index below defined.
    const auto clampX = [&](float x) { return x > width ? width : (x >= 0.0f ? x : 0.0f); };
    const auto clampIndex = [&](int32_t i) { return i < 0 ? 0 : (i > count - 1 ? count - 1 : i); };
    const int32_t i0 = clampIndex(static_cast<int32_t>(clampX(x0) / kCurveSampleStep));
    // The start index is truncated and the end index rounded to nearest, so with a step of 2 the
    // stretch from 5 to 9 covers samples 2 to 5.
    const int32_t i1 = clampIndex(static_cast<int32_t>(clampX(x1) / kCurveSampleStep + 0.5f));
    if (i1 < i0)
        return;
    // Starting from the empty limits instead of the bare first sample keeps out a sample that is
    // not a number: its comparisons are false, here and in the loop.
    float lo = curve[i0] < kEmptyLow ? curve[i0] : kEmptyLow;
    float hi = curve[i0] > kEmptyHigh ? curve[i0] : kEmptyHigh;
    for (int32_t i = i0 + 1; i <= i1; ++i)
    {
        if (curve[i] < lo)
            lo = curve[i];
        if (curve[i] > hi)
            hi = curve[i];
    }
    // One pixel of margin on both sides, so the panel does not touch the curve's line. A span that
    // is still empty stays inverted after this.
    low = lo - 1.0f;
    high = hi + 1.0f;
}

// Tries three columns, over the node, left of it and right of it, each with one place above and
// one below. The nearest place that avoids the curves and lies inside the view wins; if none does,
// the golden-centred rectangle is the answer.
CRect bwBandHandle::placeInfoPanel(float width, float height)
{
    const CRect& r = view_->getViewSize();
    CRect result = placeGoldenCentered(CRect(0, 0, width, height), r);
    bwKQ* fx = getEffect();
    if (!fx)
        return roundedRect(result);
    // The clearance the node needs: types with a Q also have the ring around the handle.
    const float m = (typeMask_ & kFilterUsesQ) ? kHandleRadius + kQRingRadius : kHandleRadius;
    const float nx = roundPixel(node_.x);
    const float y0 = r.top + view_->curveDbToY(0.0f);
    const float ny = node_.y - y0; // the node's height over the 0 dB line, like the samples
    // In this view mode a two-channel effect has two sum curves to keep clear of, otherwise just
    // the first.
    const bool twoSums = fx->numProcessChannelsNow() == 2 && valueIndexOf(*fx, kViewMode) == 1;
    const int32_t sums = twoSums ? 2 : 1;
    float best = kOutsidePenalty;

    const float lefts[3] = {nx - std::floor(width / 2), nx - width - m - 4, nx + m + 4};
    for (int32_t column = 0; column < 3; ++column)
    {
        const float left = lefts[column], right = left + width;
        // The vertical spans taken within this column, in pixels from the 0 dB line and growing
        // downwards. Positions found here need y0 added before they are frame coordinates.
        bwIntervalSet occupied;
        float span[2];
        curveExtent(samples_.data(), samples_.count(), left - r.left, right - r.left, span[0],
                    span[1]);
        intervalAdd(occupied, span);
        for (int32_t s = 0; s < sums; ++s)
        {
            // The sum curve may hold a different number of values than the band's own samples; the
            // smaller count keeps the reading inside both.
            const int32_t n = view_->getSumValues(s).count() < samples_.count()
                                  ? view_->getSumValues(s).count()
                                  : samples_.count();
            curveExtent(view_->getSumValues(s).data(), n, left - r.left, right - r.left, span[0],
                        span[1]);
            intervalAdd(occupied, span);
        }
        // The side columns start m + 4 pixels from the node and so miss the handle anyway. Types
        // with a bandwidth block its height there as well.
        if (column == 0 || (typeMask_ & kFilterUsesBandwidth))
        {
            span[0] = ny - m;
            span[1] = ny + m;
            intervalAdd(occupied, span);
        }

        CRect candidates[2];
        float scores[2];
        {
            // Asking for height + 8 leaves 4 free pixels above and 4 below the panel; the 4 taken
            // off g is the lower of these margins.
            const float g = intervalGapBefore(occupied, height + 8, ny + height / 2);
            const float bottom = y0 + g - 4;
            candidates[0] = CRect(left, bottom - height, right, bottom);
            // The distance from the node to the panel's nearer edge, here the bottom one and for
            // the place below the top one.
            scores[0] = std::fabs(node_.y - bottom);
        }
        {
            const float g = intervalGapAfter(occupied, height + 8, ny - height / 2);
            const float top = y0 + g + 4;
            candidates[1] = CRect(left, top, right, top + height);
            scores[1] = std::fabs(top - node_.y);
        }
        for (int32_t c = 0; c < 2; ++c)
        {
            float score = scores[c];
            if (!rectInside(candidates[c], r))
                score += kOutsidePenalty;
            // Strictly less, so on a tie the earlier place stays: the centre column before the
            // sides, above before below. A penalised score is never under the starting best.
            if (score < best)
            {
                result = candidates[c];
                best = score;
                // In the centre column nothing can be nearer than this: the node blocks ny - m to
                // ny + m, and with g at ny - m the bottom edge lies m + 4 above the node. The
                // search can stop here.
                if (score <= m + 4)
                    return roundedRect(result);
            }
        }
    }
    return roundedRect(result);
}

// Labels end at 61 and values begin at 64, a gap of 3 pixels. Kind -1, or a null value, draws the
// row without a zone, as the button rows need because they record their own.
void bwBandHandle::drawPanelRow(CDrawContext* context, const CRect& row, const char* label,
                                const char* value, const int32_t& kind, bool bold)
{
    if (!label)
        return;
    context->setFont(kNormalFontSmall, 0, bold ? kBoldFace : 0);
    context->setFontColor(kDark);
    CRect labelRect(row.left, row.top, row.left + 61, row.bottom);
    drawStringAligned(context, label, labelRect, 2);
    if (!value)
        return;
    CRect valueRect(row.left + 64, row.top, row.right, row.bottom);
    drawStringAligned(context, value, valueRect, 0);
    if (kind != -1)
    {
        bwPanelZone zone;
        // The whole row takes the press, label included, while valueRect keeps just the part where
        // the number is shown.
        zone.hit = row;
        zone.kind = kind;
        zone.valueRect = valueRect;
        zone.numberEntry = true;
        zone.text = value;
        zones_.push_back(zone);
    }
}

// Changes the caller's rect: it is rounded and then trimmed to the text area. A rect from 0 to
// 14.5 gives an outline from 3 to 15 and text from 2 to 14.
void bwBandHandle::drawPanelButton(CDrawContext* context, CRect& rect, const char* text,
                                   const bool& selected)
{
    if (!text)
        return;
    rect = roundedRect(rect);
    context->setFont(kNormalFontVerySmall);
    context->setFontColor(kDark);
    context->setFrameColor(kDark);
    context->setFillColor(kSelectedFill);
    context->setLineWidth(0.75f);
    rect.top += 2;
    drawRoundRect(context, CRect(rect.left, rect.top + 1, rect.right - 1, rect.bottom), 1.5f,
                  selected ? kDrawFilledAndStroked : kDrawStroked);
    rect.bottom -= 1;
    drawStringAligned(context, text, rect, 1);
}

namespace
{

// The panel's box and the line above its foot.
void drawPanelBox(CDrawContext* context, const CRect& panel)
{
    context->setFillColor(kPanelFill);
    context->setFrameColor(kDark);
    context->setLineWidth(1.5f);
    drawRoundRect(context, panel, 2.0f, kDrawFilledAndStroked);
    context->moveTo(CPoint(panel.left, panel.bottom - 16.5f));
    context->lineTo(CPoint(panel.right, panel.bottom - 16.5f));
}

// The marker that the type can be changed: a small triangle pointing down, after the type's
// name in foot.
void drawTypeMarker(CDrawContext* context, const CRect& foot, const char* name)
{
    // The width below is measured in the context's current font, so this must be the font the name
    // was drawn in.
    context->setFont(kNormalFontSmall);
    const float x = foot.left + context->getStringWidth(name) + 2;
    const float y = (foot.top + foot.bottom - 6) / 2 + 1.5f;
    // Makes the triangle equilateral: a side of 6 has a height of about 5.196, and half of the
    // remaining 0.804 goes above and below it.
    const float inset = 0.4019239f;
    const CPoint triangle[3] = {CPoint(x, y + inset), CPoint(x + 6, y + inset),
                                CPoint(x + 3, y + 6 - inset)};
    context->setFillColor(kDark);
    context->drawPolygon(triangle, 3, kDrawFilled);
}

} // namespace

void bwBandHandle::recordZone(const CRect& hit, int32_t kind)
{
    bwPanelZone zone;
    zone.hit = hit;
    zone.kind = kind;
    zones_.push_back(zone);
}

// Draws from a copy because drawPanelButton shrinks its rectangle; the zone keeps the full size of
// at.
void bwBandHandle::drawZoneButton(CDrawContext* context, const CRect& at, const char* text,
                                  bool selected, int32_t kind)
{
    CRect drawn = at;
    drawPanelButton(context, drawn, text, selected);
    recordZone(at, kind);
}

void bwBandHandle::drawPanelFoot(CDrawContext* context, bwKQ* fx, const CRect& panel)
{
    context->setFont(kNormalFontSmall);
    context->setFontColor(kDark);
    char name[256] = {};
    fx->getFilterName(band_, name);
    CRect foot(panel.left + 3, panel.bottom - 16, panel.right - 3, panel.bottom - 2);
    drawStringAligned(context, name, foot, 0);
    // This zone spans the whole foot, so it also lies under the bypass and delete zones recorded
    // after it. Code that looks up a press has to allow for the overlap.
    recordZone(foot, kZoneTitle);
    // The master gain has a name but no type marker, bypass or delete.
    if (typeMask_ & kFilterMasterGain)
        return;
    drawTypeMarker(context, foot, name);
    drawZoneButton(context,
                   CRect(panel.right - 41, panel.bottom - 16, panel.right - 3, panel.bottom - 2),
                   "bypass", fx->getParameter(param(kBandBypass)) > 0, kZoneBypass);
    drawZoneButton(context,
                   CRect(panel.right - 79, panel.bottom - 16, panel.right - 43, panel.bottom - 2),
                   "delete", false, kZoneDelete);
}

// Draws one parameter and moves row down by a pitch, so the caller's next row follows without a
// gap for rows that were left out. The text is bold while an edit of that parameter is open.
void bwBandHandle::drawValueRow(CDrawContext* context, bwKQ* fx, CRect& row, const char* label,
                                int32_t offset, int digits, bool sign, const char* suffix,
                                int32_t kind)
{
    char text[64];
    formatSignificant(text, digits, fx->getParameterReal(param(offset)), suffix, sign);
    drawPanelRow(context, row, label, text, kind, openEdits_.count(param(offset)) != 0);
    row.offset(0, kRowPitch);
}

void bwBandHandle::drawValueRows(CDrawContext* context, bwKQ* fx, CRect& row)
{
    const bool master = (typeMask_ & kFilterMasterGain) != 0;
    if (!master)
        drawValueRow(context, fx, row, "Freq:", kBandFreq, 5, false, " Hz", kZoneFreq);
    if (typeMask_ & kFilterUsesGain)
        drawValueRow(context, fx, row, "Gain:", kBandGain, 4, true, " dB", kZoneGain);
    if (master)
        return;
    if (typeMask_ & kFilterUsesQ)
        drawValueRow(context, fx, row, "Q:", kBandQ, 4, false, nullptr, kZoneQ);
    if (typeMask_ & kFilterUsesBandwidth)
        drawValueRow(context, fx, row, "Width:", kBandBandwidth, 4, false, " 8va", kZoneWidth);
}

// The three buttons show one choice made of two switches: both on selects the first, one alone
// selects its own, and with both off none is selected.
void bwBandHandle::drawChannelButtons(CDrawContext* context, bwKQ* fx, const CRect& row)
{
    drawPanelRow(context, row, "Channels:", nullptr, -1, false);
    const float v = row.left + 64;
    const bool midSide = fx->getParameterReal(kStereoMode) == 1.0f;
    const bool on1 = fx->getParameter(param(kBandOnCh1)) > 0;
    const bool on2 = fx->getParameter(param(kBandOnCh2)) > 0;
    drawZoneButton(context, CRect(v, row.top, v + 22, row.bottom), midSide ? "M&S" : "L&R",
                   on1 && on2, kZoneBothChannels);
    drawZoneButton(context, CRect(v + 24, row.top, v + 40, row.bottom), midSide ? "M" : "L",
                   on1 && !on2, kZoneChannel1);
    drawZoneButton(context, CRect(v + 42, row.top, v + 58, row.bottom), midSide ? "S" : "R",
                   on2 && !on1, kZoneChannel2);
}

void bwBandHandle::drawStackButtons(CDrawContext* context, bwKQ* fx, const CRect& row)
{
    drawPanelRow(context, row, "Stack:", nullptr, -1, false);
    const float v = row.left + 64;
    // The stored value counts from 0, so 2 selects "3x". Rounding first makes the comparison with
    // whole numbers exact.
    const float stack = std::floor(fx->getParameterReal(param(kBandStack)) + 0.5f);
    static const char* const labels[4] = {"1x", "2x", "3x", "4x"};
    // Relies on the four stack zone kinds being consecutive, starting at kZoneStack1.
    for (int32_t i = 0; i < 4; ++i)
        drawZoneButton(context, CRect(v + 18 * i, row.top, v + 18 * i + 16, row.bottom), labels[i],
                       stack + 1 == static_cast<float>(i + 1), kZoneStack1 + i);
}

void bwBandHandle::drawInfoPanel(CDrawContext* context)
{
    bwKQ* fx = getEffect();
    if (!fx)
        return;
    // The panel stays put while the button is held after a press on the panel itself.
    if (!(pressPending_ && panelValid(panelRect_)))
        panelRect_ = placeInfoPanel(kPanelWidth, kRowPitch * rowCount(fx) + 25);
    const CRect panel = panelRect_;

    // The zones are rebuilt on each drawing, so they match what is on screen. The body goes in
    // first and covers the panel; the zones of the controls inside it follow.
    zones_.clear();
    recordZone(panel, kZoneBody);
    drawPanelBox(context, panel);
    drawPanelFoot(context, fx, panel);
    CRect row(panel.left + 3, panel.top, panel.right - 3, panel.top + 14.5f);
    drawValueRows(context, fx, row);
    if (typeMask_ & kFilterMasterGain)
        return;
    // Sets the button rows a little apart from the values. Neither this nor the channel row's step
    // of 14 is in rowCount; the fixed part of the height absorbs both.
    row.offset(0, 3);
    if (fx->numProcessChannelsNow() == 2)
    {
        drawChannelButtons(context, fx, row);
        row.offset(0, 14);
    }
    if (typeMask_ & kFilterStackable)
        drawStackButtons(context, fx, row);
}
