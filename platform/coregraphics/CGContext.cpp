// Quartz contexts drawn with Cairo.
#include <CoreGraphics/CGCairo.h>
#include <CoreGraphics/CoreGraphics.h>

#include <cairo.h>

#include <cmath>
#include <new>
#include <vector>

namespace
{

// The drawing settings that save and restore handle together. They are kept here, not in Cairo,
// and drawCurrentPath passes them on just before each draw, so the setters need no Cairo calls.
struct GState
{
    double fill[4] = {0, 0, 0, 1};
    double stroke[4] = {0, 0, 0, 1};
    double lineWidth = 1;
    double alpha = 1;
    bool antialias = true;
    CGLineCap cap = kCGLineCapButt;
    CGLineJoin join = kCGLineJoinMiter;
};

bool isFinite(CGFloat v)
{
    return std::isfinite(v);
}

template <typename... T> bool allFinite(T... v)
{
    return (isFinite(v) && ...);
}

// The negated test also catches NaN, for which every comparison is false, and turns it into 0.
double clamp01(CGFloat v)
{
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

} // namespace

// A reference-counted drawing context around a cairo_t, which it holds by its own reference. saved
// grows and shrinks in step with Cairo's own stack of saved states; the current path lives in
// Cairo, with pathBroken beside it.
struct CGContext
{
    int references = 1;
    cairo_t* cr = nullptr;
    // User space at creation: where the observer's bounds are measured.
    cairo_matrix_t baseMatrix{};
    GState state;
    std::vector<GState> saved;
    // The current path holds a coordinate that is not finite.
    bool pathBroken = false;
    CGCairoDrawObserver observer = nullptr;
    void* observerInfo = nullptr;
};

namespace
{

void applyCap(CGContext* c)
{
    cairo_set_line_cap(c->cr, c->state.cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                              : c->state.cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                 : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(c->cr, c->state.join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                               : c->state.join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                   : CAIRO_LINE_JOIN_MITER);
}

void setColor(double rgba[4], CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    rgba[0] = clamp01(r);
    rgba[1] = clamp01(g);
    rgba[2] = clamp01(b);
    rgba[3] = clamp01(a);
}

void setSource(CGContext* c, const double rgba[4])
{
    // The global alpha is multiplied in at draw time, so a color set before CGContextSetAlpha is
    // affected too: color alpha 0.5 with global alpha 0.5 paints at 0.25.
    cairo_set_source_rgba(c->cr, rgba[0], rgba[1], rgba[2], rgba[3] * c->state.alpha);
}

// The bounding box of the current path in the creation-time user space.
CGRect pathBounds(CGContext* c)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Measures the filled area of the path; the line width of a stroke is not included.
    cairo_path_extents(c->cr, &x1, &y1, &x2, &y2);
    // user -> device
    double xs[4] = {x1, x2, x2, x1};
    double ys[4] = {y1, y1, y2, y2};
    cairo_matrix_t toBase = c->baseMatrix;
    cairo_matrix_invert(&toBase);
    // Starting from opposite infinities lets the first corner set both limits.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(c->cr, &x, &y);
        cairo_matrix_transform_point(&toBase, &x, &y);
        minX = std::fmin(minX, x);
        minY = std::fmin(minY, y);
        maxX = std::fmax(maxX, x);
        maxY = std::fmax(maxY, y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

int pathElements(CGContext* c)
{
    cairo_path_t* path = cairo_copy_path(c->cr);
    int count = 0;
    // Each element is a header followed by its points, and header.length covers both. A move and a
    // line take 2 entries each, so num_data is 4 and the count is 2.
    if (path != nullptr && path->status == CAIRO_STATUS_SUCCESS)
        for (int i = 0; i < path->num_data; i += path->data[i].header.length)
            ++count;
    cairo_path_destroy(path);
    return count;
}

void report(CGContext* c, const char* operation, CGPathDrawingMode mode, CGRect bounds,
            int elements, bool skipped)
{
    // Without an observer the record is not built. The record lives on the stack, so an observer
    // must copy whatever it wants to keep after it returns.
    if (c->observer == nullptr)
        return;
    CGCairoDrawRecord record{};
    record.operation = operation;
    record.mode = mode;
    record.bounds = bounds;
    for (int i = 0; i < 4; ++i)
    {
        record.fill[i] = c->state.fill[i];
        record.stroke[i] = c->state.stroke[i];
    }
    record.lineWidth = c->state.lineWidth;
    record.alpha = c->state.alpha;
    record.antialias = c->state.antialias;
    record.elementCount = elements;
    record.skipped = skipped;
    c->observer(c->observerInfo, &record);
}

// Empties the current path, broken or not.
void clearPath(CGContext* c)
{
    cairo_new_path(c->cr);
    c->pathBroken = false;
}

// Whether a path element may be added to c: false without a context, and false (marking the path
// broken, so that the next draw or clip drops it) when a coordinate is not finite.
bool acceptsPathElement(CGContext* c, bool finite)
{
    if (c == nullptr)
        return false;
    if (!finite)
        c->pathBroken = true;
    return finite;
}

// Draws (or discards) the current path with mode and clears it.
void drawCurrentPath(CGContext* c, CGPathDrawingMode mode, const char* operation)
{
    // A path missing a point would have the wrong shape, so none of it is painted. The observer
    // still hears of the call, with empty bounds and skipped set.
    if (c->pathBroken)
    {
        clearPath(c);
        report(c, operation, mode, CGRectMake(0, 0, 0, 0), 0, true);
        return;
    }
    // Bounds and count are taken now because the path is gone by the time the observer is told.
    const CGRect bounds = pathBounds(c);
    const int elements = pathElements(c);
    cairo_set_antialias(c->cr, c->state.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(c->cr, c->state.lineWidth);
    applyCap(c);
    // Every mode except the pure stroke fills, and the fill is done first so that the stroke lies
    // on top of it.
    const bool fill = mode != kCGPathStroke;
    const bool stroke =
        mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
    const bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
    if (fill)
    {
        cairo_set_fill_rule(c->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        setSource(c, c->state.fill);
        // The preserving call keeps the path for the stroke that may follow; a plain fill would
        // consume it.
        cairo_fill_preserve(c->cr);
    }
    if (stroke)
    {
        setSource(c, c->state.stroke);
        cairo_stroke_preserve(c->cr);
    }
    cairo_new_path(c->cr);
    report(c, operation, mode, bounds, elements, false);
}

bool validRect(CGRect r)
{
    return allFinite(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void addEllipse(CGContext* c, CGRect r)
{
    // The center uses the signed size and the radii its absolute value, so a rectangle with
    // negative width or height gives the same ellipse as its normalized form.
    const double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
    const double rx = std::fabs(r.size.width) / 2, ry = std::fabs(r.size.height) / 2;
    // A zero radius would be a zero scale, which puts Cairo into an error state. Such an ellipse
    // adds nothing to the path.
    if (rx <= 0 || ry <= 0)
        return;
    // The unit circle is stretched by the matrix and the old matrix is then restored. Cairo stores
    // points already transformed, so the path keeps its shape while a later stroke keeps an even
    // line width.
    cairo_save(c->cr);
    cairo_translate(c->cr, cx, cy);
    cairo_scale(c->cr, rx, ry);
    // Starting a new subpath keeps the arc from being joined by a line to the point where the path
    // stood.
    cairo_new_sub_path(c->cr);
    cairo_arc(c->cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(c->cr);
    cairo_restore(c->cr);
}

// Draws one rectangle or ellipse as a path of its own.
void drawShape(CGContext* c, void (*add)(CGContextRef, CGRect), CGRect rect, CGPathDrawingMode mode,
               const char* operation)
{
    if (c == nullptr)
        return;
    // This discards any path the caller was building and also resets the broken mark, so only rect
    // itself can make this draw be skipped.
    CGContextBeginPath(c);
    add(c, rect);
    drawCurrentPath(c, mode, operation);
}

} // namespace

extern "C"
{

    CGContextRef CGCairoContextCreate(cairo_t* cr, CGFloat height, bool flipped)
    {
        if (cr == nullptr || cairo_status(cr) != CAIRO_STATUS_SUCCESS || !isFinite(height))
            return nullptr;
        // Allocation comes before the first change to cr, so a failed creation leaves the caller's
        // cr as it was.
        CGContext* c = new (std::nothrow) CGContext;
        if (c == nullptr)
            return nullptr;
        c->cr = cairo_reference(cr);
        // This save is undone by the last CGContextRelease, giving the matrix, clip and other
        // settings back to the owner of cr. The path is not covered by it, and one already begun
        // is lost on the next line.
        cairo_save(cr);
        cairo_new_path(cr);
        // Cairo's y axis points down and Quartz's points up, so y is mapped to height - y: with
        // height 100, a point at y 10 lands at 90. A surface that is already flipped needs no
        // change.
        if (!flipped)
        {
            cairo_translate(cr, 0, height);
            cairo_scale(cr, 1, -1);
        }
        // Taken after the flip, so the observer's bounds use the same axes as the caller's
        // coordinates.
        cairo_get_matrix(cr, &c->baseMatrix);
        return c;
    }

    void CGCairoContextSetObserver(CGContextRef c, CGCairoDrawObserver observer, void* info)
    {
        if (c == nullptr)
            return;
        c->observer = observer;
        c->observerInfo = info;
    }

    CGContextRef CGContextRetain(CGContextRef c)
    {
        if (c != nullptr)
            ++c->references;
        return c;
    }

    void CGContextRelease(CGContextRef c)
    {
        if (c == nullptr || --c->references > 0)
            return;
        // Undoes the saves that the caller left open; the restore after the loop can then match
        // the one made at creation.
        for (size_t i = 0; i < c->saved.size(); ++i)
            cairo_restore(c->cr);
        cairo_new_path(c->cr);
        cairo_restore(c->cr);
        cairo_destroy(c->cr);
        delete c;
    }

    void CGContextSaveGState(CGContextRef c)
    {
        if (c == nullptr)
            return;
        c->saved.push_back(c->state);
        cairo_save(c->cr);
    }

    void CGContextRestoreGState(CGContextRef c)
    {
        // Ignoring an unmatched restore protects the save made at creation, which would otherwise
        // be popped and leave the final release unbalanced.
        if (c == nullptr || c->saved.empty())
            return;
        // The current path is not part of the state, in Quartz as in Cairo: it survives.
        cairo_restore(c->cr);
        c->state = c->saved.back();
        c->saved.pop_back();
    }

    void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
    {
        if (c != nullptr)
            setColor(c->state.fill, r, g, b, a);
    }

    void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a)
    {
        if (c != nullptr)
            setColor(c->state.stroke, r, g, b, a);
    }

    void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha)
    {
        CGContextSetRGBFillColor(c, gray, gray, gray, alpha);
    }

    void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha)
    {
        CGContextSetRGBStrokeColor(c, gray, gray, gray, alpha);
    }

    void CGContextSetLineWidth(CGContextRef c, CGFloat width)
    {
        // An invalid width leaves the previous one in place.
        if (c != nullptr && isFinite(width) && width >= 0)
            c->state.lineWidth = width;
    }

    void CGContextSetLineCap(CGContextRef c, CGLineCap cap)
    {
        if (c != nullptr)
            c->state.cap = cap;
    }

    void CGContextSetLineJoin(CGContextRef c, CGLineJoin join)
    {
        if (c != nullptr)
            c->state.join = join;
    }

    void CGContextSetAlpha(CGContextRef c, CGFloat alpha)
    {
        if (c != nullptr)
            c->state.alpha = clamp01(alpha);
    }

    void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias)
    {
        if (c != nullptr)
            c->state.antialias = shouldAntialias;
    }

    void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty)
    {
        if (c != nullptr && isFinite(tx) && isFinite(ty))
            cairo_translate(c->cr, tx, ty);
    }

    void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy)
    {
        // A zero or non-finite scale would leave cairo with a singular matrix for good.
        if (c != nullptr && isFinite(sx) && isFinite(sy) && sx != 0 && sy != 0)
            cairo_scale(c->cr, sx, sy);
    }

    void CGContextRotateCTM(CGContextRef c, CGFloat angle)
    {
        if (c != nullptr && isFinite(angle))
            cairo_rotate(c->cr, angle);
    }

    void CGContextClipToRect(CGContextRef c, CGRect rect)
    {
        if (c == nullptr || !validRect(rect))
            return;
        // Clipping in Cairo works on the current path and consumes it, so the caller's path is set
        // aside and appended again afterwards. The matrix does not change in between, so the
        // points return to the same places.
        cairo_path_t* path = cairo_copy_path(c->cr);
        cairo_new_path(c->cr);
        cairo_rectangle(c->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(c->cr);
        if (path != nullptr && path->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(c->cr, path);
        cairo_path_destroy(path);
    }

    void CGContextClip(CGContextRef c)
    {
        if (c == nullptr)
            return;
        // A broken path is dropped and the clip stays as it was, so later drawing is not narrowed
        // by this call.
        if (c->pathBroken)
            clearPath(c);
        else
            cairo_clip(c->cr);
    }

    void CGContextBeginPath(CGContextRef c)
    {
        if (c != nullptr)
            clearPath(c);
    }

    void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y)
    {
        if (acceptsPathElement(c, allFinite(x, y)))
            cairo_move_to(c->cr, x, y);
    }

    void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y)
    {
        if (!acceptsPathElement(c, allFinite(x, y)))
            return;
        // With no current point the line has no start, so its end becomes the start of a new
        // subpath.
        if (cairo_has_current_point(c->cr))
            cairo_line_to(c->cr, x, y);
        else
            cairo_move_to(c->cr, x, y);
    }

    void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                                  CGFloat cp2y, CGFloat x, CGFloat y)
    {
        if (!acceptsPathElement(c, allFinite(cp1x, cp1y, cp2x, cp2y, x, y)))
            return;
        // With no current point the curve begins at its first control point, the same choice Cairo
        // itself makes.
        if (!cairo_has_current_point(c->cr))
            cairo_move_to(c->cr, cp1x, cp1y);
        cairo_curve_to(c->cr, cp1x, cp1y, cp2x, cp2y, x, y);
    }

