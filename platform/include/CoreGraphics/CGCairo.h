// The stand-in's bridge between Quartz contexts and Cairo: the GUI kit creates the Quartz
// context of a drawing on the Cairo context it draws with, and may watch what is drawn.
#pragma once

#include <CoreGraphics/CGContext.h>

typedef struct _cairo cairo_t;

#ifdef __cplusplus
extern "C"
{
#endif

    // Creates a Quartz context (one reference) drawing through cr, whose surface, clip and current
    // transformation it starts from; cr's own state is saved here and restored when the context
    // is released. With flipped false, user space has its origin at the bottom left of a space
    // `height` units high and y grows upwards, as on a Quartz window; with flipped true user space
    // is cr's own (y downwards). Fill and stroke start black, line width 1, alpha 1, antialiased.
    CGContextRef CGCairoContextCreate(cairo_t* cr, CGFloat height, bool flipped);

    // What one drawing call of a context did.
    typedef struct CGCairoDrawRecord
    {
        // "path" (CGContextDrawPath and its shorthands), "rect" or "ellipse".
        const char* operation;
        CGPathDrawingMode mode;
        // Bounding box of what was drawn, in the user space the context was created with.
        CGRect bounds;
        CGFloat fill[4];
        CGFloat stroke[4];
        CGFloat lineWidth;
        CGFloat alpha;
        bool antialias;
        // Path elements of the drawn path (move, line, curve, close) as cairo counts them.
        int elementCount;
        // The path held a coordinate that is not finite and was discarded undrawn.
        bool skipped;
    } CGCairoDrawRecord;

    typedef void (*CGCairoDrawObserver)(void* info, const CGCairoDrawRecord* record);

    // Calls observer(info, record) after every drawing call of c; null stops it.
    void CGCairoContextSetObserver(CGContextRef c, CGCairoDrawObserver observer, void* info);

#ifdef __cplusplus
}
#endif
