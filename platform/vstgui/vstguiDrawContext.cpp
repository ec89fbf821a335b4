/*
 * Turns drawing calls in a view's own coordinates into Cairo operations, for the screen or for an
 * offscreen image. A shape call checks its numbers, adds offset_, brings far-away geometry close
 * to the clip through vstguiShapeClip, builds a path and paints it with the current colours, width
 * and mode. Colour, width and font live in members and reach Cairo only through the apply helpers
 * just before painting, so the helpers must run again for each operation. If a draw log is
 * attached, calls are also recorded there, in offset coordinates, including those skipped for
 * non-finite input. A CG context can be opened over the same Cairo context, one at a time, and
 * reports its paths to the same log.
 */
#include "vstguiDrawContext.h"

#include <CoreGraphics/CGCairo.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "vstguiDrawLog.h"
#include "vstguiShapeClip.h"

namespace
{

bool isFinite(CCoord v)
{
    return std::isfinite(v);
}

bool finitePoint(const CPoint& p)
{
    return isFinite(p.x) && isFinite(p.y);
}

bool finiteRect(const CRect& r)
{
    return isFinite(r.left) && isFinite(r.top) && isFinite(r.right) && isFinite(r.bottom);
}

// Text options shared by every context: grey antialiasing without hinting, so the same text
// gives the same pixels wherever it is drawn.
const cairo_font_options_t* textOptions()
{
    // Built on first use and kept until the process ends, so callers must not destroy the returned
    // options.
    static cairo_font_options_t* options = []
    {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        return o;
    }();
    return options;
}

// The text as valid UTF-8: every byte that does not start a well-formed sequence becomes '?'.
std::string sanitizeUtf8(const char* text)
{
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s)
    {
        const unsigned char c = *s;
        // Length stays 0 for a stray continuation byte or a byte from 0xF8 up, which then fails
        // the validity test below.
        int length = 0;
        uint32_t minimum = 0;
        if (c < 0x80)
            length = 1;
        else if ((c & 0xE0) == 0xC0)
            length = 2, minimum = 0x80;
        else if ((c & 0xF0) == 0xE0)
            length = 3, minimum = 0x800;
        else if ((c & 0xF8) == 0xF0)
            length = 4, minimum = 0x10000;
        bool valid = length > 0;
        // The shift leaves just the payload bits of the lead byte. For C3 A9 the mask is 0x7F >> 2
        // = 0x1F, giving 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        uint32_t code = length == 1 ? c : (c & (0x7F >> length));
        for (int i = 1; valid && i < length; ++i)
        {
            // The terminating zero is not a continuation byte, so a sequence cut off by the end of
            // the string stops here and nothing behind the terminator is read.
            if ((s[i] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (s[i] & 0x3F);
        }
        // Rejects overlong forms, surrogates and codes above 0x10FFFF. C0 80 decodes to 0, below
        // the minimum 0x80, and so comes out as two question marks, one for each byte.
        if (valid && length > 1 &&
            (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid)
        {
            out.append(reinterpret_cast<const char*>(s), static_cast<size_t>(length));
            s += length;
        }
        else
        {
            out.push_back('?');
            // Moves on by one byte only, so a good character right after a broken lead byte is
            // still found.
            ++s;
        }
    }
    return out;
}

// Adds the runs of a chain of outline points that lie on the curve, each as a path of its own.
void addCurveRuns(cairo_t* cr, const std::vector<vstguiShapeClip::OutlinePoint>& chain)
{
    // Written as i + 1 < size so that an empty chain does not wrap around; a chain of one point
    // adds nothing.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        if (!chain[i].onCurve || !chain[i + 1].onCurve)
            continue;
        // A new run starts only where the previous point is off the curve. Otherwise the last step
        // already ended at this point and the line goes on from there, which keeps the joins
        // between segments.
        if (i == 0 || !chain[i - 1].onCurve)
            cairo_move_to(cr, chain[i].x, chain[i].y);
        cairo_line_to(cr, chain[i + 1].x, chain[i + 1].y);
    }
}

} // namespace

// Takes its own reference on the Cairo context and saves its state; the destructor undoes both.
// Contexts nested on one cairo_t must therefore be destroyed in reverse order, or the restores
// would pair with the wrong saves.
CDrawContext::CDrawContext(cairo_t* cr, const CRect& bounds, CFrame* frame)
    : cr_(cairo_reference(cr)), bounds_(bounds), clipRect_(bounds), frame_(frame),
      fillColor_(kWhiteCColor), frameColor_(kBlackCColor), fontColor_(kBlackCColor), frameWidth_(1),
      drawMode_(kCopyMode), lineStyle_(kLineSolid), globalAlpha_(1), font_(kSystemFont),
      fontSize_(kSystemFont->getSize()), fontStyle_(kSystemFont->getStyle()), drawLog_(nullptr),
      cgContext_(nullptr)
{
    font_->remember();
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (finiteRect(bounds_))
    {
        cairo_rectangle(cr_, bounds_.left, bounds_.top, bounds_.width(), bounds_.height());
        cairo_clip(cr_);
    }
}

CDrawContext::~CDrawContext()
{
    // A CG context the caller did not release is dropped here, while the Cairo context it draws on
    // is still held.
    if (cgContext_ != nullptr)
        CGContextRelease(cgContext_);
    cairo_restore(cr_);
    cairo_destroy(cr_);
    font_->forget();
}

void CDrawContext::setLineWidth(CCoord width)
{
    // A negative, infinite or NaN width is ignored and the earlier one stays; zero is accepted.
    if (isFinite(width) && width >= 0)
        frameWidth_ = width;
}

void CDrawContext::setGlobalAlpha(float alpha)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(alpha > 0))
        alpha = 0;
    globalAlpha_ = alpha > 1 ? 1 : alpha;
}