    void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                         CGFloat endAngle, int clockwise)
    {
        if (!acceptsPathElement(c, allFinite(x, y, radius, startAngle, endAngle)))
            return;
        const double r = std::fabs(radius);
        // The direction is taken in user space, where Cairo's positive angles run from the x axis
        // toward the y axis. In the default y-up space that is counterclockwise, so the clockwise
        // case needs the negative arc.
        if (clockwise)
            cairo_arc_negative(c->cr, x, y, r, startAngle, endAngle);
        else
            cairo_arc(c->cr, x, y, r, startAngle, endAngle);
    }

    void CGContextAddRect(CGContextRef c, CGRect rect)
    {
        if (acceptsPathElement(c, validRect(rect)))
            cairo_rectangle(c->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    }

    void CGContextAddEllipseInRect(CGContextRef c, CGRect rect)
    {
        if (acceptsPathElement(c, validRect(rect)))
            addEllipse(c, rect);
    }

    void CGContextClosePath(CGContextRef c)
    {
        if (c != nullptr && cairo_has_current_point(c->cr))
            cairo_close_path(c->cr);
    }

    bool CGContextIsPathEmpty(CGContextRef c)
    {
        if (c == nullptr)
            return true;
        // A broken path counts as not empty even when no element was accepted, since the caller
        // did try to add one.
        return !cairo_has_current_point(c->cr) && !c->pathBroken;
    }

    CGRect CGContextGetPathBoundingBox(CGContextRef c)
    {
        // Unlike the bounds given to the observer, this box is in the current user space and
        // follows later changes of the matrix.
        if (c == nullptr || !cairo_has_current_point(c->cr))
            return CGRectMake(0, 0, 0, 0);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_path_extents(c->cr, &x1, &y1, &x2, &y2);
        return CGRectMake(x1, y1, x2 - x1, y2 - y1);
    }

    void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode)
    {
        if (c != nullptr)
            drawCurrentPath(c, mode, "path");
    }

