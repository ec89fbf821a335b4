// The band curves, the summed response and each band's overlay on the curve view.
#include "bwBandHandle.h"

#include <cmath>
#include <vector>

#include "bwFilterFlags.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "bwMathConstants.h"

namespace
{

constexpr CColor kCurveBoth = {128, 128, 128, 210};
constexpr CColor kCurveCh1 = {10, 200, 10, 180};
constexpr CColor kCurveCh2 = {255, 10, 10, 180};
constexpr CColor kSumBoth = {238, 110, 10, 160};
constexpr CColor kSumCh1 = {30, 200, 10, 160};
constexpr CColor kSumCh2 = {255, 20, 10, 160};
constexpr CColor kWidthShade = {128, 128, 128, 80};
constexpr CColor kDark = {51, 51, 51, 255};

CColor halfAlpha(CColor c)
{
    c.alpha = static_cast<uint8_t>(c.alpha >> 1);
    return c;
}

// A width in pixels within 0 .. 100000; NaN counts as 0.
float clampWidth(float w)
{
    return w > 100000.0f ? 100000.0f : (w >= 0.0f ? w : 0.0f);
}

} // namespace

void bwBandHandle::drawCurve(CDrawContext* context)
{
    bwKQ* fx = getEffect();
    if (!fx || (typeMask_ & kFilterMasterGain))
        return;
    const bool on1 = fx->getParameter(param(kBandOnCh1)) > 0;
    const bool on2 = fx->getParameter(param(kBandOnCh2)) > 0;
    CColor colour = kCurveBoth;
    if (fx->numProcessChannelsNow() != 1 && !(on1 && on2))
    {
        if (on1)
            colour = kCurveCh1;
        else if (on2)
            colour = kCurveCh2;
        else
            colour = halfAlpha(kCurveBoth); // on no channel: it changes nothing, drawn faint
    }
    if (fx->getParameter(param(kBandBypass)) > 0)
        colour = halfAlpha(colour);
    if (hovered_)
        colour = halfAlpha(colour);
    context->setDrawMode(kAntialias);
    context->setFillColor(colour);
    context->setFrameColor(colour);
    const int32_t count = samples_.count();
    if (active_ || hovered_)
        context->drawPolygon(outline_.data(), count + 2, kDrawFilled);
    context->setLineWidth(active_ ? 2.0f : 1.0f);
    context->drawPolygon(outline_.data(), count, kDrawStroked);
}

void bwBandHandle::drawGuideLines(CDrawContext* context)
{
    if (!(typeMask_ &
          (kFilterGuideLeft | kFilterGuideRight | kFilterGuideTop | kFilterGuideBottom)))
        return;
    const CRect& r = view_->getViewSize();
    context->setFrameColor(kDark);
    context->setLineWidth(0.75f);
    const CPoint p(std::floor(node_.x + 0.5f) + 0.5f, std::floor(node_.y + 0.5f) - 0.5f);
    const CPoint ends[4] = {CPoint(r.left, p.y), CPoint(r.right, p.y), CPoint(p.x, r.top),
                            CPoint(p.x, r.bottom)};
    for (int32_t i = 0; i < 4; ++i)
        if (typeMask_ & (static_cast<uint32_t>(kFilterGuideLeft) << i))
        {
            context->moveTo(p);
            context->lineTo(ends[i]);
        }
}