void CDrawContext::setFont(const CFontRef newFont, const int32_t& size, const int32_t& style)
{
    if (newFont == nullptr)
        return;
    // The new font is remembered before the old one is forgotten; if both are the same object with
    // a single reference, the other order would delete it in between.
    newFont->remember();
    font_->forget();
    font_ = newFont;
    // A size of zero or less means the font's own size. For the style only negative values mean
    // the font's own, because 0 is kNormalFace, a valid choice.
    fontSize_ = size > 0 ? static_cast<CCoord>(size) : font_->getSize();
    fontStyle_ = style >= 0 ? style : font_->getStyle();
}

void CDrawContext::setClipRect(const CRect& clip)
{
    if (!finiteRect(clip))
        return;
    // clipRect_ is kept with the offset added, in the same coordinates as bounds_. The caller's
    // rectangle is relative to the offset.
    CRect device = clip;
    device.offset(offset_.x, offset_.y);
    // cairo_reset_clip below also drops the clip set by the constructor, so the rectangle has to
    // be limited to the bounds here or drawing could leave them.
    device.bound(bounds_);
    clipRect_ = device;
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, clipRect_.left, clipRect_.top, clipRect_.width(), clipRect_.height());
    cairo_clip(cr_);
}

CRect& CDrawContext::getClipRect(CRect& clip) const
{
    clip = clipRect_;
    // Takes the offset off again, so the result can be handed back to setClipRect while the offset
    // is unchanged.
    clip.offset(-offset_.x, -offset_.y);
    return clip;
}

void CDrawContext::resetClipRect()
{
    CRect whole = bounds_;
    // setClipRect adds the offset again, so the two cancel out: with an offset of 10 and a left
    // bound of 0, -10 is passed and 0 is set.
    whole.offset(-offset_.x, -offset_.y);
    setClipRect(whole);
}

void CDrawContext::applyColor(const CColor& color)
{
    // The global alpha is multiplied in here, so it affects fills, strokes, points and text alike.
    // A colour alpha of 255 with a global alpha of 0.5 paints at 0.5.
    cairo_set_source_rgba(cr_, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0 * globalAlpha_);
}

