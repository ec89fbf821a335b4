// CDrawContext: the drawing calls of views, drawn with Cairo on an ARGB32 surface.
//
// Coordinates are context coordinates; the context's offset is added to every one (containers
// move it so their children draw in their own coordinates). A call with a coordinate that is
// not finite is skipped (and logged as skipped), so the surface never enters an error state. A
// rectangle, line, ellipse or arc reaching beyond a million pixels is cut to the part near the
// clip before Cairo sees it, which shows the same pixels at once.
// Lines and stroked rectangles of an odd whole line width are drawn on pixel centres: a line at
// y = 10 covers pixel row 10, and a horizontal line from x = 0 to x = 20 covers columns 0 to 19.
#pragma once

#include <string>

#include "vstguiColor.h"
#include "vstguiFont.h"
#include "vstguiGeometry.h"
#include "vstguiShapeClip.h"

#include <CoreGraphics/CoreGraphics.h>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CDrawLog;
struct CGCairoDrawRecord;

class CDrawContext : public CBaseObject
{
public:
    // A context drawing through cr (referenced, its state saved and restored on destruction).
    // bounds is the drawable area in device coordinates, the initial clip; frame is the frame
    // being drawn, or null.
    CDrawContext(cairo_t* cr, const CRect& bounds, CFrame* frame = nullptr);
    ~CDrawContext() override;

    // Lines: moveTo sets the pen, lineTo draws from the pen to the point and moves it.
    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    void drawLine(const CPoint& start, const CPoint& end);
    // numberOfLines segments from pairs of points.
    void drawLines(const CPoint* points, const int32_t& numberOfLines);
    CPoint getPenPosition() const { return penLocation_; }

    // A polygon through the points; stroked it is an open path (no closing segment), filled it
    // is closed.
    void drawPolygon(const CPoint* points, int32_t numberOfPoints,
                     const CDrawStyle drawStyle = kDrawStroked);
    // A rectangle: filled it covers left <= x < right, top <= y < bottom; stroked its outline
    // lies on the pixels just inside that area.
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    // The ellipse inscribed in rect.
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    // An arc of the ellipse inscribed in rect. Angles are degrees measured from straight up,
    // growing counter-clockwise on the screen; the arc runs from startAngle to endAngle in that
    // direction. Filled, it is the pie slice.
    void drawArc(const CRect& rect, const float startAngle, const float endAngle,
                 const CDrawStyle drawStyle = kDrawStroked);
    // One pixel in colour.
    void drawPoint(const CPoint& point, const CColor& color);
    // Fills rect with the fill colour, ignoring the draw mode (no antialiasing).
    void fillRect(const CRect& rect);

    // The text in the current font and font colour, vertically centred on the capital height
    // in rect and aligned horizontally; opaque first fills rect with the fill colour. Text is
    // UTF-8; invalid bytes are drawn as '?'.
    void drawString(const char* string, const CRect& rect, const short opaque = false,
                    const CHoriTxtAlign hAlign = kCenterText);
    // The text with its baseline starting at point.
    void drawString(const char* string, const CPoint& point, bool antialias = true);
    // The advance width of the text in the current font.
    CCoord getStringWidth(const char* string);

    void setLineStyle(CLineStyle style) { lineStyle_ = style; }
    CLineStyle getLineStyle() const { return lineStyle_; }
    void setLineWidth(CCoord width);
    CCoord getLineWidth() const { return frameWidth_; }
    void setDrawMode(CDrawMode mode) { drawMode_ = mode; }
    CDrawMode getDrawMode() const { return drawMode_; }
    void setFillColor(const CColor color) { fillColor_ = color; }
    CColor getFillColor() const { return fillColor_; }
    void setFrameColor(const CColor color) { frameColor_ = color; }
    CColor getFrameColor() const { return frameColor_; }
    void setFontColor(const CColor color) { fontColor_ = color; }
    CColor getFontColor() const { return fontColor_; }
    // Multiplies the alpha of everything drawn (0 to 1).
    void setGlobalAlpha(float alpha);
    float getGlobalAlpha() const { return globalAlpha_; }

    // The font for text; size 0 keeps the font's own size, style -1 its own style. The font is
    // referenced while it is current.
    void setFont(const CFontRef font, const int32_t& size = 0, const int32_t& style = -1);
    CFontRef getFont() const { return font_; }
    CCoord getFontSize() const { return fontSize_; }
    int32_t getFontStyle() const { return fontStyle_; }

