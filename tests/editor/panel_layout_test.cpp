// The information panel of the selected band on a real editor: its rows, texts, buttons and
// zones, where it is placed, and what it shows during drags. Checked through the drawing log
// and the handle's recorded zones; positions to 1e-3 px.
#include "handle_rig.h"

#include "bwDrawingHelpers.h"

#include <cmath>

using namespace handlerig;

namespace
{

// The fill of a switched-on button. selectedButtons relies on it to tell such a button from one
// that is off.
constexpr CColor kSelectedFill = {238, 110, 10, 160};

// Painting the panel does two things the tests compare: it writes texts and shapes to the drawing
// log, and it records in the handle the zones that react to the mouse. Both describe the last
// paint, so a test selects a band, repaints and only then reads them.
class Panel : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(rig_.ready()); }

    CDrawLog& log() { return rig_.driver->log(); }
    int p(int k, int offset) { return bandParam(k, offset); }
    CPoint centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Returns the first zone of the kind, or null if the panel has none. The pointer leads into
    // the handle's own list, so a caller that goes on to click or repaint should copy the zone
    // first.
    const bwPanelZone* zone(bwBandHandle* b, int32_t kind)
    {
        for (const auto& z : bwBandHandleTestPeer::zones(*b))
            if (z.kind == kind)
                return &z;
        return nullptr;
    }
    // The row labels drawn, in drawing order.
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        // A row label is recognised by its trailing colon. The test for an empty text has to come
        // first, because back() on an empty string is undefined.
        for (const auto& t : log().texts())
            if (!t.empty() && t.back() == ':')
                out.push_back(t);
        return out;
    }
    // Buttons drawn filled (selected) whose rounded rectangle lies in a zone of the kinds.
    std::vector<int32_t> selectedButtons(bwBandHandle* b, int32_t firstKind, int32_t lastKind)
    {
        // A drawn button carries no kind of its own, so it is matched to a zone by the centre of
        // its rectangle. The range of kinds is needed because the body zone lies beneath the
        // buttons and would match as well.
        std::vector<int32_t> out;
        for (const auto& e : log().ofOp("cgpath"))
        {
            if (e.cgMode != kCGPathFillStroke || e.fillColor != kSelectedFill)
                continue;
            for (const auto& z : bwBandHandleTestPeer::zones(*b))
                if (z.kind >= firstKind && z.kind <= lastKind && z.hit.pointInside(centre(e.rect)))
                    out.push_back(z.kind);
        }
        return out;
    }

    Rig rig_;
};

struct RowCase
{
    const char* what;
    int type;
    int stereoMode;
    std::vector<std::string> labels;
    // Runs parallel to labels, with one top for each label.
    std::vector<float> rowTops; // from the panel's top
};

class PanelRows : public Panel, public ::testing::WithParamInterface<RowCase>
{
};