void CDrawContext::applyAntialias()
{
    // Needed before each shape, since drawPoint and the opaque background of drawString leave
    // antialiasing switched off in the Cairo state.
    cairo_set_antialias(cr_,
                        drawMode_ == kAntialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CDrawContext::applyStroke()
{
    cairo_set_line_width(cr_, frameWidth_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    if (lineStyle_ == kLineOnOffDash)
    {
        // Dashes and gaps are as long as the line is wide: a width of 3 gives 3 on, 3 off. A width
        // of 0 uses 1 instead, because Cairo treats a dash pattern of all zeros as an error.
        const double dash[2] = {frameWidth_ > 0 ? frameWidth_ : 1.0,
                                frameWidth_ > 0 ? frameWidth_ : 1.0};
        cairo_set_dash(cr_, dash, 2, 0);
    }
    else
    {
        // The dash pattern persists in the Cairo state, so a solid line must clear what an earlier
        // dashed one left.
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
    applyAntialias();
    applyColor(frameColor_);
}

void CDrawContext::applyFont()
{
    // The face follows fontStyle_, which setFont may have set differently from the font's own
    // style.
    cairo_set_font_face(cr_, CFontDesc::faceFor(font_->getName(), fontStyle_));
    // A size Cairo cannot scale by (not finite, not positive, absurdly large) would leave the
    // context in an error state that stops every later drawing call.
    const double sizeToUse =
        std::isfinite(fontSize_) && fontSize_ > 0 ? std::min(fontSize_, 4096.0f) : 12;
    cairo_set_font_size(cr_, sizeToUse);
    cairo_set_font_options(cr_, textOptions());
}

// Paints the current path and consumes it. The fill goes first so that the border lies on top of
// it; the preserving calls keep the path for the second pass, and the final new_path stops it from
// leaking into the next shape or clip.
void CDrawContext::paintPath(CDrawStyle style)
{
    if (style != kDrawStroked)
    {
        applyAntialias();
        applyColor(fillColor_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr_);
    }
    if (style != kDrawFilled)
    {
        applyStroke();
        cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
}

void CDrawContext::logEntry(const char* op, int32_t style, const CPoint* points, int32_t count,
                            const CRect* rect, bool skipped, const char* text, int32_t align,
                            bool opaque)
{
    // Without a log this returns at once, so code that later touches the last entry must test
    // drawLog_ too.
    if (drawLog_ == nullptr)
        return;
    CDrawLogEntry e;
    e.op = op;
    e.style = style;
    // Points and rectangle are stored with the offset added, matching the stored clip. They are
    // the caller's shape before any clamping to the clip.
    for (int32_t i = 0; points != nullptr && i < count; ++i)
        e.points.push_back(CPoint(points[i].x + offset_.x, points[i].y + offset_.y));
    if (rect != nullptr)
    {
        e.rect = *rect;
        e.rect.offset(offset_.x, offset_.y);
    }
    e.frameColor = frameColor_;
    e.fillColor = fillColor_;
    e.fontColor = fontColor_;
    e.lineWidth = frameWidth_;
    e.globalAlpha = globalAlpha_;
    e.drawMode = drawMode_;
    e.clip = clipRect_;
    e.fontName = font_->getName();
    e.fontSize = fontSize_;
    e.fontStyle = fontStyle_;
    if (text != nullptr)
        e.text = text;
    e.align = align;
    e.opaque = opaque;
    e.skipped = skipped;
    drawLog_->entries.push_back(std::move(e));
}

// Offset that puts a stroke of an odd whole width on pixel centres.
static double pixelShift(CCoord width)
{
    // A width of 1 or 3 gives 0.5; 2 gives 0, and so does 1.5, because its whole part differs from
    // it. A one-pixel line centred on a pixel boundary would otherwise straddle two rows.
    const long whole = static_cast<long>(width);
    return (whole % 2 == 1 && static_cast<CCoord>(whole) == width) ? 0.5 : 0.0;
}

void CDrawContext::moveTo(const CPoint& point)
{
    penLocation_ = point;
}

void CDrawContext::lineTo(const CPoint& point)
{
    const CPoint line[2] = {penLocation_, point};
    // The pen moves even when the point is not finite, so a following lineTo is skipped too until
    // a finite point has become the pen location.
    penLocation_ = point;
    if (!finitePoint(line[0]) || !finitePoint(line[1]))
    {
        logEntry("line", kDrawStroked, line, 2, nullptr, true);
        return;
    }
    // Axis-parallel lines move across their direction only, so they keep their exact length.
    const double shift = pixelShift(frameWidth_);
    // A horizontal line of width 1 from (10, 20) to (30, 20) gets sx 0 and sy 0.5: it runs at y
    // 20.5 from x 10 to 30. A slanted line is shifted both ways.
    const double sx = line[0].x == line[1].x || line[0].y != line[1].y ? shift : 0;
    const double sy = line[0].y == line[1].y || line[0].x != line[1].x ? shift : 0;
    double x0 = line[0].x + offset_.x + sx, y0 = line[0].y + offset_.y + sy;
    double x1 = line[1].x + offset_.x + sx, y1 = line[1].y + offset_.y + sy;
    // Ordinary coordinates go straight to Cairo; only a line outside the safe range is cut to the
    // area around the clip, and it is not painted if clipSegment returns false. It is logged as
    // drawn either way.
    if (vstguiShapeClip::withinSafeRange({x0, y0, x1, y1}) ||
        vstguiShapeClip::clipSegment(x0, y0, x1, y1, grownClip()))
    {
        cairo_new_path(cr_);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        applyStroke();
        cairo_stroke(cr_);
    }
    logEntry("line", kDrawStroked, line, 2, nullptr, false);
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end)
{
    moveTo(start);
    lineTo(end);
}

void CDrawContext::drawLines(const CPoint* points, const int32_t& numberOfLines)
{
    if (points == nullptr)
        return;
    // Points are read in pairs, so the array must hold twice numberOfLines points. The lines are
    // separate and are not joined to each other.
    for (int32_t i = 0; i < numberOfLines; ++i)
        drawLine(points[2 * i], points[2 * i + 1]);
}

void CDrawContext::drawPolygon(const CPoint* points, int32_t numberOfPoints,
                               const CDrawStyle drawStyle)
{
    if (points == nullptr || numberOfPoints < 2)
        return;
    bool valid = true;
    for (int32_t i = 0; i < numberOfPoints && valid; ++i)
        valid = finitePoint(points[i]);
    if (!valid)
    {
        logEntry("polygon", drawStyle, points, numberOfPoints, nullptr, true);
        return;
    }
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x + offset_.x, points[0].y + offset_.y);
    for (int32_t i = 1; i < numberOfPoints; ++i)
        cairo_line_to(cr_, points[i].x + offset_.x, points[i].y + offset_.y);
    // A polygon that is only stroked stays open; to get a closed outline the caller repeats the
    // first point at the end. With a fill, the closing edge is also stroked.
    if (drawStyle != kDrawStroked)
        cairo_close_path(cr_);
    paintPath(drawStyle);
    logEntry("polygon", drawStyle, points, numberOfPoints, nullptr, false);
}

void CDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle)
{
    if (!finiteRect(rect))
    {
        logEntry("rect", drawStyle, nullptr, 0, &rect, true);
        return;
    }
    double left = rect.left + offset_.x, top = rect.top + offset_.y;
    double right = rect.right + offset_.x, bottom = rect.bottom + offset_.y;
    // Far edges are replaced by nearer ones derived from the clip and the line width. The log
    // entry below still gets the caller's rectangle.
    if (!vstguiShapeClip::withinSafeRange({left, top, right, bottom}))
        vstguiShapeClip::clampRect(left, top, right, bottom, grownClip());
    const CRect r(left, top, right, bottom);
    if (drawStyle != kDrawStroked)
    {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
        applyAntialias();
        applyColor(fillColor_);
        cairo_fill(cr_);
    }
    if (drawStyle != kDrawFilled)
    {
        const double shift = pixelShift(frameWidth_);
        cairo_new_path(cr_);
        // One less in width and height keeps a one-pixel border inside the rectangle: for edges 10
        // and 20 the path runs from 10.5 to 19.5, and the stroke covers exactly 10 to 20.
        cairo_rectangle(cr_, r.left + shift, r.top + shift, r.width() - 1, r.height() - 1);
        applyStroke();
        cairo_stroke(cr_);
    }
    logEntry("rect", drawStyle, nullptr, 0, &rect, false);
}

void CDrawContext::fillRect(const CRect& rect)
{
    // Fills with hard edges whatever the current mode is, then puts the mode back. A log entry
    // shows kCopyMode, as it is made inside drawRect.
    const CDrawMode mode = drawMode_;
    drawMode_ = kCopyMode;
    drawRect(rect, kDrawFilled);
    drawMode_ = mode;
}

void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle)
{
    const bool valid = finiteRect(rect);
    CRect r = rect;
    r.offset(offset_.x, offset_.y);
    // The absolute value lets a rectangle with swapped edges give the same ellipse. A radius of
    // zero paints nothing, since scaling by zero would put Cairo into an error state, yet the call
    // is not logged as skipped.
    const double rx = std::fabs(r.width()) / 2, ry = std::fabs(r.height()) / 2;
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    if (valid && rx > 0 && ry > 0 && !withinSafeRange(r))
    {
        paintOutlines(vstguiShapeClip::ellipseInArea(cx, cy, rx, ry, 0, 2 * M_PI, grownClip()),
                      drawStyle, false);
    }
    else if (valid && rx > 0 && ry > 0)
    {
        cairo_new_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, rx, ry);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr_);
        // The scaling is undone before painting: the path keeps its elliptical form, while the
        // stroke gets an even width instead of one stretched by rx and ry.
        cairo_restore(cr_);
        paintPath(drawStyle);
    }
    logEntry("ellipse", drawStyle, nullptr, 0, &rect, !valid);
}