    void CGContextFillPath(CGContextRef c)
    {
        CGContextDrawPath(c, kCGPathFill);
    }

    void CGContextEOFillPath(CGContextRef c)
    {
        CGContextDrawPath(c, kCGPathEOFill);
    }

    void CGContextStrokePath(CGContextRef c)
    {
        CGContextDrawPath(c, kCGPathStroke);
    }

    void CGContextFillRect(CGContextRef c, CGRect rect)
    {
        drawShape(c, CGContextAddRect, rect, kCGPathFill, "rect");
    }

    void CGContextStrokeRect(CGContextRef c, CGRect rect)
    {
        drawShape(c, CGContextAddRect, rect, kCGPathStroke, "rect");
    }

    void CGContextFillEllipseInRect(CGContextRef c, CGRect rect)
    {
        drawShape(c, CGContextAddEllipseInRect, rect, kCGPathFill, "ellipse");
    }

    void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect)
    {
        drawShape(c, CGContextAddEllipseInRect, rect, kCGPathStroke, "ellipse");
    }

    void CGContextStrokeLineSegments(CGContextRef c, const CGPoint points[], unsigned long count)
    {
        if (c == nullptr || points == nullptr)
            return;
        CGContextBeginPath(c);
        // Points are taken in pairs, each its own segment, and an odd last one is ignored: count 5
        // draws 0-1 and 2-3. Writing i + 1 < count instead of i < count - 1 avoids an unsigned
        // wrap when count is 0.
        for (unsigned long i = 0; i + 1 < count; i += 2)
        {
            CGContextMoveToPoint(c, points[i].x, points[i].y);
            CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
        }
        // All segments are stroked as one path, so a single coordinate that is not finite causes
        // the whole set to be skipped.
        drawCurrentPath(c, kCGPathStroke, "path");
    }

    void CGContextFlush(CGContextRef c)
    {
        // Makes Cairo finish any pending drawing on the surface, which is needed before other code
        // reads or changes its pixels directly.
        if (c != nullptr)
            cairo_surface_flush(cairo_get_target(c->cr));
    }

    void CGContextSynchronize(CGContextRef c)
    {
        CGContextFlush(c);
    }

} // extern "C"
