// The band curves, the sum curves and the band overlays as the curve view draws them, checked
// through the drawing log of a real editor's paint (geometry and colours, not pixels) and the
// sums the drawing leaves in the curve view. Positions to 1e-3 px.
#include "handle_rig.h"

#include <cmath>

using namespace handlerig;

namespace
{

// These two sum colours also tell the fills of view mode 1 apart: kSumBoth marks where both
// channels contribute, kSumCh1 where channel 1 alone does. In view mode 0 the single sum curve
// uses kSumBoth.
constexpr CColor kSumBoth = {238, 110, 10, 160};
constexpr CColor kSumCh1 = {30, 200, 10, 160};
constexpr CColor kDark = {51, 51, 51, 255};

// Each test changes parameters through rig_, calls repaint() and then reads log(), which at that
// point holds one complete drawing of the curve view. Expected geometry is computed from the same
// handles and view that did the drawing, so both must be read after the repaint, not before it.
class Overlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // rig's pointers without checking them for null.
        ASSERT_TRUE(rig_.ready());
        rig_.setReal(kViewMode, 0);
        // setReal alone draws nothing. The repaint lets the editor's timers carry the new mode to
        // the view before a test looks at the log.
        rig_.repaint();
    }

    CDrawLog& log() { return rig_.driver->log(); }
    // curveDbToY counts from the view's top edge, whereas logged points are in window coordinates,
    // hence the added top.
    float y0() { return rig_.viewRect().top + rig_.view->curveDbToY(0); }
    int p(int k, int offset) { return bandParam(k, offset); }
    // The sample index nearest to a frequency.
    int sampleAt(float hz) { return static_cast<int>(std::lround(rig_.view->freqToX(hz) / 0.97f)); }

    // Log entries of an operation whose points are exactly the band's curve (count points).
    std::vector<size_t> curveEntries(bwBandHandle* b)
    {
        std::vector<size_t> out;
        const int32_t count = bwBandHandleTestPeer::samples(*b).count();
        for (size_t i = 0; i < log().entries.size(); ++i)
        {
            const CDrawLogEntry& e = log().entries[i];
            // Longer polygons are let through because a filled curve may carry closing points
            // after its outline. The comparison below covers the first count points, so both the
            // fill and the stroke of a band are found.
            if (e.op != "polygon" || static_cast<int32_t>(e.points.size()) < count)
                continue;
            bool same = true;
            for (int32_t k = 0; k < count && same; ++k)
                same = e.points[k] == bwBandHandleTestPeer::outline(*b)[k];
            if (same)
                out.push_back(i);
        }
        // The indices ascend in drawing order, which lets callers compare them with the positions
        // of other entries to see what was painted first.
        return out;
    }

    // Each axis has its own tolerance of 1e-3 px, because the expected points are summed
    // separately from the drawn ones and may differ in the last float digits.
    static bool hasPoint(const CDrawLogEntry& e, const CPoint& p)
    {
        for (const CPoint& q : e.points)
            if (std::fabs(q.x - p.x) < 1e-3f && std::fabs(q.y - p.y) < 1e-3f)
                return true;
        return false;
    }

    Rig rig_;
};

TEST_F(Overlay, WithoutBandsOnlyTheFlatSumLineIsDrawn)
{
    // A fresh effect already holds band 0, the master gain, so the count has to be set to 0 to get
    // a view with no handles.
    rig_.setReal(kNumFilters, 0);
    rig_.repaint();
    ASSERT_TRUE(rig_.bands().empty());
    const auto lines = withFrame(log().ofOp("line"), kSumBoth);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 2u);
    EXPECT_EQ(lines[0].points[0], CPoint(rig_.viewRect().left, y0()));
    EXPECT_EQ(lines[0].points[1], CPoint(rig_.viewRect().right, y0()));
    EXPECT_EQ(lines[0].lineWidth, 2.0f);
    // With no bands the sum is a single two-point line. A polygon in the sum colour would mean
    // that the sampled curve was drawn as well.
    EXPECT_TRUE(withFrame(log().ofOp("polygon"), kSumBoth).empty());
    EXPECT_TRUE(log().ofOp("ellipse").empty());
}