void CDrawContext::drawArc(const CRect& rect, const float startAngle, const float endAngle,
                           const CDrawStyle drawStyle)
{
    const bool valid = finiteRect(rect) && std::isfinite(startAngle) && std::isfinite(endAngle);
    CRect r = rect;
    r.offset(offset_.x, offset_.y);
    const double rx = std::fabs(r.width()) / 2, ry = std::fabs(r.height()) / 2;
    if (valid && rx > 0 && ry > 0)
    {
        // Screen angle theta from straight up, counter-clockwise, is cairo's -90 - theta
        // (cairo measures from +x towards +y, clockwise on the screen).
        const double a1 = (-90.0 - startAngle) * M_PI / 180.0;
        // Angles 0 and 90 become -90 degrees (top) and -180 degrees (left), so the arc covers the
        // upper left quarter.
        const double a2 = (-90.0 - endAngle) * M_PI / 180.0;
        const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
        if (withinSafeRange(r))
            paintArc(cx, cy, rx, ry, a1, a2, drawStyle);
        else
            paintHugeArc(cx, cy, rx, ry, a1, a2, drawStyle);
    }
    logEntry("arc", drawStyle, nullptr, 0, &rect, !valid);
    if (drawLog_)
    {
        // logEntry has just appended the entry for this arc, so the last one is the right one to
        // complete with the angles.
        drawLog_->entries.back().startAngle = startAngle;
        drawLog_->entries.back().endAngle = endAngle;
    }
}

