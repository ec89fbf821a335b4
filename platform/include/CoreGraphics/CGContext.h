// A Quartz drawing context: graphics state (colours, line width, alpha, antialiasing, the
// current transformation and clip), one current path, and the calls that build and draw it.
//
// A path element with a coordinate that is not finite marks the current path as broken: the
// next drawing call discards it without drawing, so the context never enters an error state.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct CGContext* CGContextRef;

    typedef enum CGPathDrawingMode
    {
        kCGPathFill = 0,
        kCGPathEOFill = 1,
        kCGPathStroke = 2,
        kCGPathFillStroke = 3,
        kCGPathEOFillStroke = 4
    } CGPathDrawingMode;

    typedef enum CGLineCap
    {
        kCGLineCapButt = 0,
        kCGLineCapRound = 1,
        kCGLineCapSquare = 2
    } CGLineCap;

    typedef enum CGLineJoin
    {
        kCGLineJoinMiter = 0,
        kCGLineJoinRound = 1,
        kCGLineJoinBevel = 2
    } CGLineJoin;

    // Reference counting: a context lives until its last reference is released.
    CGContextRef CGContextRetain(CGContextRef c);
    void CGContextRelease(CGContextRef c);

    // Graphics state stack.
    void CGContextSaveGState(CGContextRef c);
    void CGContextRestoreGState(CGContextRef c);

    // Graphics state. Colour components and alpha are 0 to 1.
    void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue,
                                  CGFloat alpha);
    void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue,
                                    CGFloat alpha);
    void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha);
    void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha);
    void CGContextSetLineWidth(CGContextRef c, CGFloat width);
    void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
    void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
    void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
    void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias);

    // Current transformation.
    void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
    void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
    void CGContextRotateCTM(CGContextRef c, CGFloat angle);

    // Clipping: intersects the clip with a rectangle or with the current path (which is consumed).
    void CGContextClipToRect(CGContextRef c, CGRect rect);
    void CGContextClip(CGContextRef c);

    // Path construction. Angles are in radians; clockwise 0 sweeps with growing angle.
    void CGContextBeginPath(CGContextRef c);
    void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
    void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
    void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                                  CGFloat cp2y, CGFloat x, CGFloat y);
    void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                         CGFloat endAngle, int clockwise);
    void CGContextAddRect(CGContextRef c, CGRect rect);
    void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
    void CGContextClosePath(CGContextRef c);
    bool CGContextIsPathEmpty(CGContextRef c);
    // The bounding box of the current path in user space (a zero rectangle for an empty path).
    CGRect CGContextGetPathBoundingBox(CGContextRef c);

    // Drawing. Each call consumes the current path.
    void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
    void CGContextFillPath(CGContextRef c);
    void CGContextEOFillPath(CGContextRef c);
    void CGContextStrokePath(CGContextRef c);
    void CGContextFillRect(CGContextRef c, CGRect rect);
    void CGContextStrokeRect(CGContextRef c, CGRect rect);
    void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
    void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect);
    void CGContextStrokeLineSegments(CGContextRef c, const CGPoint points[], unsigned long count);

    // Finishes pending drawing on the context's surface.
    void CGContextFlush(CGContextRef c);
    void CGContextSynchronize(CGContextRef c);

#ifdef __cplusplus
}
#endif