TEST_F(Overlay, ABandCurveTakesItsChannelsColourAndBypassHalvesItsAlpha)
{
    // Only the alpha changes under bypass: 210 becomes 105 for both channels and 180 becomes 90
    // for a single one, while red, green and blue stay as they were.
    struct Case
    {
        const char* what;
        bool on1, on2, bypass;
        CColor colour;
    } cases[] = {
        {"both channels", true, true, false, {128, 128, 128, 210}},
        {"channel 1 only", true, false, false, {10, 200, 10, 180}},
        {"channel 2 only", false, true, false, {255, 10, 10, 180}},
        {"both channels, bypassed", true, true, true, {128, 128, 128, 105}},
        {"channel 2 only, bypassed", false, true, true, {255, 10, 10, 90}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each case keeps the tested band at index 1, right after the master gain,
        // with no curve left over from the case before.
        Rig local;
        ASSERT_TRUE(local.ready());
        local.setReal(kViewMode, 0);
        local.addBand(kFilterTypePeaking, 1000, 6, 1.0f, 0.71f, 0, c.on1, c.on2, c.bypass);
        local.repaint();
        bwBandHandle* b = local.band(1);
        const auto& entries = local.driver->log().entries;
        int strokes = 0;
        // Colour alone could match some other shape, so the point count must also equal the band's
        // sample count. Only stroked entries count, and exactly one is expected.
        for (const auto& e : entries)
            if (e.op == "polygon" && e.style == kDrawStroked && e.frameColor == c.colour &&
                e.points.size() == static_cast<size_t>(bwBandHandleTestPeer::samples(*b).count()))
                ++strokes;
        EXPECT_EQ(strokes, 1);
        // A bypassed band adds nothing to the sum; an active one adds its dB on both channels.
        const int i = static_cast<int>(std::lround(local.view->freqToX(1000) / 0.97f));
        // The bools convert to 0 or 1, so one channel gives a weight of 0.5 and two give 1.0.
        // Samples are pixel offsets from the 0 dB line, negative upwards, and the sum is kept in
        // the same unit.
        const float expected =
            c.bypass ? 0.0f : (0.5f * c.on1 + 0.5f * c.on2) * bwBandHandleTestPeer::samples(*b)[i];
        EXPECT_NEAR(local.view->getSumValues(0)[i], expected, 1e-3f);
        // This holds in the bypassed cases too: the handle keeps computing its curve under bypass,
        // and it is only the sum that leaves the band out.
        EXPECT_LT(bwBandHandleTestPeer::samples(*b)[i],
                  -10.0f); // +6 dB is well above the 0 dB line
    }
}

TEST_F(Overlay, TheSumWeighsBandsByTheirChannelsInViewMode0)
{
    // In stereo each enabled channel brings half of the band's curve. With mono processing the
    // channel switches have no influence, so even a band that is on neither channel counts in
    // full.
    struct Case
    {
        const char* what;
        int stereoMode;
        bool on1, on2;
        float weight;
    } cases[] = {
        {"stereo, channel 1 only: half", kStereoLR, true, false, 0.5f},
        {"stereo, both: full", kStereoLR, true, true, 1.0f},
        {"stereo, neither: nothing", kStereoLR, false, false, 0.0f},
        {"mono processing, channel 1 only: full", kStereoMono, true, false, 1.0f},
        {"mono processing, neither: full", kStereoMono, false, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig local;
        ASSERT_TRUE(local.ready());
        local.setReal(kViewMode, 1); // counts as 0 while one channel is processed
        // The stereo cases need mode 0 set explicitly, since mode 1 would keep one sum per channel
        // there. The mono cases keep mode 1 and must still find their result in sum 0.
        if (c.stereoMode == kStereoLR)
            local.setReal(kViewMode, 0);
        local.setReal(kStereoMode, static_cast<float>(c.stereoMode));
        local.addBand(kFilterTypePeaking, 2000, 9, 1.0f, 0.71f, 0, c.on1, c.on2);
        local.repaint();
        bwBandHandle* b = local.band(1);
        // The left edge, a point on the flank, the band's centre and a point near the right edge
        // (700 * 0.97 = 679 px in) show that the whole curve is scaled, not just its peak.
        for (int i :
             {0, 100, static_cast<int>(std::lround(local.view->freqToX(2000) / 0.97f)), 700})
            EXPECT_NEAR(local.view->getSumValues(0)[i],
                        c.weight * bwBandHandleTestPeer::samples(*b)[i], 1e-3f)
                << "sample " << i;
    }
}

TEST_F(Overlay, ViewMode1FillsWhereBothChannelsAndWhereOneChannelLifts)
{
    rig_.setReal(kViewMode, 1);
    rig_.addBand(kFilterTypePeaking, 1000, 6, 1.0f, 0.71f, 0, true, false);
    rig_.addBand(kFilterTypePeaking, 1000, 3, 1.0f, 0.71f, 0, false, true);
    rig_.repaint();
    const int i = sampleAt(1000);
    const float a = rig_.view->getSumValues(0)[i], b = rig_.view->getSumValues(1)[i];
    // In view mode 1 each channel has its own sum, so a band on one channel enters that sum at
    // full weight, without the factor 0.5 of mode 0.
    EXPECT_NEAR(a, bwBandHandleTestPeer::samples(*rig_.band(1))[i], 1e-3f);
    EXPECT_NEAR(b, bwBandHandleTestPeer::samples(*rig_.band(2))[i], 1e-3f);
    // Offsets are negative upwards, so a < b < 0 means that the +6 dB curve of channel 1 runs
    // above the +3 dB curve of channel 2. The layers checked below depend on this order.
    ASSERT_LT(a, b);
    ASSERT_LT(b, 0.0f);
    // The x of sample i is reached by repeated addition. Several hundred float additions can drift
    // away from i * 0.97f by more than hasPoint tolerates, so a multiplication here could miss the
    // drawn point.
    float x = rig_.viewRect().left;
    for (int k = 0; k < i; ++k)
        x += 0.97f;
    // From 0 up to 3 dB: the both-channels colour; from 3 to 6 dB: channel 1's.
    const auto fills = log().ofOp("polygon");
    int both = 0, one = 0;
    for (const auto& e : fills)
    {
        if (e.style != kDrawFilled)
            continue;
        // A layer is recognised by having points on both of its boundaries at the same x: the 0 dB
        // line and b for the shared part, b and a for the part only channel 1 reaches.
        if (e.fillColor == kSumBoth && hasPoint(e, CPoint(x, y0())) &&
            hasPoint(e, CPoint(x, y0() + b)))
            ++both;
        if (e.fillColor == kSumCh1 && hasPoint(e, CPoint(x, y0() + b)) &&
            hasPoint(e, CPoint(x, y0() + a)))
            ++one;
    }
    EXPECT_EQ(both, 1);
    EXPECT_EQ(one, 1);
    // Selecting a band draws the two sums unfilled.
    rig_.select(1);
    // select() leaves a log of everything painted while the timers ran. This repaint replaces it
    // with one drawing made entirely in the selected state.
    rig_.repaint();
    for (const auto& e : log().ofOp("polygon"))
        EXPECT_FALSE(e.style == kDrawFilled && (e.fillColor == kSumBoth || e.fillColor == kSumCh1));
}

TEST_F(Overlay, TheChannelRegionsStackEachLayerInTheColourOfTheChannelsCoveringIt)
{
    // Constant channel sums a and b (pixel offsets, negative upwards) over three samples: the
    // two layers between them and the 0 dB line, each from its lower to its upper boundary
    // (in offsets), filled in the colour of the channels whose curves cover it.
    const CColor colours[3] = {{1, 0, 0, 255}, {0, 2, 0, 255}, {0, 0, 3, 255}};
    // These values index colours, and the cases use them to name the expected fill of each layer.
    enum
    {
        ch1,
        ch2,
        both
    };
    const struct
    {
        const char* what;
        float a, b;
        // Always p < q < r. With a = -10 and b = -30, channel 2 alone covers -30..-10 and both
        // cover -10..0. With a = 10 and b = -30 the curves lie on opposite sides of the line, so q
        // is 0 and no layer belongs to both.
        float p, q, r; // the layers' boundaries: p..q and q..r
        int first, second;
    } cases[] = {
        {"both lift, channel 2 more", -10, -30, -30, -10, 0, ch2, both},
        {"channel 2 lifts, channel 1 cuts", 10, -30, -30, 0, 10, ch2, ch1},
        {"both cut, channel 1 more", 30, 10, 0, 10, 30, both, ch1},
        {"both lift, channel 1 more", -30, -10, -30, -10, 0, ch1, both},
        {"channel 1 lifts, channel 2 cuts", -30, 10, -30, 0, 10, ch1, ch2},
        {"both cut, channel 2 more", 10, 30, 0, 10, 30, both, ch2},
    };
    constexpr int32_t kCount = 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const float a[kCount] = {c.a, c.a, c.a}, b[kCount] = {c.b, c.b, c.b};
        testkit::Canvas canvas(720, 445);
        // The function is called directly on a separate canvas, so the log holds nothing but its
        // output. The rig's view only supplies the position of the left edge and of the 0 dB line.
        buildSumPolygon(canvas.context(), a, b, kCount, rig_.view, colours);
        const auto fills = canvas.log().ofOp("polygon");
        ASSERT_EQ(fills.size(), 2u);
        const struct
        {
            float lower, upper;
            int colour;
        } layers[2] = {{c.p, c.q, c.first}, {c.q, c.r, c.second}};
        for (int l = 0; l < 2; ++l)
        {
            // The order of the fills matters here: the layer p..q must be drawn first and q..r
            // second.
            const CDrawLogEntry& e = fills[static_cast<size_t>(l)];
            EXPECT_EQ(e.style, kDrawFilled);
            EXPECT_EQ(e.fillColor, colours[layers[l].colour]) << "layer " << l;
            float x = rig_.viewRect().left;
            // Every sample must appear on both boundaries of the layer. Searching for the points
            // leaves open in which direction the polygon runs around its area.
            for (int32_t i = 0; i < kCount; ++i, x += 0.97f)
            {
                EXPECT_TRUE(hasPoint(e, CPoint(x, y0() + layers[l].lower))) << "layer " << l;
                EXPECT_TRUE(hasPoint(e, CPoint(x, y0() + layers[l].upper))) << "layer " << l;
            }
        }
    }
}

TEST_F(Overlay, ACurveBeyondTheShownRangeRunsOnePixelOutsideTheView)
{
    rig_.setReal(kFilterView, 0); // -10 .. +10 dB
    rig_.addBand(kFilterTypePeaking, 1000, 20);
    rig_.addBand(kFilterTypePeaking, 8000, -20);
    rig_.repaint();
    const CRect& r = rig_.viewRect();
    struct Case
    {
        int band;
        // The curve is held one pixel beyond the edge, so its flat part lies outside the visible
        // area instead of showing as a line along the border.
        float edge;
    } cases[] = {{1, r.top - 1}, {2, r.bottom + 1}};
    for (const Case& c : cases)
    {
        bwBandHandle* b = rig_.band(c.band);
        float lowest = 1e9f, highest = -1e9f;
        int atEdge = 0;
        for (int32_t k = 0; k < bwBandHandleTestPeer::samples(*b).count(); ++k)
        {
            // These are y coordinates, which grow downwards, so lowest is the point nearest the
            // top of the window and highest the one nearest the bottom.
            lowest = std::min(lowest, bwBandHandleTestPeer::outline(*b)[k].y);
            highest = std::max(highest, bwBandHandleTestPeer::outline(*b)[k].y);
            atEdge += bwBandHandleTestPeer::outline(*b)[k].y == c.edge;
        }
        // Without this check the limits below would also pass for a curve that never reached the
        // edge at all.
        EXPECT_GT(atEdge, 0) << c.band;
        EXPECT_GE(lowest, r.top - 1);
        EXPECT_LE(highest, r.bottom + 1);
        EXPECT_EQ(curveEntries(b).size(), 1u); // drawn, stroked, once
    }
}

TEST_F(Overlay, TheQRingShowsItsTrackAlwaysAndItsValueArcAboveTheMinimum)
{
    rig_.addBand(kFilterTypeLowShelf, 500, 3);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    struct Case
    {
        // q is the normalised parameter value. The knob travels clockwise on a circle of 12 px
        // radius: lower left at 0, straight above the node at 0.5, lower right at 1, where 12 *
        // 0.7071 is about 8.49 px on each axis.
        float q;
        size_t arcs;
        float knobDx, knobDy; // from the node
    } cases[] = {{0.0f, 1, -12 * 0.70710678f, 12 * 0.70710678f},
                 {0.5f, 2, 0, -12},
                 {1.0f, 2, 12 * 0.70710678f, 12 * 0.70710678f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "q " << c.q);
        rig_.fx->setParameter(p(1, kBandQ), c.q);
        rig_.repaint();
        const auto arcs = log().ofOp("arc");
        ASSERT_EQ(arcs.size(), c.arcs);
        const CRect ring(
            bwBandHandleTestPeer::node(*b).x - 12, bwBandHandleTestPeer::node(*b).y - 12,
            bwBandHandleTestPeer::node(*b).x + 12, bwBandHandleTestPeer::node(*b).y + 12);
        EXPECT_EQ(arcs[0].rect, ring);
        EXPECT_EQ(arcs[0].startAngle, -135.0f);
        EXPECT_EQ(arcs[0].endAngle, 135.0f);
        EXPECT_EQ(arcs[0].frameColor, (CColor{51, 51, 51, 63}));
        EXPECT_EQ(arcs[0].lineWidth, 2.0f);
        if (c.arcs == 2)
        {
            // The start angle is 0 degrees for q = 0.5 and -135 for q = 1, where the arc covers
            // the whole track. For q = 0 it would be 135, the same as the end, and so no value arc
            // is drawn.
            EXPECT_NEAR(arcs[1].startAngle, 225.0f - 270.0f * c.q - 90.0f, 1e-3f);
            EXPECT_EQ(arcs[1].endAngle, 135.0f);
            EXPECT_EQ(arcs[1].frameColor, kDark);
        }
        bool knob = false;
        for (const auto& e : log().ofOp("ellipse"))
        {
            const CPoint centre((e.rect.left + e.rect.right) / 2, (e.rect.top + e.rect.bottom) / 2);
            // The node is a circle as well, so size does not identify the knob. Its centre must
            // lie at the expected offset and its diameter must be 8 px.
            knob |= std::fabs(centre.x - (bwBandHandleTestPeer::node(*b).x + c.knobDx)) < 1e-3f &&
                    std::fabs(centre.y - (bwBandHandleTestPeer::node(*b).y + c.knobDy)) < 1e-3f &&
                    e.rect.right - e.rect.left == 8.0f;
        }
        EXPECT_TRUE(knob);
    }
}

TEST_F(Overlay, AClampedNodeAndItsKnobsAreDrawnAsOutlines)
{
    rig_.setReal(kFilterView, 0);
    rig_.addBand(kFilterTypePeaking, 1000, 25);
    rig_.addBand(kFilterTypePeaking, 5000, 5);
    for (int k : {1, 2})
    {
        SCOPED_TRACE(k);
        rig_.select(k);
        rig_.repaint();
        bwBandHandle* b = rig_.band(k);
        // With the view showing -10 to +10 dB, the band at +25 dB cannot have its node at its true
        // height, while the one at +5 dB can. Both knobs take over the style of the node.
        const bool clampedBand = k == 1;
        const CPoint centres[3] = {bwBandHandleTestPeer::node(*b),
                                   bwBandHandleTestPeer::lowKnob(*b),
                                   bwBandHandleTestPeer::highKnob(*b)};
        for (const CPoint& c : centres)
        {
            int found = 0;
            for (const auto& e : log().ofOp("ellipse"))
                if (e.rect == CRect(c.x - 4, c.y - 4, c.x + 4, c.y + 4))
                {
                    ++found;
                    EXPECT_EQ(e.style, clampedBand ? kDrawStroked : kDrawFilled);
                }
            EXPECT_EQ(found, 1);
        }
        if (clampedBand)
        {
            // A clamped node stays one pixel inside the view, unlike a clamped curve, which runs
            // one pixel outside.
            EXPECT_EQ(bwBandHandleTestPeer::node(*b).y, rig_.viewRect().top + 1);
        }
    }
}

TEST_F(Overlay, TheSelectedBandShowsItsWidthAndIsDrawnLast)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6, 2.0f);
    rig_.addBand(kFilterTypePeaking, 5000, -3);
    rig_.select(1);
    rig_.repaint();
    bwBandHandle* b = rig_.band(1);
    // The bandwidth of 2 octaves is converted to pixels and centred on the node, half of it to
    // each side.
    const float w = rig_.view->octavesToDx(2.0f);
    const float x1 = bwBandHandleTestPeer::node(*b).x - w / 2, x2 = x1 + w;
    const auto shades = withFill(log().ofOp("rect"), CColor{128, 128, 128, 80});
    ASSERT_EQ(shades.size(), 1u);
    EXPECT_EQ(shades[0].rect,
              CRect(x1 - 0.5f, rig_.viewRect().top - 1, x2 + 0.5f, rig_.viewRect().bottom));
    EXPECT_EQ(shades[0].style, kDrawFilled);
    // The selected band's curve is filled and drawn 2 px wide.
    const auto own = curveEntries(b);
    // The first entry is the fill and the second the stroke. An unselected band would have the
    // stroke alone.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(log().entries[own[0]].style, kDrawFilled);
    EXPECT_EQ(log().entries[own[1]].lineWidth, 2.0f);
    // The other band's node comes before the selected band's panel and node.
    const CPoint other = bwBandHandleTestPeer::node(*rig_.band(2));
    // Index 0 stands for "not found", which is why otherNode is checked to be above 0 before the
    // two positions are compared.
    size_t otherNode = 0, panelText = 0;
    for (size_t i = 0; i < log().entries.size(); ++i)
    {
        const auto& e = log().entries[i];
        if (e.op == "ellipse" &&
            e.rect == CRect(other.x - 4, other.y - 4, other.x + 4, other.y + 4))
            otherNode = i;
        if (e.op == "string" && e.text == "Freq:")
            panelText = i;
    }
    EXPECT_GT(otherNode, 0u);
    EXPECT_GT(panelText, otherNode);
}