void CDrawContext::paintArc(double cx, double cy, double rx, double ry, double a1, double a2,
                            CDrawStyle drawStyle)
{
    cairo_new_path(cr_);
    // Starting at the centre makes Cairo draw a radius to the start of the arc, and closing the
    // path adds the other: a pie slice. A purely stroked arc has no current point and begins on
    // the curve.
    if (drawStyle != kDrawStroked)
        cairo_move_to(cr_, cx, cy);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
    cairo_restore(cr_);
    if (drawStyle != kDrawStroked)
        cairo_close_path(cr_);
    paintPath(drawStyle);
}

void CDrawContext::paintHugeArc(double cx, double cy, double rx, double ry, double a1, double a2,
                                CDrawStyle drawStyle)
{
    // The angles a negative arc from a1 to a2 covers, as cairo_arc_negative takes them: a2 is
    // brought below a1 by whole turns when it lies above.
    if (a2 > a1)
    {
        // With a1 at -90 and a2 at 0 degrees, the difference 90 becomes -270 and a2 ends at -360,
        // a sweep of 270. An a2 whole turns above a1 ends equal to a1, and nothing is painted.
        a2 = std::fmod(a2 - a1, 2 * M_PI);
        if (a2 > 0)
            a2 -= 2 * M_PI;
        a2 += a1;
    }
    const double sweep = a1 - a2;
    if (!(sweep > 0))
        return;
    // Stroked alone, an arc is its curve; filled, a slice with its radii.
    paintOutlines(vstguiShapeClip::ellipseInArea(cx, cy, rx, ry, a2, sweep, grownClip()), drawStyle,
                  drawStyle == kDrawStroked);
}