void bwBandHandle::drawOverlay(CDrawContext* context)
{
    bwKQ* fx = getEffect();
    if (!fx)
        return;
    bool clamped = false;
    node_ = nodePosition(clamped);
    drawGuideLines(context);
    const CRect& r = view_->getViewSize();
    if (active_)
    {
        if (typeMask_ & kFilterUsesBandwidth)
        {
            // An empty frequency range makes any width endless: it is kept finite (and a width
            // that is not a number is none), so knobs and shading stay where they can be drawn.
            const float w =
                clampWidth(view_->octavesToDx(fx->getParameterReal(param(kBandBandwidth))));
            const float x1 = node_.x - w / 2, x2 = x1 + w;
            context->setFillColor(kWidthShade);
            context->setFrameColor(kDark);
            context->setLineWidth(0.75f);
            context->drawRect(CRect(x1 - 0.5f, r.top - 1, x2 + 0.5f, r.bottom), kDrawFilled);
            context->moveTo(CPoint(x1, r.top));
            context->lineTo(CPoint(x1, r.bottom));
            context->moveTo(CPoint(x2, r.top));
            context->lineTo(CPoint(x2, r.bottom));
            context->setFillColor(kDark);
            lowKnob_ = CPoint(x1, node_.y);
            highKnob_ = CPoint(x2, node_.y);
            view_->drawHandleDot(context, lowKnob_.x, lowKnob_.y,
                                 pressed_ == kPressLowKnob ? kHandleRadius + 1 : kHandleRadius,
                                 !clamped);
            view_->drawHandleDot(context, highKnob_.x, highKnob_.y,
                                 pressed_ == kPressHighKnob ? kHandleRadius + 1 : kHandleRadius,
                                 !clamped);
        }
        if (typeMask_ & kFilterUsesQ)
        {
            float q = fx->getParameter(param(kBandQ));
            q = q > 1.0f ? 1.0f : (q >= 0.0f ? q : 0.0f);
            const CRect ring(node_.x - kQRingRadius, node_.y - kQRingRadius, node_.x + kQRingRadius,
                             node_.y + kQRingRadius);
            context->setLineWidth(2.0f);
            context->setFrameColor(CColor{51, 51, 51, 255 >> 2});
            context->drawArc(ring, -135.0f, 135.0f, kDrawStroked);
            context->setFrameColor(kDark);
            // The knob's angle in the usual sense (0 to the right, counter-clockwise): 225
            // degrees at the lowest Q, 90 (straight up) in the middle, -45 at the highest.
            const float a = 225.0f - 270.0f * q;
            if (q > 0)
                context->drawArc(ring, a - 90.0f, 135.0f, kDrawStroked);
            const double radians = static_cast<double>(a) * kPi / 180.0;
            const float kx = static_cast<float>(node_.x + kQRingRadius * std::cos(radians));
            const float ky = static_cast<float>(node_.y - kQRingRadius * std::sin(radians));
            context->setFillColor(kDark);
            view_->drawHandleDot(context, kx, ky,
                                 pressed_ == param(kBandQ) ? kHandleRadius + 1 : kHandleRadius,
                                 !clamped);
        }
        drawInfoPanel(context);
    }
    const CColor nodeColour{
        51, 51, 51, static_cast<uint8_t>(fx->getParameter(param(kBandBypass)) > 0 ? 127 : 255)};
    context->setFillColor(nodeColour);
    context->setFrameColor(nodeColour);
    context->setDrawMode(kAntialias);
    view_->drawHandleDot(context, node_.x, node_.y,
                         pressed_ == kPressNode ? kHandleRadius + 1 : kHandleRadius, !clamped);
}

namespace
{

// The sum curves' colours: channel 1, channel 2, both channels. They are drawn faint while the
// first band is hovered.
struct SumColours
{
    CColor ch1 = kSumCh1;
    CColor ch2 = kSumCh2;
    CColor both = kSumBoth;
};

SumColours sumColours(const std::vector<bwBandHandle*>& bands)
{
    SumColours colours;
    if (!bands.empty() && bands[0]->isHovered())
    {
        colours.both = halfAlpha(colours.both);
        colours.ch1 = halfAlpha(colours.ch1);
        colours.ch2 = halfAlpha(colours.ch2);
    }
    return colours;
}

// The View Mode the sums follow: 0 (both channels) in mono, else the parameter's mode (0: both
// channels, 1: each channel, 2: channel 1, 3: channel 2).
int32_t sumViewMode(bwKQ* fx, bool oneChannel)
{
    return oneChannel ? 0 : valueIndexOf(*fx, kViewMode);
}

// Grows the view's first `sums` sums to count samples (and count + 3 points) and clears them.
void clearSums(bwKQDisplay* view, int32_t sums, int32_t count)
{
    for (int32_t s = 0; s < sums; ++s)
    {
        view->getSumValues(s).grow(count);
        view->getSumPoints(s).grow(count + 3);
        for (int32_t i = 0; i < count; ++i)
            view->getSumValues(s)[i] = 0.0f;
    }
}

// Adds a band that is not bypassed into the sums its channels feed in viewMode: in mode 0 with
// the weight of its channels (half each; whole in mono), in mode 1 into each channel's sum, in
// modes 2 and 3 when it is on the channel shown. At most count samples are added.
void addBandToSums(bwKQ* fx, bwBandHandle* band, int32_t viewMode, bool oneChannel,
                   bwKQDisplay* view, int32_t count)
{
    if (fx->getParameter(band->param(kBandBypass)) != 0.0f)
        return;
    const bool on1 = fx->getParameter(band->param(kBandOnCh1)) > 0;
    const bool on2 = fx->getParameter(band->param(kBandOnCh2)) > 0;
    const int32_t n = band->getSamples().count() < count ? band->getSamples().count() : count;
    const float* v = band->getSamples().data();
    const auto add = [&](int32_t s, float weight)
    {
        float* sum = view->getSumValues(s).data();
        for (int32_t i = 0; i < n; ++i)
            sum[i] += weight * v[i];
    };
    switch (viewMode)
    {
    case 0:
    {
        const float weight = oneChannel ? 1.0f : 0.5f * on1 + 0.5f * on2;
        if (weight != 0.0f)
            add(0, weight);
        break;
    }
    case 1:
        if (on1)
            add(0, 1.0f);
        if (on2)
            add(1, 1.0f);
        break;
    case 2:
        if (on1)
            add(0, 1.0f);
        break;
    default:
        if (on2)
            add(0, 1.0f);
        break;
    }
}

// Strokes sum s of the view (pixel offsets from the 0 dB line at y0) in colour; fill also shades
// it down to the 0 dB line.
void drawSumCurve(CDrawContext* context, bwKQDisplay* view, int32_t s, int32_t count, float y0,
                  const CColor& colour, bool fill)
{
    const CRect& r = view->getViewSize();
    const float* sum = view->getSumValues(s).data();
    CPoint* points = view->getSumPoints(s).data();
    for (int32_t i = 0; i < count; ++i)
        points[i] =
            CPoint(r.left + kCurveSampleStep * static_cast<float>(i), curvePointY(y0 + sum[i], r));
    context->setFrameColor(colour);
    context->setFillColor(colour);
    if (fill)
    {
        points[count] = CPoint(r.right, y0);
        points[count + 1] = CPoint(r.left, y0);
        context->drawPolygon(points, count + 2, kDrawFilled);
    }
    context->drawPolygon(points, count, kDrawStroked);
}

} // namespace

