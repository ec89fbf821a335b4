// The drawing context: fonts and text metrics, aligned strings, pixel placement of lines and
// rectangles, blending, antialiasing, clipping, shapes, the Quartz path bridge and the skipping
// of non-finite coordinates. Pixels are probed on small offscreen canvases.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>

#include "testkit.h"

using testkit::Canvas;
using testkit::Rgba;

namespace
{

// Exact comparison with these two fits only pixels that are fully covered or untouched, since one
// antialiased grey level breaks it. Text and arcs, whose edges may be smoothed, are probed with
// isInk instead. The tests count on a new canvas being opaque white.
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// Reads the red channel alone, which is enough for black on white: a pixel counts as ink once it
// is roughly half covered. Pure red would not count, because its r is 255.
bool isInk(const Rgba& p)
{
    return p.r < 128;
}

// The bounds are inclusive pixel indices. They start inverted, so the first ink pixel replaces all
// four; a canvas without ink keeps left at 1 << 30 and right at -1, which fails the position
// checks instead of passing by chance.
struct InkBox
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

InkBox inkBox(const Canvas& canvas, int width, int height)
{
    InkBox box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isInk(canvas.pixel(x, y)))
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

} // namespace

// The requested name and the family found for it are separate: getName still says "Helvetica", as
// the next test checks. Bold is looked up on its own because a font match can differ by style.
TEST(GuiFonts, HelveticaResolvesToNimbusSans)
{
    EXPECT_EQ(kNormalFont->getPlatformFamilyName(), "Nimbus Sans");
    CFontDesc bold("Helvetica", 12, kBoldFace);
    EXPECT_EQ(bold.getPlatformFamilyName(), "Nimbus Sans");
}

TEST(GuiFonts, StandardFontsAreHelveticaAtTheirSizes)
{
    const struct
    {
        CFontRef font;
        CCoord size;
    } cases[] = {{kNormalFontVerySmall, 9}, {kNormalFontSmaller, 10}, {kNormalFontSmall, 11},
                 {kNormalFont, 12},         {kNormalFontBig, 14},     {kNormalFontVeryBig, 18}};
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.font->getName(), "Helvetica");
        EXPECT_EQ(c.font->getSize(), c.size);
    }
}

// Widths from Helvetica's published advance widths (per 1000 em), which Nimbus Sans shares.
TEST(GuiFonts, StringWidthFollowsHelveticaMetrics)
{
    // A width is the plain sum of the advances scaled to the font size, without kerning. "Hello"
    // adds up to 2278, so at size 12 it measures 2278 * 12 / 1000 = 27.336. The tolerance of 0.01
    // rules out advances rounded to whole pixels, and the leading space in " 0db" counts like any
    // other glyph.
    const struct
    {
        const char* text;
        CFontRef font;
        double width;
    } cases[] = {
        {"Hello", kNormalFont, (722 + 556 + 222 + 222 + 556) * 12 / 1000.0},
        {"bwKQ", kNormalFontVeryBig, (556 + 722 + 667 + 778) * 18 / 1000.0},
        {" 0db", kNormalFontVerySmall, (278 + 556 + 556 + 556) * 9 / 1000.0},
        {"", kNormalFont, 0.0},
    };
    // Nothing is drawn here, so the canvas may be narrower than the strings; it only supplies a
    // context to measure with.
    Canvas canvas(10, 10);
    for (const auto& c : cases)
    {
        canvas.context()->setFont(c.font);
        EXPECT_NEAR(canvas.context()->getStringWidth(c.text), c.width, 0.01) << c.text;
    }
    // An explicit size overrides the font's own.
    canvas.context()->setFont(kNormalFont, 24);
    // Expects 54.672, twice the width at the font's own size of 12. If the size argument were
    // ignored, the result would be 27.336.
    EXPECT_NEAR(canvas.context()->getStringWidth("Hello"), 2278 * 24 / 1000.0, 0.01);
}