bool CDrawContext::withinSafeRange(const CRect& device)
{
    return vstguiShapeClip::withinSafeRange({device.left, device.top, device.right, device.bottom});
}

// Uses the clip and line width current at the moment of the call, in coordinates that include the
// offset, so the shapes compared with it must have the offset added first.
vstguiShapeClip::Area CDrawContext::grownClip() const
{
    return vstguiShapeClip::grownClip(clipRect_.left, clipRect_.top, clipRect_.right,
                                      clipRect_.bottom, frameWidth_);
}

// Paints outlines given as a left and a right chain. Except in curveOnly mode, the left chain must
// not be empty. They are gathered into one path and painted once, so a translucent fill does not
// darken where pieces overlap.
void CDrawContext::paintOutlines(const std::vector<vstguiShapeClip::Outline>& outlines,
                                 CDrawStyle drawStyle, bool curveOnly)
{
    cairo_new_path(cr_);
    for (const vstguiShapeClip::Outline& outline : outlines)
    {
        if (curveOnly)
        {
            // Just the parts on the true curve are added, so the edges made by cutting the shape
            // to the area get no stroke.
            addCurveRuns(cr_, outline.left);
            addCurveRuns(cr_, outline.right);
            continue;
        }
        cairo_move_to(cr_, outline.left.front().x, outline.left.front().y);
        for (const vstguiShapeClip::OutlinePoint& p : outline.left)
            cairo_line_to(cr_, p.x, p.y);
        // The right chain is walked backwards to form one ring: left A, B and right C, D give A,
        // B, D, C and back to A.
        for (auto p = outline.right.rbegin(); p != outline.right.rend(); ++p)
            cairo_line_to(cr_, p->x, p->y);
        cairo_close_path(cr_);
    }
    paintPath(drawStyle);
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    if (!finitePoint(point))
    {
        logEntry("point", kDrawFilled, &point, 1, nullptr, true);
        return;
    }
    cairo_new_path(cr_);
    // Rounds down to a whole pixel, so (3.7, 4.2) fills the pixel at (3, 4), also for negative
    // coordinates.
    cairo_rectangle(cr_, std::floor(point.x + offset_.x), std::floor(point.y + offset_.y), 1, 1);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    applyColor(color);
    cairo_fill(cr_);
    logEntry("point", kDrawFilled, &point, 1, nullptr, false);
}

CCoord CDrawContext::getStringWidth(const char* string)
{
    if (string == nullptr || *string == '\0')
        return 0;
    const std::string text = sanitizeUtf8(string);
    applyFont();
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    // The advance, not the inked width, is returned, so trailing spaces count and the result
    // matches what drawString uses for alignment.
    return static_cast<CCoord>(extents.x_advance);
}