void drawTotalCurves(CDrawContext* context, std::vector<bwBandHandle*>& bands, bool fill,
                     bwKQDisplay* view)
{
    bwKQ* fx = view->getEffect();
    if (!fx)
        return;
    const CRect& r = view->getViewSize();
    const SumColours colours = sumColours(bands);
    context->setDrawMode(kAntialias);
    context->setLineWidth(2.0f);
    context->setFrameColor(colours.both);
    const float y0 = r.top + view->curveDbToY(0.0f);
    if (bands.empty())
    {
        context->moveTo(CPoint(r.left, y0));
        context->lineTo(CPoint(r.right, y0));
        return;
    }

    const bool oneChannel = fx->numProcessChannelsNow() == 1;
    const int32_t viewMode = sumViewMode(fx, oneChannel);
    const int32_t sums = viewMode == 1 ? 2 : 1;
    const int32_t count = bands[0]->getSamples().count();
    clearSums(view, sums, count);
    for (bwBandHandle* b : bands)
        addBandToSums(fx, b, viewMode, oneChannel, view, count);

    const CColor perChannel[3] = {colours.ch1, colours.ch2, colours.both};
    if (fill && viewMode == 1)
        buildSumPolygon(context, view->getSumValues(0).data(), view->getSumValues(1).data(), count,
                        view, perChannel);
    // One colour per View Mode; mode 1 draws each channel's sum in that channel's colour.
    const CColor modeColours[4] = {colours.both, colours.ch1, colours.ch1, colours.ch2};
    for (int32_t s = 0; s < sums; ++s)
    {
        const CColor& colour = viewMode == 1 ? perChannel[s] : modeColours[viewMode];
        drawSumCurve(context, view, s, count, y0, colour, fill && viewMode != 1);
    }
}

namespace
{

// What colour a stretch between the two channel sums takes: indices into buildSumPolygon's
// colours, or none where no channel covers it.
enum SumRegion : int32_t
{
    kRegionCh1 = 0,
    kRegionCh2 = 1,
    kRegionBoth = 2,
    kNoRegion = -1
};

// At one sample, the two layers stacked between the channel sums and the 0 dB line, as pixel
// offsets from that line: the first from bottom to middle, the second from middle to top, each
// with the region of the channels that cover it.
struct SumLayers
{
    float bottom;
    float middle;
    float top;
    int32_t first;
    int32_t second;
};

// The layers of one sample from its lower and upper sum and the region each sum covers alone.
// Both sums above the line: the lower is covered by both channels; both below: the upper is.
SumLayers stackLayers(float lower, float upper, int32_t lowerAlone, int32_t upperAlone)
{
    if (upper < 0)
        return {lower, upper, 0, lowerAlone, kRegionBoth};
    if (lower < 0)
        return {lower, 0, upper, lowerAlone, upperAlone};
    return {0, lower, upper, kRegionBoth, upperAlone};
}

// The layers of one sample of the channel sums a (channel 1) and b (channel 2); equal sums
// count channel 2 as the lower.
SumLayers sumLayersAt(float a, float b)
{
    return b <= a ? stackLayers(b, a, kRegionCh2, kRegionCh1)
                  : stackLayers(a, b, kRegionCh1, kRegionCh2);
}

// Fills the layers between the channel sums sample by sample from left to right. It keeps the
// boundary points of each layer so far; where a layer's region changes, the stretch that ended
// there is filled in its region's colour.
class SumRegionFiller
{
public:
    // For at most count samples and a closing point; colours: channel 1, channel 2, both.
    SumRegionFiller(CDrawContext* context, const CColor colours[3], int32_t count)
        : context_(context), colours_(colours)
    {
        bottom_.reserve(count + 1);
        middle_.reserve(count + 1);
        top_.reserve(count + 1);
        polygon_.reserve(2 * (count + 1));
    }

