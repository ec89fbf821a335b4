// vstguiShapeClip: shapes far outside the drawable area brought within the range where Cairo
// draws them exactly and at once. Cairo's fixed-point coordinates end near 8e6 pixels, and a
// huge ellipse (1e30 pixels) takes it seconds to minutes; a shape whose device coordinates all
// lie within kSafeCoordinate goes to Cairo unchanged, anything larger is cut to the area the
// clip can show, grown by a margin wider than any stroke, join or antialiasing that could reach
// into the clip from outside it.
#pragma once

#include <initializer_list>
#include <vector>

namespace vstguiShapeClip
{
// Device coordinates up to this magnitude are drawn as given.
constexpr double kSafeCoordinate = 1 << 20;

// An axis-parallel area in device coordinates.
struct Area
{
    double left, top, right, bottom;
};

// The clip grown on every side by a margin for a stroke of lineWidth.
Area grownClip(double left, double top, double right, double bottom, double lineWidth);

// Whether the magnitude of every value is at most kSafeCoordinate.
bool withinSafeRange(std::initializer_list<double> values);

// Each edge moved into the area (so a fill or outline shows the same pixels inside it).
void clampRect(double& left, double& top, double& right, double& bottom, const Area& area);

// The part of the segment from (x0, y0) to (x1, y1) inside the area, in place; false when no
// part of it is inside.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, const Area& area);

// A point of a shape's outline, and whether it lies on the shape's curve (rather than on a cut
// made by the area or on a radius of a slice).
struct OutlinePoint
{
    double x, y;
    bool onCurve;
};
// A convex outline as the left and the right ends of its rows, top to bottom: closed, it runs
// down the left chain and up the right one.
struct Outline
{
    std::vector<OutlinePoint> left, right;
};

// The part inside the area of the ellipse with centre (cx, cy) and radii rx, ry > 0, or of its
// slice of the angles from start to start + sweep (radians, as Cairo's arcs: from +x towards +y
// on the ellipse's unit circle), as closed outlines (one, or two for a slice wider than half a
// turn); none when the shape misses the area. Outlines are sampled on rows of an eighth of a
// pixel. sweep >= 2 pi (or a full ellipse) is the whole ellipse.
std::vector<Outline> ellipseInArea(double cx, double cy, double rx, double ry, double start,
                                   double sweep, const Area& area);
} // namespace vstguiShapeClip