void CDrawContext::drawString(const char* string, const CRect& rect, const short opaque,
                              const CHoriTxtAlign hAlign)
{
    if (string == nullptr)
        return;
    const std::string text = sanitizeUtf8(string);
    if (!finiteRect(rect))
    {
        logEntry("string", kDrawFilled, nullptr, 0, &rect, true, text.c_str(), hAlign, opaque);
        return;
    }
    CRect r = rect;
    r.offset(offset_.x, offset_.y);
    if (opaque)
    {
        // The background uses the fill colour and has hard edges in all drawing modes.
        cairo_new_path(cr_);
        cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        applyColor(fillColor_);
        cairo_fill(cr_);
    }
    applyFont();
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    cairo_text_extents_t capital;
    cairo_text_extents(cr_, "H", &capital);
    const double width = extents.x_advance;
    double x = r.left;
    // The text is not clipped to the rectangle. Centred text 60 wide in a rectangle from 10 to 50
    // starts at 0 and sticks out equally on both sides.
    if (hAlign == kCenterText)
        x += (r.width() - width) / 2;
    else if (hAlign == kRightText)
        x = r.right - width;
    // Centres the height of a capital H, not of the text itself, so the baseline stays put when
    // the letters change. y_bearing is negative above the baseline: with top 0, height 20 and -8
    // the baseline is at 14 and the H spans 6 to 14.
    const double baseline = r.top + (r.height() - capital.y_bearing) / 2;
    applyColor(fontColor_);
    cairo_new_path(cr_);
    cairo_move_to(cr_, x, baseline);
    cairo_show_text(cr_, text.c_str());
    if (fontStyle_ & kUnderlineFace)
    {
        cairo_new_path(cr_);
        // Half a pixel puts the one-pixel line on a single row: a baseline of 20.3 gives 21.5, the
        // row from 21 to 22.
        cairo_move_to(cr_, x, std::floor(baseline) + 1.5);
        cairo_line_to(cr_, x + width, std::floor(baseline) + 1.5);
        cairo_set_line_width(cr_, 1);
        cairo_stroke(cr_);
    }
    // Showing text leaves a current point behind, which would otherwise become part of a later
    // path.
    cairo_new_path(cr_);
    logEntry("string", kDrawFilled, nullptr, 0, &rect, false, text.c_str(), hAlign, opaque);
}

void CDrawContext::drawString(const char* string, const CPoint& point, bool antialias)
{
    (void)antialias;
    if (string == nullptr)
        return;
    const std::string text = sanitizeUtf8(string);
    if (!finitePoint(point))
    {
        logEntry("string", kDrawFilled, &point, 1, nullptr, true, text.c_str(), kLeftText);
        return;
    }
    applyFont();
    applyColor(fontColor_);
    cairo_new_path(cr_);
    // The point is the left end of the baseline, not a corner of the text.
    cairo_move_to(cr_, point.x + offset_.x, point.y + offset_.y);
    cairo_show_text(cr_, text.c_str());
    cairo_new_path(cr_);
    logEntry("string", kDrawFilled, &point, 1, nullptr, false, text.c_str(), kLeftText);
}