    // Clipping in context coordinates; the clip never leaves the context's bounds.
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();

    // The offset added to every coordinate (a container's origin in the frame).
    const CPoint& getOffset() const { return offset_; }
    void setOffset(const CPoint& newOffset) { offset_ = newOffset; }

    // The Quartz context of this drawing, in device coordinates (the offset is not applied),
    // with the current fill and frame colours, line width, alpha and antialiasing. With
    // swapYAxis y grows downwards as here; without, upwards from the bottom of the bounds.
    // Paths drawn on it appear in the log as "cgpath". One at a time: null while one is out.
    // Pair with releaseCGContext.
    CGContextRef beginCGContext(bool swapYAxis = false);
    void releaseCGContext(CGContextRef context);

    CFrame* getFrame() const { return frame_; }
    // The Cairo context underneath (for the platform's own use).
    cairo_t* getCairo() const { return cr_; }

    // Attaches a log of every drawing call (null: none). The log is not owned.
    void setDrawLog(CDrawLog* log) { drawLog_ = log; }
    CDrawLog* getDrawLog() const { return drawLog_; }

protected:
    CDrawContext(const CDrawContext&) = delete;
    void applyStroke();
    static void cgObserver(void* info, const CGCairoDrawRecord* record);
    void applyColor(const CColor& color);
    void applyAntialias();
    void applyFont();
    // Fills (unless style is kDrawStroked) and strokes (unless kDrawFilled) the current Cairo
    // path with the fill and frame settings, then clears it.
    void paintPath(CDrawStyle style);
    // An arc of the ellipse at (cx, cy) with radii rx, ry from cairo angle a1 down to a2, as
    // drawArc draws it: a slice when filled, the curve alone when only stroked.
    void paintArc(double cx, double cy, double rx, double ry, double a1, double a2,
                  CDrawStyle drawStyle);
    // The same for an arc beyond the safe range: only its part near the clip, as outlines.
    void paintHugeArc(double cx, double cy, double rx, double ry, double a1, double a2,
                      CDrawStyle drawStyle);
    // Fills and strokes outlines as paintPath does; with curveOnly (a stroked arc) it strokes
    // only the runs of points on the curve, without the cuts and radii.
    void paintOutlines(const std::vector<vstguiShapeClip::Outline>& outlines, CDrawStyle drawStyle,
                       bool curveOnly);
    // Whether a rectangle in device coordinates lies within the range Cairo draws as given.
    static bool withinSafeRange(const CRect& device);
    // The clip grown by the margin of the current line width: what a shape is cut to.
    vstguiShapeClip::Area grownClip() const;
    void logEntry(const char* op, int32_t style, const CPoint* points, int32_t count,
                  const CRect* rect, bool skipped, const char* text = nullptr,
                  int32_t align = kCenterText, bool opaque = false);

    cairo_t* cr_;
    CRect bounds_;
    CRect clipRect_;
    CPoint offset_;
    CFrame* frame_;
    CPoint penLocation_;
    CColor fillColor_;
    CColor frameColor_;
    CColor fontColor_;
    CCoord frameWidth_;
    CDrawMode drawMode_;
    CLineStyle lineStyle_;
    float globalAlpha_;
    CFontRef font_;
    CCoord fontSize_;
    int32_t fontStyle_;
    CDrawLog* drawLog_;
    CGContextRef cgContext_;
    bool cgSwapped_ = true;
};

// The image surface of an offscreen context, built before the context that draws on it.
struct OffscreenTarget
{
    OffscreenTarget(int32_t width, int32_t height, const CColor& background);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;
    cairo_surface_t* surface;
    cairo_t* context;
};

// A context that draws into its own ARGB32 image surface, cleared to a background colour.
class COffscreenContext : private OffscreenTarget, public CDrawContext
{
public:
    COffscreenContext(int32_t width, int32_t height, const CColor& background = kWhiteCColor);
    COffscreenContext(CFrame* frame, int32_t width, int32_t height,
                      const CColor& background = kWhiteCColor);
    ~COffscreenContext() override;

    cairo_surface_t* getSurface() const { return OffscreenTarget::surface; }
    int32_t getWidth() const { return width_; }
    int32_t getHeight() const { return height_; }

private:
    int32_t width_;
    int32_t height_;
};