    // Adds the next sample's boundary points with the regions of its two layers; fills each
    // layer's stretch whose region ends at this sample.
    void add(const CPoint& bottom, const CPoint& middle, const CPoint& top, int32_t first,
             int32_t second)
    {
        bottom_.push_back(bottom);
        middle_.push_back(middle);
        top_.push_back(top);
        const int32_t i = static_cast<int32_t>(bottom_.size()) - 1;
        if (i >= 1)
        {
            if (first != first_)
            {
                fillBetween(bottom_, middle_, firstFrom_, i, first_);
                firstFrom_ = i;
            }
            if (second != second_)
            {
                fillBetween(middle_, top_, secondFrom_, i, second_);
                secondFrom_ = i;
            }
        }
        first_ = first;
        second_ = second;
    }

private:
    // The region between boundary lists lower[from..to] and upper[to..from], filled.
    void fillBetween(const std::vector<CPoint>& lower, const std::vector<CPoint>& upper,
                     int32_t from, int32_t to, int32_t region)
    {
        if (region == kNoRegion)
            return;
        polygon_.clear();
        for (int32_t k = from; k <= to; ++k)
            polygon_.push_back(lower[k]);
        for (int32_t k = to; k >= from; --k)
            polygon_.push_back(upper[k]);
        context_->setFillColor(colours_[region]);
        context_->drawPolygon(polygon_.data(), static_cast<int32_t>(polygon_.size()), kDrawFilled);
    }

    CDrawContext* context_;
    const CColor* colours_;
    std::vector<CPoint> bottom_, middle_, top_, polygon_;
    // The regions of the two layers' running stretches and the samples they began at.
    int32_t first_ = kNoRegion, second_ = kNoRegion;
    int32_t firstFrom_ = 0, secondFrom_ = 0;
};

} // namespace

void buildSumPolygon(CDrawContext* context, const float* sum1, const float* sum2, int32_t count,
                     bwKQDisplay* view, const CColor colours[3])
{
    const CRect& r = view->getViewSize();
    const float y0 = r.top + view->curveDbToY(0.0f);
    SumRegionFiller filler(context, colours, count);
    float x = r.left;
    for (int32_t i = 0; i < count; ++i)
    {
        const SumLayers at = sumLayersAt(sum1[i], sum2[i]);
        filler.add(CPoint(x, curvePointY(y0 + at.bottom, r)),
                   CPoint(x, curvePointY(y0 + at.middle, r)),
                   CPoint(x, curvePointY(y0 + at.top, r)), at.first, at.second);
        x += kCurveSampleStep;
    }
    // A point on the 0 dB line at the right edge ends every stretch still running.
    const CPoint end(r.right, y0);
    filler.add(end, end, end, kNoRegion, kNoRegion);
}

void drawBands(CDrawContext* context, std::vector<bwBandHandle*>& bands, bwKQDisplay* view)
{
    if (!view->getEffect())
        return;
    const int32_t n = static_cast<int32_t>(bands.size());
    int32_t activeIndex = 0, hoveredIndex = -1;
    for (int32_t i = 0; i < n; ++i)
    {
        bwBandHandle* b = bands[i];
        b->recomputeCurve();
        b->curveDrawn();
        if (b->isActive())
            activeIndex = i;
        else if (b->isHovered())
            hoveredIndex = i;
        else
            b->drawCurve(context);
    }
    drawTotalCurves(context, bands, activeIndex == 0 && hoveredIndex != 0, view);
    if (activeIndex > 0)
        bands[activeIndex]->drawCurve(context);
    if (hoveredIndex > 0)
        bands[hoveredIndex]->drawCurve(context);
    else if (hoveredIndex == 0)
        drawTotalCurves(context, bands, true, view);
    // The selected band's knobs and panel lie on top of every other overlay.
    for (int32_t i = 0; i < n; ++i)
        if (i != activeIndex)
            bands[i]->drawOverlay(context);
    if (n > 0)
        bands[activeIndex]->drawOverlay(context);
}