// Called for drawing done through the CG context; info is the CDrawContext that registered itself
// in beginCGContext. The log is tested again because it may have been detached since then.
void CDrawContext::cgObserver(void* info, const CGCairoDrawRecord* record)
{
    auto* self = static_cast<CDrawContext*>(info);
    if (self->drawLog_ == nullptr)
        return;
    CDrawLogEntry e;
    e.op = "cgpath";
    e.cgMode = record->mode;
    e.style = record->mode == kCGPathStroke ? kDrawStroked
              : (record->mode == kCGPathFill || record->mode == kCGPathEOFill)
                  ? kDrawFilled
                  : kDrawFilledAndStroked;
    CGRect b = record->bounds;
    if (!self->cgSwapped_)
        b.origin.y = self->bounds_.bottom - b.origin.y - b.size.height;
    e.rect = CRect(static_cast<CCoord>(b.origin.x), static_cast<CCoord>(b.origin.y),
                   static_cast<CCoord>(b.origin.x + b.size.width),
                   static_cast<CCoord>(b.origin.y + b.size.height));
    auto toColor = [](const CGFloat c[4])
    {
        // Components run from 0 to 1 and are rounded to the nearest byte, so 0.5 becomes 128.
        auto byte = [](CGFloat v) { return static_cast<uint8_t>(std::lround(v * 255)); };
        return CColor{byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
    };
    e.fillColor = toColor(record->fill);
    e.frameColor = toColor(record->stroke);
    e.lineWidth = static_cast<CCoord>(record->lineWidth);
    e.globalAlpha = static_cast<float>(record->alpha);
    e.drawMode = record->antialias ? kAntialias : kCopyMode;
    e.skipped = record->skipped;
    self->drawLog_->entries.push_back(std::move(e));
}

// Opens a CG context over the same Cairo context, or returns null while an earlier one is
// unreleased. Colours, width, alpha and mode are copied once; later changes to this object's
// settings do not reach it.
CGContextRef CDrawContext::beginCGContext(bool swapYAxis)
{
    if (cgContext_ != nullptr)
        return nullptr;
    CGContextRef c = CGCairoContextCreate(cr_, bounds_.bottom, swapYAxis);
    if (c == nullptr)
        return nullptr;
    CGContextSetRGBFillColor(c, fillColor_.red / 255.0, fillColor_.green / 255.0,
                             fillColor_.blue / 255.0, fillColor_.alpha / 255.0);
    CGContextSetRGBStrokeColor(c, frameColor_.red / 255.0, frameColor_.green / 255.0,
                               frameColor_.blue / 255.0, frameColor_.alpha / 255.0);
    CGContextSetLineWidth(c, frameWidth_);
    // The global alpha is passed separately, which is why the colours above go in without it,
    // unlike in applyColor.
    CGContextSetAlpha(c, globalAlpha_);
    CGContextSetShouldAntialias(c, drawMode_ == kAntialias);
    cgSwapped_ = swapYAxis;
    // The observer is set only if a log is attached at this moment; one attached later does not
    // see this context's paths.
    if (drawLog_ != nullptr)
        CGCairoContextSetObserver(c, cgObserver, this);
    cgContext_ = c;
    return c;
}

void CDrawContext::releaseCGContext(CGContextRef context)
{
    // A null, foreign or already released context is ignored, so releasing twice does not drop a
    // reference twice.
    if (context == nullptr || context != cgContext_)
        return;
    CGContextRelease(cgContext_);
    cgContext_ = nullptr;
}

OffscreenTarget::OffscreenTarget(int32_t width, int32_t height, const CColor& background)
{
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    context = cairo_create(surface);
    cairo_set_source_rgba(context, background.red / 255.0, background.green / 255.0,
                          background.blue / 255.0, background.alpha / 255.0);
    // The background replaces the pixels, its alpha included. The operator must go back to OVER,
    // because later drawing uses this same Cairo context and has to blend.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_paint(context);
    cairo_set_operator(context, CAIRO_OPERATOR_OVER);
}

OffscreenTarget::~OffscreenTarget()
{
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

// Sizes of zero or less become 1, so an offscreen image has at least one pixel and Cairo is not
// asked for a negative size.
static int32_t atLeastOne(int32_t v)
{
    return v > 0 ? v : 1;
}

COffscreenContext::COffscreenContext(int32_t w, int32_t h, const CColor& background)
    : COffscreenContext(nullptr, w, h, background)
{
}

// The target has to be constructed before CDrawContext, which takes its reference on the target's
// Cairo context. On destruction the drawing part restores its state first, and then the target
// gives up context and surface.
COffscreenContext::COffscreenContext(CFrame* frame, int32_t w, int32_t h, const CColor& background)
    : OffscreenTarget(atLeastOne(w), atLeastOne(h), background),
      CDrawContext(
          OffscreenTarget::context,
          CRect(0, 0, static_cast<CCoord>(atLeastOne(w)), static_cast<CCoord>(atLeastOne(h))),
          frame),
      width_(atLeastOne(w)), height_(atLeastOne(h))
{
}

COffscreenContext::~COffscreenContext() = default;
