#include "bwBoxSlider.h"

#include <algorithm>
#include <cmath>

#include "bwControlTags.h"

namespace
{

// How close to 0 or 1 a shifted end counts as the edge itself: far below a pixel of any track,
// far above the rounding of a sum of two ends.
constexpr float kEdgeSnap = 1e-6f;

// An end as the slider keeps it: inside 0..1, and fallback for a value that is not a number.
float sanitisedEnd(float v, float fallback)
{
    // This test has to come before the clamp: comparisons with NaN are false, so std::clamp would
    // hand it back unchanged. Infinities need no test, as they clamp to 0 or 1.
    if (std::isnan(v))
        return fallback;
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

bwBoxSlider::bwBoxSlider(const CRect& size, CControlListener* listener, bool horizontal,
                         int32_t lowTag, int32_t highTag)
    : CControl(size, listener, kNoParamTag, nullptr), horizontal_(horizontal), lowTag_(lowTag),
      highTag_(highTag)
{
}

bwBoxSlider::~bwBoxSlider() = default;

void bwBoxSlider::setValues(float newLow, float newHigh)
{
    // The ends come from parameter values, which are stored unclamped: keep the window on 0..1
    // so that drawing and dragging only ever see finite ends in range.
    newLow = sanitisedEnd(newLow, 0.0f);
    newHigh = sanitisedEnd(newHigh, 1.0f);
    // Swapping follows the clamping: (1.3, 0.4) becomes (1.0, 0.4) and is stored as 0.4 and 1.0.
    // The span limits are not applied to values set here.
    if (newLow > newHigh)
        std::swap(newLow, newHigh);
    if (newLow == low_ && newHigh == high_)
        return;
    low_ = newLow;
    high_ = newHigh;
    setDirty(true);
}

void bwBoxSlider::getValues(float* outLow, float* outHigh) const
{
    if (outLow != nullptr)
        *outLow = low_;
    if (outHigh != nullptr)
        *outHigh = high_;
}

// The present ends stay as they are; the limits first count when an end is next dragged in
// onMouseMoved.
void bwBoxSlider::setSpanLimits(const float& minimum, const float& maximum)
{
    minimumSpan_ = minimum;
    maximumSpan_ = maximum;
}

void bwBoxSlider::getTags(int32_t* outLowTag, int32_t* outHighTag) const
{
    if (outLowTag != nullptr)
        *outLowTag = lowTag_;
    if (outHighTag != nullptr)
        *outHighTag = highTag_;
}

void bwBoxSlider::setColors(const CColor& background, const CColor& bar)
{
    backgroundColour_ = background;
    barColour_ = bar;
    setDirty(true);
}

void bwBoxSlider::draw(CDrawContext* context)
{
    context->setDrawMode(kAntialias);
    context->setFrameColor(backgroundColour_);
    context->setFillColor(backgroundColour_);
    context->drawRect(size_, kDrawFilledAndStroked);

    trackRect_ = size_;
    // The values 0..1 map onto the box less one pixel at each side. With a track from 11 to 111,
    // the ends 0.25 and 0.75 put the bar at 36 to 86.
    trackRect_.inset(1, 1);
    barRect_ = size_;
    if (horizontal_)
    {
        const CCoord length = trackRect_.width();
        barRect_.left = trackRect_.left + length * low_;
        barRect_.right = trackRect_.left + length * high_;
        capSize_ = barRect_.height();
    }
    else
    {
        const CCoord length = trackRect_.height();
        // Pixel y grows downward, so the high end gives the top edge and both ends are measured up
        // from the bottom.
        barRect_.top = trackRect_.bottom - length * high_;
        barRect_.bottom = trackRect_.bottom - length * low_;
        capSize_ = barRect_.width();
    }

    // A capsule: a disc at each end joined by a rectangle 2 pixels thinner than the discs.
    const CRect& b = barRect_;
    const CCoord t = capSize_;
    context->setFillColor(barColour_);
    if (horizontal_)
    {
        context->drawEllipse(CRect(b.left + 1, b.top + 1, b.left + t - 1, b.bottom - 1),
                             kDrawFilled);
        context->drawEllipse(CRect(b.right - t + 1, b.top + 1, b.right - 1, b.bottom - 1),
                             kDrawFilled);
        context->drawRect(CRect(b.left + t / 2, b.top + 2, b.right - t / 2, b.bottom - 2),
                          kDrawFilled);
    }
    else
    {
        context->drawEllipse(CRect(b.left + 1, b.top + 1, b.right - 1, b.top + t - 1), kDrawFilled);
        context->drawEllipse(CRect(b.left + 1, b.bottom - t + 1, b.right - 1, b.bottom - 1),
                             kDrawFilled);
        context->drawRect(CRect(b.left + 2, b.top + t / 2, b.right - 2, b.bottom - t / 2),
                          kDrawFilled);
    }
    setDirty(false);
}

void bwBoxSlider::shiftWindow(float delta, float& newLow, float& newHigh) const
{
    newLow = low_ + delta;
    newHigh = high_ + delta;
    // An end that arrives within float rounding of an edge (a page of exactly the distance to
    // it misses by an ulp) lands on the edge, and the span is taken from the stored ends: a
    // window already at the edge then stays exactly where it is.
    const float span = high_ - low_;
    if (newLow < kEdgeSnap)
    {
        newLow = 0;
        newHigh = span;
    }
    else if (newHigh > 1 - kEdgeSnap)
    {
        newLow = 1 - span;
        newHigh = 1;
    }
}

// The control's own tag names no parameter, so the frame is told about the low and high tags
// separately. Each call here needs one closeGestures.
void bwBoxSlider::openGestures()
{
    if (listener_ != nullptr)
        listener_->controlBeginEdit(this);
    if (CFrame* frame = getFrame())
    {
        frame->beginEdit(lowTag_);
        frame->beginEdit(highTag_);
    }
}

void bwBoxSlider::closeGestures()
{
    if (listener_ != nullptr)
        listener_->controlEndEdit(this);
    if (CFrame* frame = getFrame())
    {
        frame->endEdit(lowTag_);
        frame->endEdit(highTag_);
    }
}

void bwBoxSlider::endDrag()
{
    // Makes the call harmless without a drag, as on the release after a page. The mode is cleared
    // before the callbacks, so a nested call from the listener also stops here.
    if (dragMode_ == 0)
        return;
    dragMode_ = 0;
    // Holds a reference while the listener runs, since it might drop the view; setDirty still uses
    // the object afterwards, so forget comes last.
    remember();
    closeGestures();
    setDirty(true);
    forget();
}

CMouseEventResult bwBoxSlider::onMouseDown(CPoint& where, const long& buttons)
{
    (void)buttons;
    // A press while a drag is still open (its release never came, or a second button went
    // down): that drag ends here, so that every gesture opened is closed exactly once.
    endDrag();
    const float halfSpan = (high_ - low_) * 0.5f;
    lastPoint_ = where;
    const CCoord t = capSize_;

    if (barRect_.pointInside(where))
    {
        dragMode_ = 3;
        if (horizontal_)
        {
            // Each grab zone is as long as the bar is thick: for a bar from 36 to 86 and a cap of
            // 20, x up to 56 takes the low end and x from 66 the high end. On a bar too short for
            // both zones, the first test wins.
            if (where.x <= barRect_.left + t)
                dragMode_ = 1;
            else if (where.x >= barRect_.right - t)
                dragMode_ = 2;
        }
        else
        {
            if (where.y <= barRect_.top + t)
                dragMode_ = 2;
            else if (where.y >= barRect_.bottom - t)
                dragMode_ = 1;
        }
        openGestures();
        setDirty(true);
        return kMouseEventHandled;
    }

    // Beside the bar: page by half the span toward the press.
    const bool up = horizontal_ ? where.x >= barRect_.right : where.y <= barRect_.top;
    float newLow = 0, newHigh = 0;
    shiftWindow(up ? halfSpan : -halfSpan, newLow, newHigh);
    // A window already against the border, such as 0.5..1 paged up, comes back unchanged and opens
    // no gesture.
    if (newLow == low_ && newHigh == high_)
        return kMouseEventHandled;

    remember();
    openGestures();
    low_ = newLow;
    high_ = newHigh;
    if (listener_ != nullptr)
        listener_->valueChanged(this);
    setDirty(true);
    closeGestures();
    forget();
    return kMouseEventHandled;
}

CMouseEventResult bwBoxSlider::onMouseMoved(CPoint& where, const long& buttons)
{
    (void)buttons;
    const CCoord length = horizontal_ ? trackRect_.width() : trackRect_.height();
    float f = 0;
    // The track has no length before the first draw, and the division is skipped then. Upward
    // movement counts as positive on a vertical slider.
    if (length > 0)
        f = horizontal_ ? (where.x - lastPoint_.x) / length : (lastPoint_.y - where.y) / length;
    if (!std::isfinite(f))
        f = 0;

    float newLow = low_, newHigh = high_;
    switch (dragMode_)
    {
    case 2:
        // With low at 0.25 and limits of 0.1 and 0.5, the high end stays within 0.35..0.75.
        if (high_ + f < low_ + minimumSpan_)
            newHigh = low_ + minimumSpan_;
        else
            newHigh = std::min({high_ + f, low_ + maximumSpan_, 1.0f});
        // A low end within the minimum span of 1 must not push the high end past 1.
        newHigh = std::min(newHigh, 1.0f);
        break;
    case 1:
    {
        // The lowest place the maximum span allows: high at 0.75 and a limit of 0.5 give 0.25. The
        // negated test also turns a NaN into 0.
        float lowerBound = high_ - maximumSpan_;
        if (!(lowerBound > 0))
            lowerBound = 0;
        if (lowerBound > low_ + f)
            newLow = lowerBound;
        else
            newLow = std::min(low_ + f, high_ - minimumSpan_);
        // A high end within the minimum span of 0 must not pull the low end below 0.
        newLow = std::max(newLow, 0.0f);
        break;
    }
    case 3:
        shiftWindow(f, newLow, newHigh);
        break;
    default:
        break;
    }

    if (newLow != low_ || newHigh != high_)
    {
        low_ = newLow;
        high_ = newHigh;
        remember();
        if (listener_ != nullptr)
            listener_->valueChanged(this);
        setDirty(true);
        forget();
    }
    // Updated even when a limit held the end, so reversing the pointer moves the end at once.
    lastPoint_ = where;
    return kMouseEventHandled;
}

CMouseEventResult bwBoxSlider::onMouseUp(CPoint& where, const long& buttons)
{
    (void)buttons;
    lastPoint_ = where;
    endDrag();
    return kMouseEventHandled;
}