TEST_F(Overlay, GuideLinesRunFromTheNodeToTheEdgesTheTypeAsksFor)
{
    rig_.addBand(kFilterTypeLowShelf, 300, 4);
    rig_.addBand(kFilterTypeHighShelf, 6000, -4);
    rig_.repaint();
    const CRect& r = rig_.viewRect();
    // Band 0 is the master gain, whose line runs to the left edge like that of the low shelf. The
    // high shelf's line runs to the right.
    struct Case
    {
        int band;
        bool toLeft;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    const auto lines = withFrame(log().ofOp("line"), kDark);
    for (const Case& c : cases)
    {
        const CPoint n = bwBandHandleTestPeer::node(*rig_.band(c.band));
        // The start is rounded to whole pixels and then moved by half a pixel. A node at (100.3,
        // 80.6) gives (100.5, 80.5).
        const CPoint from(std::floor(n.x + 0.5f) + 0.5f, std::floor(n.y + 0.5f) - 0.5f);
        const CPoint to(c.toLeft ? r.left : r.right, from.y);
        int found = 0;
        for (const auto& e : lines)
            found += e.points.size() == 2 && e.points[0] == from && e.points[1] == to &&
                     e.lineWidth == 0.75f;
        EXPECT_EQ(found, 1) << "band " << c.band;
    }
}

TEST_F(Overlay, OfTwoHoveredBandsOnlyTheLaterCurveIsDrawnAfterTheSum)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6, 1.0f);
    // The different bandwidths matter: curveEntries identifies a band by its outline, and two
    // bands of equal shape this close together could hardly be told apart.
    rig_.addBand(kFilterTypePeaking, 1005, 6, 2.0f);
    bwBandHandle* first = rig_.band(1);
    bwBandHandle* second = rig_.band(2);
    ASSERT_LT(
        std::fabs(bwBandHandleTestPeer::node(*first).x - bwBandHandleTestPeer::node(*second).x),
        2.0f);
    CPoint pointer = bwBandHandleTestPeer::node(*first);
    rig_.view->mouseHover(pointer);
    ASSERT_TRUE(first->isHovered());
    ASSERT_TRUE(second->isHovered());
    rig_.repaint();
    // The earlier of the two hovered bands gets no curve at all in this drawing, neither below the
    // sum nor above it.
    EXPECT_TRUE(curveEntries(first).empty());
    const auto drawn = curveEntries(second);
    ASSERT_EQ(drawn.size(), 2u); // filled, then stroked
    // Hovering uses the both-channels grey with alpha 105, half of the usual 210, for the fill as
    // well as the stroke.
    const CColor hovered{128, 128, 128, 105};
    EXPECT_EQ(log().entries[drawn[0]].fillColor, hovered);
    EXPECT_EQ(log().entries[drawn[1]].frameColor, hovered);
    size_t sumStroke = 0;
    for (size_t i = 0; i < log().entries.size(); ++i)
        if (log().entries[i].op == "polygon" && log().entries[i].frameColor == kSumBoth &&
            log().entries[i].style == kDrawStroked)
            sumStroke = i;
    EXPECT_GT(drawn[0], sumStroke);
}