TEST_P(PanelRows, RowsFollowTheTypeAndTheChannels)
{
    const RowCase& c = GetParam();
    // The stereo mode is set before the band is added and selected, so the panel is laid out for
    // the right number of channels from its first paint.
    rig_.setReal(kStereoMode, static_cast<float>(c.stereoMode));
    rig_.addBand(c.type, 1000, 6);
    rig_.select(1);
    rig_.repaint();
    bwBandHandle* b = rig_.band(1);
    const CRect P = bwBandHandleTestPeer::panelRect(*b);
    EXPECT_EQ(P.width(), 160.0f);
    // Each row adds 13 px to a fixed 25 px: five rows give 90, four give 77 and three give 64.
    EXPECT_EQ(P.height(), 13.0f * c.labels.size() + 25);
    EXPECT_EQ(labels(), c.labels);
    for (size_t i = 0; i < c.labels.size(); ++i)
    {
        const CDrawLogEntry* label = log().findText(c.labels[i]);
        ASSERT_NE(label, nullptr);
        // The label's box is 14.5 px high although rows may follow each other every 13 px, so
        // neighbouring boxes overlap slightly. It ends 64 px from the panel's left edge, where the
        // value begins.
        EXPECT_EQ(label->rect, CRect(P.left + 3, P.top + c.rowTops[i], P.left + 64,
                                     P.top + c.rowTops[i] + 14.5f))
            << c.labels[i];
        EXPECT_EQ(label->align, kRightText);
    }
    // The type's name sits in the foot with the marker after it; the buttons at its right end.
    char name[256] = {};
    // The expected title is read from the effect itself, so the test does not depend on the
    // wording of the filter names.
    rig_.fx->getFilterName(1, name);
    const CDrawLogEntry* title = log().findText(name);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect, CRect(P.left + 3, P.bottom - 16, P.right - 3, P.bottom - 2));
    ASSERT_NE(log().findText("bypass"), nullptr);
    ASSERT_NE(log().findText("delete"), nullptr);
    const auto triangles = withFill(log().ofOp("polygon"), CColor{51, 51, 51, 255});
    ASSERT_EQ(triangles.size(), 1u);
    ASSERT_EQ(triangles[0].points.size(), 3u);
    // The marker is an equilateral triangle with a side of 6 px, whose height is 6 * 0.866, about
    // 5.196. The expression here comes to the same: 6 - 0.804.
    EXPECT_NEAR(triangles[0].points[2].y - triangles[0].points[0].y, 6 - 2 * 0.4019239f, 1e-3f);
}