TEST(GuiText, StringsAlignInTheirRectangle)
{
    // The rectangle is 100 wide and "Hello" about 27.3, so centred text starts near 10 + (100 -
    // 27.3) / 2 = 46.3 and ends near 73.7. Right-aligned text starts near 82.7, and its last
    // column is 109 because the right edge, 110, is exclusive. The tolerance absorbs the blank
    // space at the sides of the glyphs.
    const CRect rect(10, 10, 110, 30);
    const struct
    {
        CHoriTxtAlign align;
        int expectedLeft, expectedRight; // ink columns, +-2 px
    } cases[] = {{kLeftText, 10, 10 + 27}, {kRightText, 110 - 28, 109}, {kCenterText, 46, 73}};
    for (const auto& c : cases)
    {
        // Each alignment needs a fresh canvas: the ink box must see one string only, and the log
        // must hold a single entry.
        Canvas canvas(120, 40);
        canvas.context()->setFont(kNormalFont);
        canvas.context()->setFontColor(kBlackCColor);
        canvas.context()->drawString("Hello", rect, false, c.align);
        const InkBox box = inkBox(canvas, 120, 40);
        EXPECT_NEAR(box.left, c.expectedLeft, 2) << c.align;
        EXPECT_NEAR(box.right, c.expectedRight, 2) << c.align;
        // Capitals are centred vertically: about 8.6 px of cap height around y = 20.
        EXPECT_NEAR((box.top + box.bottom) / 2.0, 20, 1.5) << c.align;

        // Setting the font and its colour must not add entries. This is an ASSERT because
        // entries[0] is read next and must exist.
        ASSERT_EQ(canvas.log().size(), 1u);
        const CDrawLogEntry& e = canvas.log().entries[0];
        EXPECT_EQ(e.op, "string");
        EXPECT_EQ(e.text, "Hello");
        EXPECT_EQ(e.align, c.align);
        // The log keeps the rectangle that was passed in, not the bounds of the ink.
        EXPECT_EQ(e.rect, rect);
        EXPECT_EQ(e.fontName, "Helvetica");
        EXPECT_EQ(e.fontSize, 12);
        EXPECT_EQ(e.fontColor, kBlackCColor);
    }
}