TEST_F(Overlay, AnEmptyFrequencyRangeGivesNoCoordinateThatIsNotANumber)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    rig_.addBand(kFilterTypeBandreject, 3000, 0);
    rig_.select(1);
    // The host may set both ends of the shown frequency range to one value.
    rig_.fx->setParameter(kFreqRangeLow, 0.5f);
    rig_.fx->setParameter(kFreqRangeHigh, 0.5f);
    rig_.repaint();
    for (bwBandHandle* b : rig_.bands())
    {
        bool clamped = false;
        const CPoint node = b->nodePosition(clamped);
        EXPECT_TRUE(std::isfinite(node.x) && std::isfinite(node.y));
        for (int32_t i = 0; i < bwBandHandleTestPeer::samples(*b).count(); ++i)
            ASSERT_TRUE(std::isfinite(bwBandHandleTestPeer::samples(*b)[i])) << i;
    }
    for (int32_t i = 0; i < bwBandHandleTestPeer::samples(*rig_.band(0)).count(); ++i)
        ASSERT_TRUE(std::isfinite(rig_.view->getSumValues(0)[i])) << i;
    // Sums and nodes were checked as numbers above. This covers the shapes that reach the drawing
    // log, none of which may be flagged as skipped.
    for (const char* op : {"polygon", "ellipse", "arc"})
        for (const auto& e : log().ofOp(op))
            EXPECT_FALSE(e.skipped) << op;
}

} // namespace
