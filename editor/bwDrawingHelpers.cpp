/*
 * Stateless helpers for the views: two work out rectangles, and two draw into the context they are
 * given, doing nothing when it is null.
 */
#include "bwDrawingHelpers.h"

#include <cmath>

#include "bwMathConstants.h"

void drawStringAligned(CDrawContext* context, const char* text, CRect& rect, int32_t alignment)
{
    if (context == nullptr || text == nullptr)
        return;
    CHoriTxtAlign align = kLeftText;
    if (alignment == 1)
        align = kCenterText;
    else if (alignment == 2)
        align = kRightText;
    context->drawString(text, rect, false, align);
}

bool rectInside(const CRect& a, const CRect& b)
{
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

CRect placeGoldenCentered(const CRect& size, const CRect& container)
{
    const float w = size.right - size.left;
    const float h = size.bottom - size.top;
    const float left = (container.left + container.right - w) / 2;
    // The weights add up to 1, giving a point between the two edges: a container from 100 to 600
    // has it at about 291, so a height of 80 starts at about 251.
    const float top = 0.618034f * container.top + 0.381966f * container.bottom - h / 2;
    return CRect(left, top, left + w, top + h);
}

void drawRoundRect(CDrawContext* context, const CRect& rect, const float& radius,
                   const int32_t& style)
{
    if (context == nullptr)
        return;
    // The path goes straight to Quartz, so the context's offset is added to the coordinates by
    // hand.
    const CPoint& offset = context->getOffset();
    const CGFloat l = rect.left + offset.x + 0.5;
    const CGFloat t = rect.top + offset.y - 0.5;
    const CGFloat r = rect.right + offset.x + 0.5;
    const CGFloat b = rect.bottom + offset.y - 0.5;
    const CGFloat rad = radius;
    CGContextRef cg = context->beginCGContext(true);
    if (cg == nullptr)
        return;
    CGContextBeginPath(cg);
    // Quartz joins each arc to the end of the previous one with a straight line, which forms the
    // sides; the arcs must therefore follow each other around the outline.
    CGContextAddArc(cg, l + rad, t + rad, rad, kPi, 3 * kPi / 2, 0);
    CGContextAddArc(cg, r - rad, t + rad, rad, 3 * kPi / 2, 0, 0);
    CGContextAddArc(cg, r - rad, b - rad, rad, 0, kPi / 2, 0);
    CGContextAddArc(cg, l + rad, b - rad, rad, kPi / 2, kPi, 0);
    CGContextClosePath(cg);
    CGContextDrawPath(cg, style == 1   ? kCGPathFill
                          : style == 2 ? kCGPathFillStroke
                                       : kCGPathStroke);
    // Pairs with beginCGContext; the early return above has obtained nothing to give back.
    context->releaseCGContext(cg);
}