TEST(GuiText, InvalidUtf8IsDrawnAsQuestionMarks)
{
    Canvas canvas(60, 20);
    // 0xff and 0xfe never occur in UTF-8 and give one question mark each. 0xc3 opens a two-byte
    // sequence that the string's end cuts off, which gives the last one. The literal is split
    // because A is a hex digit and would otherwise be read as part of the \xfe escape.
    canvas.context()->drawString("\xff\xfe"
                                 "A\xc3",
                                 CRect(0, 0, 60, 20), false, kLeftText);
    EXPECT_EQ(canvas.log().texts(), std::vector<std::string>{"??A?"});
    // Cairo's error status is sticky: once a call with invalid UTF-8 sets it, later drawing on
    // that context does nothing. Success here means the bad bytes left no such error.
    EXPECT_EQ(cairo_status(canvas.context()->getCairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GuiShapes, OneWideLinesCoverTheirPixelRowOrColumn)
{
    Canvas canvas(30, 30);
    CDrawContext* c = canvas.context();
    c->setFrameColor(kBlackCColor);
    c->moveTo(CPoint(0, 10));
    c->lineTo(CPoint(30, 10));
    c->moveTo(CPoint(20, 0));
    c->lineTo(CPoint(20, 30));
    // At the default width the line at y = 10 fills row 10 alone. A one-wide stroke centred
    // exactly on y = 10 would half cover rows 9 and 10, and both the black and the white probes
    // would find grey.
    EXPECT_EQ(canvas.pixel(5, 10), kBlack);
    EXPECT_EQ(canvas.pixel(5, 9), kWhite);
    EXPECT_EQ(canvas.pixel(5, 11), kWhite);
    EXPECT_EQ(canvas.pixel(20, 25), kBlack);
    EXPECT_EQ(canvas.pixel(19, 25), kWhite);
    EXPECT_EQ(canvas.pixel(21, 25), kWhite);
    // Lines keep their exact length: ends at whole coordinates cover whole pixels.
    c->moveTo(CPoint(0, 25));
    c->lineTo(CPoint(10, 25));
    c->moveTo(CPoint(27, 0));
    c->lineTo(CPoint(27, 5));
    // From x = 0 to 10 the line covers columns 0 to 9 and leaves 10 white; from y = 0 to 5 it
    // covers rows 0 to 4. Caps that extend the ends would darken the pixel after each.
    EXPECT_EQ(canvas.pixel(0, 25), kBlack);
    EXPECT_EQ(canvas.pixel(9, 25), kBlack);
    EXPECT_EQ(canvas.pixel(10, 25), kWhite);
    EXPECT_EQ(canvas.pixel(27, 0), kBlack);
    EXPECT_EQ(canvas.pixel(27, 4), kBlack);
    EXPECT_EQ(canvas.pixel(27, 5), kWhite);
    // Four lineTo calls make four entries. The first entry is already a line, so the moveTo before
    // it was not logged; its position appears as the line's first point.
    ASSERT_EQ(canvas.log().ofOp("line").size(), 4u);
    EXPECT_EQ(canvas.log().entries[0].points, (std::vector<CPoint>{CPoint(0, 10), CPoint(30, 10)}));
    // The pen rests at the end of the last line, so a further lineTo would continue from there.
    EXPECT_EQ(c->getPenPosition(), CPoint(27, 5));
}

TEST(GuiShapes, FilledRectCoversTheHalfOpenArea)
{
    Canvas canvas(12, 12);
    canvas.context()->setFillColor(kBlackCColor);
    canvas.context()->drawRect(CRect(2, 3, 6, 8), kDrawFilled);
    // The area spans columns 2 to 5 and rows 3 to 7, and these are its four corner pixels. Only
    // the first pair names its type; the bare ones convert to it.
    for (auto [x, y] : {std::pair{2, 3}, {5, 7}, {2, 7}, {5, 3}})
        EXPECT_EQ(canvas.pixel(x, y), kBlack) << x << "," << y;
    // Each probe lies one pixel beyond a different edge: right, bottom, left and top.
    for (auto [x, y] : {std::pair{6, 3}, {2, 8}, {1, 3}, {2, 2}})
        EXPECT_EQ(canvas.pixel(x, y), kWhite) << x << "," << y;
}

TEST(GuiShapes, StrokedRectLiesJustInsideItsArea)
{
    Canvas canvas(12, 12);
    canvas.context()->setFrameColor(kBlackCColor);
    // The one-pixel border takes the outermost columns and rows of the area, 2 and 7. Column 8 is
    // already outside, and the centre shows that stroking does not fill.
    canvas.context()->drawRect(CRect(2, 2, 8, 8), kDrawStroked);
    EXPECT_EQ(canvas.pixel(2, 5), kBlack);
    EXPECT_EQ(canvas.pixel(7, 5), kBlack);
    EXPECT_EQ(canvas.pixel(5, 2), kBlack);
    EXPECT_EQ(canvas.pixel(5, 7), kBlack);
    EXPECT_EQ(canvas.pixel(8, 5), kWhite);
    EXPECT_EQ(canvas.pixel(5, 5), kWhite);
}

TEST(GuiShapes, TranslucentFillsBlendOverTheBackground)
{
    const CColor accent = MakeCColor(238, 110, 10, 160);
    Canvas canvas(20, 10);
    canvas.context()->setFillColor(accent);
    canvas.context()->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
    // The global alpha multiplies the colour's own: 160 * 0.5 = 80, hence the expected colour with
    // alpha 80 below. It applies only to calls made after it, so the left half keeps alpha 160.
    canvas.context()->setGlobalAlpha(0.5f);
    canvas.context()->drawRect(CRect(10, 0, 20, 10), kDrawFilled);
    // Over white, the red channel becomes about 238 * 160 / 255 + 255 * 95 / 255 = 244. The
    // tolerance of 1 allows for rounding.
    EXPECT_TRUE(testkit::near(canvas.pixel(5, 5), testkit::blendOver(accent, kWhite), 1))
        << testkit::toString(canvas.pixel(5, 5));
    const CColor halved = MakeCColor(238, 110, 10, 80);
    EXPECT_TRUE(testkit::near(canvas.pixel(15, 5), testkit::blendOver(halved, kWhite), 1))
        << testkit::toString(canvas.pixel(15, 5));
    EXPECT_FLOAT_EQ(canvas.log().entries[1].globalAlpha, 0.5f);
}

TEST(GuiShapes, AntialiasModeSmoothsEdgesAndCopyModeDoesNot)
{
    for (CDrawMode mode : {kCopyMode, kAntialias})
    {
        Canvas canvas(24, 12);
        canvas.context()->setDrawMode(mode);
        canvas.context()->setFrameColor(kBlackCColor);
        // The line has to slope, because a horizontal one covers whole pixels and would show no
        // grey in either mode.
        canvas.context()->moveTo(CPoint(1, 1));
        canvas.context()->lineTo(CPoint(22, 9));
        int grey = 0, black = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const Rgba p = canvas.pixel(x, y);
                if (p == kBlack)
                    ++black;
                else if (p != kWhite)
                    ++grey;
            }
        if (mode == kCopyMode)
        {
            EXPECT_EQ(grey, 0);
            // The line crosses 21 columns, and without smoothing it marks about one pixel in each.
            // This check keeps an empty canvas, which has no grey either, from passing.
            EXPECT_GT(black, 15);
        }
        else
        {
            EXPECT_GT(grey, 10);
        }
    }
}

TEST(GuiShapes, ClipRectLimitsDrawingUntilReset)
{
    Canvas canvas(20, 20);
    CDrawContext* c = canvas.context();
    c->setClipRect(CRect(0, 0, 10, 10));
    CRect clip;
    EXPECT_EQ(c->getClipRect(clip), CRect(0, 0, 10, 10));
    c->setFillColor(kBlackCColor);
    // The rectangle covers the whole canvas, so only the clip can keep (15, 15) white. The same
    // call after the reset reaches that pixel.
    c->drawRect(CRect(0, 0, 20, 20), kDrawFilled);
    EXPECT_EQ(canvas.pixel(5, 5), kBlack);
    EXPECT_EQ(canvas.pixel(15, 15), kWhite);
    c->resetClipRect();
    c->drawRect(CRect(0, 0, 20, 20), kDrawFilled);
    EXPECT_EQ(canvas.pixel(15, 15), kBlack);
}

TEST(GuiShapes, OffsetMovesEveryCallAndTheLog)
{
    Canvas canvas(20, 20);
    CDrawContext* c = canvas.context();
    c->setOffset(CPoint(10, 5));
    c->setFillColor(kBlackCColor);
    c->drawRect(CRect(0, 0, 2, 2), kDrawFilled);
    EXPECT_EQ(canvas.pixel(10, 5), kBlack);
    EXPECT_EQ(canvas.pixel(0, 0), kWhite);
    // The log holds the shifted rectangle, 0 + 10 to 2 + 10 across and 0 + 5 to 2 + 5 down, so its
    // entries compare directly with canvas pixels.
    EXPECT_EQ(canvas.log().entries[0].rect, CRect(10, 5, 12, 7));
}

TEST(GuiShapes, StrokedPolygonStaysOpenAndFilledPolygonCloses)
{
    const CPoint triangle[3] = {CPoint(5, 5), CPoint(25, 5), CPoint(5, 25)};
    Canvas stroked(30, 30);
    stroked.context()->setFrameColor(kBlackCColor);
    // With width 2, a stroke centred on y = 5 covers rows 4 and 5 completely, so the probe can ask
    // for exact black. A closing side along x = 5 would blacken pixel (5, 15) in the same way.
    stroked.context()->setLineWidth(2);
    stroked.context()->drawPolygon(triangle, 3, kDrawStroked);
    EXPECT_EQ(stroked.pixel(15, 5), kBlack);  // first side
    EXPECT_EQ(stroked.pixel(5, 15), kWhite);  // no closing side
    EXPECT_EQ(stroked.pixel(10, 10), kWhite); // inside

    Canvas filled(30, 30);
    filled.context()->setFillColor(kBlackCColor);
    filled.context()->drawPolygon(triangle, 3, kDrawFilled);
    // The long side runs along x + y = 30: (8, 10) lies within it and (20, 20) beyond it.
    EXPECT_EQ(filled.pixel(8, 10), kBlack);
    EXPECT_EQ(filled.pixel(20, 20), kWhite);
    EXPECT_EQ(filled.log().entries[0].points.size(), 3u);
}

TEST(GuiShapes, EllipseAndArcAnglesRunCounterClockwiseFromStraightUp)
{
    Canvas ellipse(40, 40);
    ellipse.context()->setFillColor(kBlackCColor);
    ellipse.context()->drawEllipse(CRect(10, 10, 30, 30), kDrawFilled);
    EXPECT_EQ(ellipse.pixel(20, 20), kBlack);
    // This pixel is inside the bounding rectangle but about 12 from the centre, outside the radius
    // of 10, so a filled rectangle would fail here.
    EXPECT_EQ(ellipse.pixel(11, 11), kWhite);

    // From straight up (0) to the left (90): the upper-left quarter of the circle.
    Canvas arc(60, 60);
    arc.context()->setFrameColor(kBlackCColor);
    arc.context()->setLineWidth(3);
    // The circle has its centre at (30, 30) and radius 20, and angle a lies at x = 30 - 20 sin a,
    // y = 30 - 20 cos a. Halfway, at 45, that is about (15.9, 15.9), which the first probe hits.
    arc.context()->drawArc(CRect(10, 10, 50, 50), 0, 90, kDrawStroked);
    EXPECT_TRUE(isInk(arc.pixel(16, 16)));  // up-left on the circle
    EXPECT_TRUE(isInk(arc.pixel(25, 10)));  // near the top
    EXPECT_TRUE(isInk(arc.pixel(10, 25)));  // near the left
    EXPECT_FALSE(isInk(arc.pixel(44, 16))); // up-right
    EXPECT_FALSE(isInk(arc.pixel(44, 44))); // down-right
    EXPECT_FALSE(isInk(arc.pixel(16, 44))); // down-left
    const CDrawLogEntry& e = arc.log().entries[0];
    EXPECT_EQ(e.op, "arc");
    EXPECT_EQ(e.startAngle, 0);
    EXPECT_EQ(e.endAngle, 90);

    // From lower right (-135) over the top to lower left (135).
    Canvas track(60, 60);
    track.context()->setFrameColor(kBlackCColor);
    track.context()->setLineWidth(3);
    // The sweep is 270 degrees, starting near (44, 44). The open quarter is centred on the bottom,
    // so (30, 49) stays white although it lies on the circle.
    track.context()->drawArc(CRect(10, 10, 50, 50), -135, 135, kDrawStroked);
    EXPECT_TRUE(isInk(track.pixel(30, 10)));  // top
    EXPECT_TRUE(isInk(track.pixel(49, 30)));  // right
    EXPECT_FALSE(isInk(track.pixel(30, 49))); // bottom stays open
}

TEST(GuiShapes, NonFiniteCoordinatesAreSkippedAndTheContextStaysUsable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Canvas canvas(20, 20);
    CDrawContext* c = canvas.context();
    c->setFillColor(kBlackCColor);
    c->setFrameColor(kBlackCColor);
    // Each of the six drawing calls below carries one value that is not finite, in a different
    // place: an edge, a line end, a single vertex, an ellipse bound, an angle and a text
    // rectangle.
    c->drawRect(CRect(nan, 0, 10, 10), kDrawFilled);
    c->moveTo(CPoint(0, 0));
    c->lineTo(CPoint(inf, 5));
    const CPoint poly[3] = {CPoint(0, 0), CPoint(nan, 3), CPoint(5, 5)};
    c->drawPolygon(poly, 3, kDrawFilled);
    c->drawEllipse(CRect(0, 0, inf, 10), kDrawFilled);
    c->drawArc(CRect(0, 0, 10, 10), nan, 90, kDrawStroked);
    c->drawString("x", CRect(0, nan, 10, 10), false, kLeftText);
    // A skipped call still leaves an entry, marked as skipped. The finite moveTo leaves none, so
    // the count is six.
    ASSERT_EQ(canvas.log().size(), 6u);
    for (const auto& e : canvas.log().entries)
        EXPECT_TRUE(e.skipped) << e.op;
    EXPECT_EQ(canvas.pixel(5, 5), kWhite);

    // The first rectangle again, now finite: it must paint with the fill colour set before the
    // skipped calls.
    c->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
    EXPECT_EQ(canvas.pixel(5, 5), kBlack);
    EXPECT_FALSE(canvas.log().entries.back().skipped);
    EXPECT_EQ(cairo_status(c->getCairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GuiQuartz, PathsDrawWithTheContextStateAndAreLogged)
{
    Canvas canvas(40, 40);
    CDrawContext* c = canvas.context();
    c->setFillColor(kBlackCColor);
    c->setFrameColor(kRedCColor);
    c->setLineWidth(2);
    CGContextRef cg = c->beginCGContext(true);
    ASSERT_NE(cg, nullptr);
    // A second begin returns null while the first context is still out, so each successful begin
    // needs its releaseCGContext.
    EXPECT_EQ(c->beginCGContext(true), nullptr); // one at a time
    CGContextBeginPath(cg);
    // No colour is set through Quartz: the path takes the fill, frame and line width set on the
    // drawing context above. The full circle spans 10 to 30 on both axes, which the logged
    // rectangle must match.
    CGContextAddArc(cg, 20, 20, 10, 0, 2 * M_PI, 0);
    CGContextClosePath(cg);
    CGContextDrawPath(cg, kCGPathFill);
    // A path with a coordinate that is not finite is discarded undrawn.
    CGContextBeginPath(cg);
    CGContextMoveToPoint(cg, 0, 0);
    CGContextAddArc(cg, std::nan(""), 20, 10, 0, 1, 0);
    CGContextDrawPath(cg, kCGPathFillStroke);
    c->releaseCGContext(cg);

    EXPECT_EQ(canvas.pixel(20, 20), kBlack);
    EXPECT_EQ(canvas.pixel(2, 2), kWhite);
    const auto paths = canvas.log().ofOp("cgpath");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_FALSE(paths[0].skipped);
    EXPECT_EQ(paths[0].style, kDrawFilled);
    EXPECT_NEAR(paths[0].rect.left, 10, 0.01);
    EXPECT_NEAR(paths[0].rect.bottom, 30, 0.01);
    EXPECT_EQ(paths[0].fillColor, kBlackCColor);
    // The frame colour and line width are logged even though this path is only filled.
    EXPECT_EQ(paths[0].frameColor, kRedCColor);
    EXPECT_EQ(paths[0].lineWidth, 2);
    EXPECT_TRUE(paths[1].skipped);
    EXPECT_EQ(cairo_status(c->getCairo()), CAIRO_STATUS_SUCCESS);
}

TEST(GuiQuartz, UnflippedContextHasItsOriginAtTheBottom)
{
    Canvas canvas(20, 20);
    canvas.context()->setFillColor(kBlackCColor);
    CGContextRef cg = canvas.context()->beginCGContext(false);
    // Without flipping, y counts upwards from the bottom edge, so 0 to 5 lands on rows 15 to 19 of
    // the 20-pixel canvas. The log gives the same area in top-down coordinates.
    CGContextFillRect(cg, CGRectMake(0, 0, 5, 5));
    canvas.context()->releaseCGContext(cg);
    EXPECT_EQ(canvas.pixel(2, 17), kBlack);
    EXPECT_EQ(canvas.pixel(2, 2), kWhite);
    EXPECT_EQ(canvas.log().entries[0].rect, CRect(0, 15, 5, 20));
}
