#include "bwBoxSlider.h"

#include <algorithm>
#include <cmath>

#include "bwControlTags.h"

namespace
{

// An end as the slider keeps it: inside 0..1, and fallback for a value that is not a number.
float sanitisedEnd(float v, float fallback)
{
    if (std::isnan(v))
        return fallback;
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

bwBoxSlider::bwBoxSlider(const CRect& size, CControlListener* listener, bool horizontal,
                         int32_t lowTag, int32_t highTag)
    : CControl(size, listener, kNoParamTag, nullptr), horizontal(horizontal), lowTag(lowTag),
      highTag(highTag)
{
}

bwBoxSlider::~bwBoxSlider() = default;

void bwBoxSlider::setValues(float newLow, float newHigh)
{
    // The ends come from parameter values, which are stored unclamped: keep the window on 0..1
    // so that drawing and dragging only ever see finite ends in range.
    newLow = sanitisedEnd(newLow, 0.0f);
    newHigh = sanitisedEnd(newHigh, 1.0f);
    if (newLow > newHigh)
        std::swap(newLow, newHigh);
    if (newLow == low && newHigh == high)
        return;
    low = newLow;
    high = newHigh;
    setDirty(true);
}

void bwBoxSlider::getValues(float* outLow, float* outHigh) const
{
    if (outLow != nullptr)
        *outLow = low;
    if (outHigh != nullptr)
        *outHigh = high;
}

void bwBoxSlider::setSpanLimits(const float& minimum, const float& maximum)
{
    minimumSpan = minimum;
    maximumSpan = maximum;
}

void bwBoxSlider::getTags(int32_t* outLowTag, int32_t* outHighTag) const
{
    if (outLowTag != nullptr)
        *outLowTag = lowTag;
    if (outHighTag != nullptr)
        *outHighTag = highTag;
}

void bwBoxSlider::setColors(const CColor& background, const CColor& bar)
{
    backgroundColour = background;
    barColour = bar;
    setDirty(true);
}

void bwBoxSlider::draw(CDrawContext* context)
{
    context->setDrawMode(kAntialias);
    context->setFrameColor(backgroundColour);
    context->setFillColor(backgroundColour);
    context->drawRect(size, kDrawFilledAndStroked);

    trackRect = size;
    trackRect.inset(1, 1);
    barRect = size;
    if (horizontal)
    {
        const CCoord length = trackRect.width();
        barRect.left = trackRect.left + length * low;
        barRect.right = trackRect.left + length * high;
        capSize = barRect.height();
    }
    else
    {
        const CCoord length = trackRect.height();
        barRect.top = trackRect.bottom - length * high;
        barRect.bottom = trackRect.bottom - length * low;
        capSize = barRect.width();
    }

    // A capsule: a disc at each end joined by a rectangle 2 pixels thinner than the discs.
    const CRect& b = barRect;
    const CCoord t = capSize;
    context->setFillColor(barColour);
    if (horizontal)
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
    newLow = low + delta;
    newHigh = high + delta;
    if (newLow < 0)
    {
        newHigh = newHigh - newLow;
        newLow = 0;
    }
    else if (newHigh > 1)
    {
        newLow = newLow + (1 - newHigh);
        newHigh = 1;
    }
}

void bwBoxSlider::openGestures()
{
    if (listener != nullptr)
        listener->controlBeginEdit(this);
    if (CFrame* frame = getFrame())
    {
        frame->beginEdit(lowTag);
        frame->beginEdit(highTag);
    }
}

void bwBoxSlider::closeGestures()
{
    if (listener != nullptr)
        listener->controlEndEdit(this);
    if (CFrame* frame = getFrame())
    {
        frame->endEdit(lowTag);
        frame->endEdit(highTag);
    }
}

void bwBoxSlider::endDrag()
{
    if (dragMode == 0)
        return;
    dragMode = 0;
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
    const float halfSpan = (high - low) * 0.5f;
    lastPoint = where;
    const CCoord t = capSize;

    if (barRect.pointInside(where))
    {
        dragMode = 3;
        if (horizontal)
        {
            if (where.x <= barRect.left + t)
                dragMode = 1;
            else if (where.x >= barRect.right - t)
                dragMode = 2;
        }
        else
        {
            if (where.y <= barRect.top + t)
                dragMode = 2;
            else if (where.y >= barRect.bottom - t)
                dragMode = 1;
        }
        openGestures();
        setDirty(true);
        return kMouseEventHandled;
    }

    // Beside the bar: page by half the span toward the press.
    const bool up = horizontal ? where.x >= barRect.right : where.y <= barRect.top;
    float newLow = 0, newHigh = 0;
    shiftWindow(up ? halfSpan : -halfSpan, newLow, newHigh);
    if (newLow == low && newHigh == high)
        return kMouseEventHandled;

    remember();
    openGestures();
    low = newLow;
    high = newHigh;
    if (listener != nullptr)
        listener->valueChanged(this);
    setDirty(true);
    closeGestures();
    forget();
    return kMouseEventHandled;
}

CMouseEventResult bwBoxSlider::onMouseMoved(CPoint& where, const long& buttons)
{
    (void)buttons;
    const CCoord length = horizontal ? trackRect.width() : trackRect.height();
    float f = 0;
    if (length > 0)
        f = horizontal ? (where.x - lastPoint.x) / length : (lastPoint.y - where.y) / length;
    if (!std::isfinite(f))
        f = 0;

    float newLow = low, newHigh = high;
    switch (dragMode)
    {
    case 2:
        if (high + f < low + minimumSpan)
            newHigh = low + minimumSpan;
        else
            newHigh = std::min({high + f, low + maximumSpan, 1.0f});
        // A low end within the minimum span of 1 must not push the high end past 1.
        newHigh = std::min(newHigh, 1.0f);
        break;
    case 1:
    {
        float lowerBound = high - maximumSpan;
        if (!(lowerBound > 0))
            lowerBound = 0;
        if (lowerBound > low + f)
            newLow = lowerBound;
        else
            newLow = std::min(low + f, high - minimumSpan);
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

    if (newLow != low || newHigh != high)
    {
        low = newLow;
        high = newHigh;
        remember();
        if (listener != nullptr)
            listener->valueChanged(this);
        setDirty(true);
        forget();
    }
    lastPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult bwBoxSlider::onMouseUp(CPoint& where, const long& buttons)
{
    (void)buttons;
    lastPoint = where;
    endDrag();
    return kMouseEventHandled;
}