// The row tops include a gap of 3 px before the switches: after Width at 26 the next row starts at
// 26 + 13 + 3 = 42. The generated names use the index because test names may not contain the
// spaces and commas of the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Types, PanelRows,
    ::testing::Values(RowCase{"peaking, two channels",
                              kFilterTypePeaking,
                              kStereoLR,
                              {"Freq:", "Gain:", "Width:", "Channels:", "Stack:"},
                              {0, 13, 26, 42, 56}},
                      RowCase{"peaking, one channel",
                              kFilterTypePeaking,
                              kStereoMono,
                              {"Freq:", "Gain:", "Width:", "Stack:"},
                              {0, 13, 26, 42}},
                      RowCase{"low shelf, mid-side",
                              kFilterTypeLowShelf,
                              kStereoMS,
                              {"Freq:", "Gain:", "Q:", "Channels:", "Stack:"},
                              {0, 13, 26, 42, 56}},
                      RowCase{"band reject",
                              kFilterTypeBandreject,
                              kStereoLR,
                              {"Freq:", "Q:", "Channels:"},
                              {0, 13, 29}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(Panel, AMasterGainPanelShowsOnlyItsNameAndGain)
{
    rig_.select(0);
    rig_.repaint();
    bwBandHandle* master = rig_.band(0);
    ASSERT_TRUE(master->isActive());
    EXPECT_EQ(bwBandHandleTestPeer::panelRect(*master).width(), 160.0f);
    // One row: 13 + 25 = 38 px, by the same rule as for the other bands.
    EXPECT_EQ(bwBandHandleTestPeer::panelRect(*master).height(), 38.0f);
    EXPECT_EQ(labels(), std::vector<std::string>{"Gain:"});
    EXPECT_NE(log().findText("+0.000 dB"), nullptr);
    EXPECT_NE(log().findText("Master Gain"), nullptr);
    EXPECT_EQ(log().findText("bypass"), nullptr);
    EXPECT_EQ(log().findText("delete"), nullptr);
    EXPECT_TRUE(withFill(log().ofOp("polygon"), CColor{51, 51, 51, 255}).empty());
    // Its title opens no chooser.
    rig_.driver->click(centre(zone(master, kZoneTitle)->hit));
    EXPECT_FALSE(rig_.view->getChooser()->open());
}

TEST_F(Panel, ValuesAreShownWithTheirDigitsAndUnitsAndRecordedAsZones)
{
    rig_.addBand(kFilterTypeLowShelf, 440, 6, 1.0f, 0.71f);
    rig_.addBand(kFilterTypePeaking, 12345.6f, -3.25f, 1.0f);
    // The number of decimals depends on the size of the frequency: 440 Hz is shown with two,
    // 12345.6 Hz is rounded to 12346 with none. Gains always carry a sign, and Q has no unit.
    struct Case
    {
        int band;
        int32_t kind;
        const char* text;
    } cases[] = {{1, kZoneFreq, "440.00 Hz"}, {1, kZoneGain, "+6.000 dB"},
                 {1, kZoneQ, "0.710"},        {2, kZoneFreq, "12346 Hz"},
                 {2, kZoneGain, "-3.250 dB"}, {2, kZoneWidth, "1.000 8va"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Only the selected band draws a panel, so each case selects its own band and repaints
        // before its zones and texts are read.
        rig_.select(c.band);
        rig_.repaint();
        bwBandHandle* b = rig_.band(c.band);
        const bwPanelZone* z = zone(b, c.kind);
        ASSERT_NE(z, nullptr);
        EXPECT_STREQ(z->text.text(), c.text);
        EXPECT_TRUE(z->numberEntry);
        const CDrawLogEntry* shown = log().findText(c.text);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->rect, z->valueRect);
        // The whole row reacts to the mouse, but the value occupies only the part right of the 64
        // px label column. The text is drawn in exactly that rectangle.
        EXPECT_EQ(z->valueRect, CRect(z->hit.left + 64, z->hit.top, z->hit.right, z->hit.bottom));
        EXPECT_EQ(shown->align, kLeftText);
    }
}

TEST_F(Panel, ZonesAreRecordedInDrawingOrderSoButtonsLieAboveTheBody)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    rig_.select(1);
    rig_.repaint();
    std::vector<int32_t> kinds;
    for (const auto& z : bwBandHandleTestPeer::zones(*rig_.band(1)))
        kinds.push_back(z.kind);
    // The body covers the whole panel and so has to come first, with the more specific zones after
    // it. A zone added to the panel needs its place in this list.
    const std::vector<int32_t> expected = {
        kZoneBody,   kZoneTitle,  kZoneBypass,       kZoneDelete,   kZoneFreq,
        kZoneGain,   kZoneWidth,  kZoneBothChannels, kZoneChannel1, kZoneChannel2,
        kZoneStack1, kZoneStack2, kZoneStack3,       kZoneStack4};
    EXPECT_EQ(kinds, expected);
    // The title opens the chooser in change mode for this band, at the title's corner.
    const bwPanelZone title = *zone(rig_.band(1), kZoneTitle);
    rig_.driver->click(CPoint(title.hit.left + 5, title.hit.top + 3));
    ASSERT_TRUE(rig_.view->getChooser()->open());
    EXPECT_FALSE(rig_.view->getChooser()->inNewBandMode());
    EXPECT_EQ(rig_.view->getChooser()->getBand(), 1);
}

TEST_F(Panel, TheSwitchesShowTheBandsChannelsAndStack)
{
    rig_.addBand(kFilterTypePeaking, 1000, 6);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    struct Case
    {
        bool on1, on2;
        // At most one of the three channel buttons is lit. A band on both channels lights the
        // shared button and not the two single ones, and a band on neither lights none.
        std::vector<int32_t> selected;
    } cases[] = {{true, true, {kZoneBothChannels}},
                 {true, false, {kZoneChannel1}},
                 {false, true, {kZoneChannel2}},
                 {false, false, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.on1 << c.on2);
        rig_.setReal(p(1, kBandOnCh1), c.on1);
        rig_.setReal(p(1, kBandOnCh2), c.on2);
        rig_.repaint();
        EXPECT_EQ(selectedButtons(b, kZoneBothChannels, kZoneChannel2), c.selected);
    }
    for (int stack = 0; stack < 4; ++stack)
    {
        rig_.setReal(p(1, kBandStack), static_cast<float>(stack));
        rig_.repaint();
        // This relies on the four stack kinds being consecutive numbers, so that stack 2, for
        // example, corresponds to kZoneStack1 + 2.
        EXPECT_EQ(selectedButtons(b, kZoneStack1, kZoneStack4),
                  std::vector<int32_t>{kZoneStack1 + stack});
    }
    EXPECT_NE(log().findText("3x"), nullptr);
    rig_.setReal(p(1, kBandBypass), 1);
    rig_.repaint();
    // A range with equal ends narrows the search to the bypass button alone.
    EXPECT_EQ(selectedButtons(b, kZoneBypass, kZoneBypass), std::vector<int32_t>{kZoneBypass});
    // Mid-side names the channels M and S.
    rig_.setReal(kStereoMode, kStereoMS);
    rig_.repaint();
    for (const char* text : {"M&S", "M", "S"})
        EXPECT_NE(log().findText(text), nullptr) << text;
    // The M&S label must replace the left-right one, not appear next to it.
    EXPECT_EQ(log().findText("L&R"), nullptr);
}

TEST_F(Panel, DraggedValuesAreBoldAndTheNodeDragCarriesThePanelAlong)
{
    rig_.addBand(kFilterTypePeaking, 1000, 0);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    // A label that was not drawn counts as not bold, so the positive checks also prove that the
    // row is present.
    const auto bold = [&](const char* label)
    {
        const CDrawLogEntry* e = log().findText(label);
        return e && (e->fontStyle & kBoldFace) != 0;
    };
    rig_.repaint();
    EXPECT_FALSE(bold("Freq:") || bold("Gain:") || bold("Width:"));

    // A drag of the Width row: only Width is bold.
    const CPoint width = centre(zone(b, kZoneWidth)->hit);
    rig_.driver->mouseDown(width);
    rig_.driver->mouseMove(CPoint(width.x, width.y - 6));
    // The repaint has to happen while the button is still held, since the bold style lasts only as
    // long as the drag.
    rig_.repaint();
    EXPECT_TRUE(bold("Width:"));
    EXPECT_FALSE(bold("Freq:") || bold("Gain:"));
    rig_.driver->mouseUp(CPoint(width.x, width.y - 6));
    rig_.repaint();
    EXPECT_FALSE(bold("Width:"));

    // A node drag: Freq and Gain are bold, and the panel is placed beside the node anew.
    const CPoint node = bwBandHandleTestPeer::node(*b);
    // Taken before the button goes down and copied, so it can be compared with the panel's place
    // during the drag.
    const CRect before = bwBandHandleTestPeer::panelRect(*b);
    rig_.driver->mouseDown(node);
    rig_.driver->mouseMove(CPoint(node.x - 150, node.y + 120));
    rig_.repaint();
    EXPECT_TRUE(bold("Freq:"));
    EXPECT_TRUE(bold("Gain:"));
    EXPECT_FALSE(bold("Width:"));
    EXPECT_NE(bwBandHandleTestPeer::panelRect(*b), before);
    // The panel is 160 px wide, so its centre is at least 80 px from a node it sits beside. The
    // limit of 250 px leaves some freedom in the choice of place but rules out a panel left
    // behind.
    EXPECT_LT(
        std::fabs(centre(bwBandHandleTestPeer::panelRect(*b)).x - bwBandHandleTestPeer::node(*b).x),
        250.0f);
    rig_.driver->mouseUp(CPoint(node.x - 150, node.y + 120));
}

TEST_F(Panel, ThePanelAvoidsTheViewsEdges)
{
    rig_.setReal(kFilterView, 0); // -10 .. +10 dB
    struct Case
    {
        const char* what;
        float freq, gain;
    } cases[] = {{"near the top: below the node", 1000, 9.5f},
                 {"near the bottom: above the node", 1000, -9.5f},
                 {"near the left edge: right of it", 22, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig local;
        ASSERT_TRUE(local.ready());
        local.setReal(kFilterView, 0);
        local.addBand(kFilterTypePeaking, c.freq, c.gain);
        local.select(1);
        local.repaint();
        bwBandHandle* b = local.band(1);
        const CRect P = bwBandHandleTestPeer::panelRect(*b);
        EXPECT_TRUE(P.left >= local.viewRect().left && P.right <= local.viewRect().right &&
                    P.top >= local.viewRect().top && P.bottom <= local.viewRect().bottom);
        // Whole-pixel edges keep the panel's border and texts sharp, so the position must be
        // rounded even though the node lies at a fractional one.
        for (float edge : {P.left, P.top, P.right, P.bottom})
            EXPECT_EQ(edge, std::floor(edge));
        // The gain tells the cases apart: above 5 the node is near the top, below -5 near the
        // bottom, and the remaining case is the band at 22 Hz near the left edge.
        if (c.gain > 5)
            EXPECT_GT(P.top, bwBandHandleTestPeer::node(*b).y);
        else if (c.gain < -5)
            EXPECT_LT(P.bottom, bwBandHandleTestPeer::node(*b).y);
        else
            EXPECT_EQ(P.left, std::floor(bwBandHandleTestPeer::node(*b).x + 0.5f) +
                                  8); // nx + m + 4 with m = 4
    }
}

TEST_F(Panel, ThePanelKeepsClearOfTheSumCurves)
{
    rig_.addBand(kFilterTypePeaking, 1000, 0);
    rig_.select(1);
    rig_.repaint();
    bwBandHandle* b = rig_.band(1);
    // The sums are stored as pixel offsets from the 0 dB line, so a sum value is added to y0 to
    // get its height in the window.
    const float y0 = rig_.viewRect().top + rig_.view->curveDbToY(0.0f);
    // The band's own curve lies flat on the 0 dB line; the sum curve runs 50 px above it or
    // below it, right where the panel would sit beside the node.
    for (const float sum : {-50.0f, 50.0f})
    {
        SCOPED_TRACE(testing::Message() << "sum curve at " << sum << " px");
        for (int32_t i = 0; i < bwBandHandleTestPeer::samples(*b).count(); ++i)
            bwBandHandleTestPeer::samples(*b)[i] = 0.0f;
        // placeInfoPanel is given samples and sums written by hand. Nothing may be painted between
        // this point and the call, because a paint would compute the curves afresh and overwrite
        // them.
        ASSERT_GE(rig_.view->getSumValues(0).count(), bwBandHandleTestPeer::samples(*b).count());
        for (int32_t i = 0; i < rig_.view->getSumValues(0).count(); ++i)
            rig_.view->getSumValues(0)[i] = sum;
        // 160 x 90 is the size of a panel with five rows. The function returns only the place, so
        // no drawing is needed.
        const CRect placed = b->placeInfoPanel(160, 90);
        // The sum is a horizontal line here, so the panel is clear of it exactly when that height
        // lies outside the span from top to bottom, whatever its horizontal position.
        EXPECT_FALSE(placed.top <= y0 + sum && y0 + sum <= placed.bottom)
            << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
        EXPECT_TRUE(rectInside(placed, rig_.viewRect()));
    }
}

TEST_F(Panel, InViewMode1ThePanelKeepsClearOfBothChannelSums)
{
    // Two processed channels, one sum per channel: whichever of the two runs where the panel
    // would sit, the panel goes elsewhere.
    rig_.setReal(kViewMode, 1);
    rig_.addBand(kFilterTypePeaking, 1000, 0);
    rig_.select(1);
    rig_.repaint();
    bwBandHandle* b = rig_.band(1);
    const float y0 = rig_.viewRect().top + rig_.view->curveDbToY(0.0f);
    // Flattening the band's own curve once is enough, because the loops below change nothing but
    // the sums.
    for (int32_t i = 0; i < bwBandHandleTestPeer::samples(*b).count(); ++i)
        bwBandHandleTestPeer::samples(*b)[i] = 0.0f;
    for (const int32_t crossing : {0, 1})
    {
        for (const float sum : {-50.0f, 50.0f})
        {
            SCOPED_TRACE(testing::Message() << "sum " << crossing << " at " << sum << " px");
            for (int32_t s = 0; s < 2; ++s)
            {
                ASSERT_GE(rig_.view->getSumValues(s).count(),
                          bwBandHandleTestPeer::samples(*b).count());
                // One sum is moved to the tested height while the other stays on the 0 dB line. A
                // placement that looked at a single channel would fail for one of the two values
                // of crossing.
                for (int32_t i = 0; i < rig_.view->getSumValues(s).count(); ++i)
                    rig_.view->getSumValues(s)[i] = s == crossing ? sum : 0.0f;
            }
            const CRect placed = b->placeInfoPanel(160, 90);
            EXPECT_FALSE(placed.top <= y0 + sum && y0 + sum <= placed.bottom)
                << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
            EXPECT_TRUE(rectInside(placed, rig_.viewRect()));
        }
    }
}

TEST_F(Panel, WithNoFreePlaceThePanelSitsAtTheGoldenSection)
{
    rig_.addBand(kFilterTypePeaking, 1000, 3);
    rig_.select(1);
    bwBandHandle* b = rig_.band(1);
    // A curve that fills the whole height everywhere leaves no room above or below any node.
    for (int32_t i = 0; i < bwBandHandleTestPeer::samples(*b).count(); ++i)
        bwBandHandleTestPeer::samples(*b)[i] = (i % 2) ? 2000.0f : -2000.0f;
    // Neighbouring samples lie 2000 px above and below the 0 dB line, far outside a view 381 px
    // high. Any stretch as wide as the panel therefore spans the full height, and every candidate
    // beside the node is rejected.
    const CRect placed = b->placeInfoPanel(160, 90);
    const CRect& r = rig_.viewRect();
    // The panel is centred horizontally, and its middle is at 0.381966 of the height, which is 1 -
    // 0.618034. For a view from 9 to 720 and a bottom of 381 this gives left 285 and top
    // floor(145.53 - 45 + 0.5) = 101.
    EXPECT_EQ(placed, CRect(std::floor((r.left + r.right - 160) / 2 + 0.5f),
                            std::floor(0.381966f * r.bottom - 45 + 0.5f),
                            std::floor((r.left + r.right - 160) / 2 + 0.5f) + 160,
                            std::floor(0.381966f * r.bottom - 45 + 0.5f) + 90));
}

TEST_F(Panel, CurveExtentSpansTheSamplesUnderAStretchWidenedByAPixel)
{
    rig_.addBand(kFilterTypePeaking, 1000, 3);
    bwBandHandle* b = rig_.band(1);
    // Values are pixel offsets at a pitch of 0.97 px. Samples 0 to 2 are -3, 5 and -8, so their
    // extent is -8..5, and one pixel on each side makes it -9..6.
    const float curve[6] = {-3, 5, -8, 2, 7, 1};
    struct Case
    {
        float x0, x1;
        float low, high;
    } cases[] = {
        {0, 1.94f, -9, 6},               // samples 0 .. 2
        {0.97f, 0.97f, 4, 6},            // sample 1 alone
        {2.0f, 10000, -9, 8},            // from sample 2 to the end (the stretch is clamped)
        {-50, 0.4f, -4, -2},             // sample 0 alone
        {3.0f, 1.0f, 1000000, -1000000}, // an inverted stretch holds nothing
    };
    for (const Case& c : cases)
    {
        // Both results start at 0, a value no case expects, so a call that left them untouched
        // would be noticed. For the inverted stretch low ends up above high, which marks the
        // extent as empty, and no pixel is added.
        float low = 0, high = 0;
        b->curveExtent(curve, 6, c.x0, c.x1, low, high);
        EXPECT_EQ(low, c.low) << c.x0 << ".." << c.x1;
        EXPECT_EQ(high, c.high) << c.x0 << ".." << c.x1;
    }
}

} // namespace
