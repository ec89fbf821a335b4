#include "vstguiShapeClip.h"

#include <algorithm>
#include <cmath>

namespace vstguiShapeClip
{
namespace
{
constexpr double kRowsPerPixel = 8;
constexpr double kHalfTurn = M_PI;
constexpr double kFullTurn = 2 * M_PI;

// The bounds on u (the x of a point on the unit circle's plane) of one row of a shape.
struct RowSpan
{
    double low = -1, high = 1;
    bool lowOnCurve = true, highOnCurve = true;
    bool empty = false;
};

// Keeps the part of the span where a u + b >= 0 (the side of a radius through the centre).
void keepSide(RowSpan& span, double a, double b)
{
    if (a == 0)
    {
        span.empty = span.empty || b < 0;
        return;
    }
    const double bound = -b / a;
    if (a > 0 && bound > span.low)
    {
        span.low = bound;
        span.lowOnCurve = false;
    }
    else if (a < 0 && bound < span.high)
    {
        span.high = bound;
        span.highOnCurve = false;
    }
}

// A slice of at most half a turn from `start`, or the whole ellipse.
struct Slice
{
    bool whole;
    double startX, startY, endX, endY; // the unit directions of its two radii
};

// The row at v (the row's y on the unit plane) of the ellipse or slice: the unit disc, then the
// side after the start radius and the side before the end radius.
RowSpan spanOfRow(double v, const Slice& slice)
{
    RowSpan span;
    if (!(std::fabs(v) <= 1))
    {
        span.empty = true;
        return span;
    }
    const double half = std::sqrt(std::max(0.0, 1 - v * v));
    span.low = -half;
    span.high = half;
    if (!slice.whole)
    {
        keepSide(span, -slice.startY, slice.startX * v); // cross(start, p) >= 0
        keepSide(span, slice.endY, -v * slice.endX);     // cross(p, end) >= 0
    }
    span.empty = span.empty || span.low > span.high;
    return span;
}

// The rows an outline is sampled on: an eighth of a pixel apart from top to bottom, and the
// rows of the slice's corners (its centre and the ends of its radii), so that they lie on it.
std::vector<double> rowsOf(double top, double bottom, double cy, double ry, const Slice& slice)
{
    const int steps = static_cast<int>(std::ceil((bottom - top) * kRowsPerPixel));
    std::vector<double> rows;
    for (int i = 0; i < steps; ++i)
        rows.push_back(top + (bottom - top) * i / steps);
    rows.push_back(bottom);
    if (!slice.whole)
        for (const double y : {cy, cy + ry * slice.startY, cy + ry * slice.endY})
            if (y > top && y < bottom)
                rows.push_back(y);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The two ends of one row of an outline, cut to the area; none when the row misses it.
struct Row
{
    bool empty = true;
    OutlinePoint left{}, right{};
};

Row rowAt(double y, double cx, double cy, double rx, double ry, const Slice& slice,
          const Area& area)
{
    Row row;
    const RowSpan span = spanOfRow((y - cy) / ry, slice);
    if (span.empty)
        return row;
    row.left = OutlinePoint{cx + rx * span.low, y, span.lowOnCurve};
    row.right = OutlinePoint{cx + rx * span.high, y, span.highOnCurve};
    if (row.left.x < area.left)
        row.left = OutlinePoint{area.left, y, false};
    if (row.right.x > area.right)
        row.right = OutlinePoint{area.right, y, false};
    row.empty = row.left.x > row.right.x;
    return row;
}

// The shape as seen from one row to the next.
struct Shape
{
    double cx, cy, rx, ry;
    const Slice& slice;
    const Area& area;
};

// Adds the rows strictly between a and b (both not empty) where the ends move by more than
// kRowsPerPixel allows from one row to the next, as near a flat tip, halving the step (to a
// depth that reaches far below a pixel), then b.
void addRowsUpTo(const Row& a, const Row& b, const Shape& shape, int depth, Outline& outline)
{
    constexpr int kMaxDepth = 48;
    const double step = 1 / kRowsPerPixel;
    if (depth < kMaxDepth &&
        (std::fabs(a.left.x - b.left.x) > step || std::fabs(a.right.x - b.right.x) > step))
    {
        const double y = (a.left.y + b.left.y) / 2;
        const Row middle =
            rowAt(y, shape.cx, shape.cy, shape.rx, shape.ry, shape.slice, shape.area);
        if (!middle.empty)
        {
            addRowsUpTo(a, middle, shape, depth + 1, outline);
            addRowsUpTo(middle, b, shape, depth + 1, outline);
            return;
        }
    }
    outline.left.push_back(b.left);
    outline.right.push_back(b.right);
}

Outline outlineOf(double cx, double cy, double rx, double ry, const Slice& slice, const Area& area)
{
    Outline outline;
    const double top = std::max(area.top, cy - ry), bottom = std::min(area.bottom, cy + ry);
    if (!(top <= bottom))
        return outline;
    const Shape shape{cx, cy, rx, ry, slice, area};
    Row previous;
    for (const double y : rowsOf(top, bottom, cy, ry, slice))
    {
        const Row row = rowAt(y, cx, cy, rx, ry, slice, area);
        if (row.empty)
            continue;
        if (previous.empty)
        {
            outline.left.push_back(row.left);
            outline.right.push_back(row.right);
        }
        else
        {
            addRowsUpTo(previous, row, shape, 0, outline);
        }
        previous = row;
    }
    if (outline.left.size() < 2)
        outline = Outline{};
    return outline;
}

Slice sliceOf(double start, double sweep)
{
    const double end = start + sweep;
    return Slice{false, std::cos(start), std::sin(start), std::cos(end), std::sin(end)};
}
} // namespace

Area grownClip(double left, double top, double right, double bottom, double lineWidth)
{
    // A miter reaches at most five line widths from its corner (Cairo's limit of 10). The
    // margin stops at a few thousand pixels, which bounds the rows of an outline; only a stroke
    // some hundreds of pixels wide could reach further in.
    constexpr double kMaxMargin = 4096;
    const double margin = std::min(10 * lineWidth + 8, kMaxMargin);
    return Area{left - margin, top - margin, right + margin, bottom + margin};
}

bool withinSafeRange(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(),
                       [](double v) { return std::fabs(v) <= kSafeCoordinate; });
}

void clampRect(double& left, double& top, double& right, double& bottom, const Area& area)
{
    left = std::clamp(left, area.left, area.right);
    right = std::clamp(right, area.left, area.right);
    top = std::clamp(top, area.top, area.bottom);
    bottom = std::clamp(bottom, area.top, area.bottom);
}

bool clipSegment(double& x0, double& y0, double& x1, double& y1, const Area& area)
{
    // The line as dx y - dy x = k with k from the cross product of the ends, so that it is
    // evaluated near the origin (where the area is) without the cancellation a far end brings.
    // It is followed along its major axis, the minor one computed from it.
    const double dx = x1 - x0, dy = y1 - y0;
    const double k = x1 * y0 - y1 * x0;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double major0 = xMajor ? x0 : y0, major1 = xMajor ? x1 : y1;
    const double dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
    // minor = (sign k + dMinor major) / dMajor, with sign -1 when y is the major axis.
    const double kMajor = xMajor ? k : -k;
    const double lowMajor = xMajor ? area.left : area.top;
    const double highMajor = xMajor ? area.right : area.bottom;
    const double lowMinor = xMajor ? area.top : area.left;
    const double highMinor = xMajor ? area.bottom : area.right;
    if (dMajor == 0)
        return false; // a point: nothing to stroke
    double from = std::max(std::min(major0, major1), lowMajor);
    double to = std::min(std::max(major0, major1), highMajor);
    if (dMinor != 0)
    {
        // The majors where the line crosses the minor sides.
        const double a = (dMajor * lowMinor - kMajor) / dMinor;
        const double b = (dMajor * highMinor - kMajor) / dMinor;
        from = std::max(from, std::min(a, b));
        to = std::min(to, std::max(a, b));
    }
    else if ((kMajor / dMajor) < lowMinor || (kMajor / dMajor) > highMinor)
    {
        return false;
    }
    if (!(from <= to))
        return false;
    if (major0 > major1)
        std::swap(from, to);
    const double minorFrom = (kMajor + dMinor * from) / dMajor;
    const double minorTo = (kMajor + dMinor * to) / dMajor;
    x0 = xMajor ? from : minorFrom;
    y0 = xMajor ? minorFrom : from;
    x1 = xMajor ? to : minorTo;
    y1 = xMajor ? minorTo : to;
    return true;
}

std::vector<Outline> ellipseInArea(double cx, double cy, double rx, double ry, double start,
                                   double sweep, const Area& area)
{
    std::vector<Slice> slices;
    if (!(sweep < kFullTurn))
        slices.push_back(Slice{true, 0, 0, 0, 0});
    else if (sweep <= kHalfTurn)
        slices.push_back(sliceOf(start, sweep));
    else
    {
        slices.push_back(sliceOf(start, kHalfTurn));
        slices.push_back(sliceOf(start + kHalfTurn, sweep - kHalfTurn));
    }
    std::vector<Outline> outlines;
    for (const Slice& slice : slices)
    {
        Outline outline = outlineOf(cx, cy, rx, ry, slice, area);
        if (!outline.left.empty())
            outlines.push_back(std::move(outline));
    }
    return outlines;
}
} // namespace vstguiShapeClip
