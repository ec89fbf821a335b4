// The filter-type chooser: its items (every type but the master gain, with previews), its
// placement beside the anchor in both modes, presses and releases that choose, close or leave
// it open, the parameters a choice writes in new-band and change mode, and the hover
// highlight.
#include "curve_support.h"

#include "band_handle_peer.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace curvetest;

namespace
{

const CColor kHoverFill = MakeCColor(238, 110, 10, 160);

class Chooser : public CurveFixture
{
protected:
    // Opens the chooser in new-band mode with a press and release at where (an empty place of
    // a new effect's view) and draws it.
    void openAt(const CPoint& where)
    {
        driver_->mouseDown(where);
        driver_->mouseUp(where);
        ASSERT_TRUE(chooser().open());
        paint();
    }
    void openForBand(int band, CPoint corner)
    {
        CPoint where(corner.x + 3, corner.y + 3);
        display_->openTypeChooser(band, corner, where);
        paint();
    }
    // The centre of item i as last drawn.
    CPoint itemCentre(int i)
    {
        const CRect& r = chooser().getHitRects()[static_cast<size_t>(i)];
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    CRect panel() { return chooser().getHitRects().back(); }
};

} // namespace

TEST_F(Chooser, OffersEveryTypeButTheMasterGainWithAPreviewOfEach)
{
    openAt(CPoint(100, 100));
    const std::vector<std::string> want = {"Peaking EQ", "1P Lowpass",  "1P Highpass",
                                           "2P Lowpass", "2P Highpass", "Bandreject",
                                           "Bandpass",   "Low Shelf",   "High Shelf"};
    ASSERT_EQ(chooser().numItems(), 9);
    std::vector<std::string> names;
    for (const bwString& n : chooser().getNames())
        names.emplace_back(n.text());
    EXPECT_EQ(names, want);
    EXPECT_EQ(chooser().getPointCount(), 62);
    // The peaking preview peaks at +6 dB near the middle of 30 Hz .. 20 kHz (1 kHz); the band
    // reject preview dips far below everything.
    const float* peaking = chooser().getPreview(0);
    EXPECT_NEAR(*std::max_element(peaking, peaking + 62), 6.0f, 0.2f);
    const float* notch = chooser().getPreview(5);
    EXPECT_LT(*std::min_element(notch, notch + 62), -40.0f);
}

TEST_F(Chooser, NewBandModeIsPlacedBesideThePressWithADotWhereTheBandWillBe)
{
    driver_->mouseDown(CPoint(100, 100));
    driver_->mouseUp(CPoint(100, 100));
    auto canvas = paint();
    const CDrawLog& log = canvas->log();

    const auto dot = std::find_if(
        log.entries.begin(), log.entries.end(),
        [](const auto& e) { return e.op == "ellipse" && e.rect == CRect(95, 95, 105, 105); });
    ASSERT_NE(dot, log.entries.end()) << "a dot of radius 5 at the press";
    EXPECT_EQ(dot->style, kDrawFilled);
    EXPECT_EQ(dot->fillColor, kText);

    const auto& rects = chooser().getHitRects();
    ASSERT_EQ(rects.size(), 10u);
    EXPECT_EQ(rects.back(), CRect(110, 93, 231.5f, 375));
    EXPECT_EQ(rects[0], CRect(115, 95.5f, 227, 124.5f));
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(rects[static_cast<size_t>(i)].top, rects[static_cast<size_t>(i) - 1].bottom)
            << "consecutive items touch";

    const CDrawLogEntry* title = log.findText("New filter type");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect, CRect(115, 359, 231.5f, 373));
    EXPECT_EQ(title->align, kLeftText);
    EXPECT_EQ(title->fontSize, 12);
    const CDrawLogEntry* name = log.findText("2P Lowpass");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->rect, CRect(115 + 36, 98 + 29 * 3, 115 + 122, 98 + 29 * 3 + 23));
    EXPECT_EQ(name->fontSize, 11);
}

TEST_F(Chooser, ChangeModeGoesRightOfItsAnchorWhileThereIsRoomElseLeft)
{
    const struct
    {
        CPoint anchor;
        CRect panel;
    } cases[] = {
        {CPoint(584, 200), CRect(585, 93, 706.5f, 375)},
        {CPoint(585, 200), CRect(464, 93, 585.5f, 375)},
        {CPoint(585, 10), CRect(464, 4, 585.5f, 286)},   // near the top: 5 px below it
        {CPoint(300, 380), CRect(301, 93, 422.5f, 375)}, // near the bottom: 5 px above it
    };
    for (const auto& c : cases)
    {
        openForBand(0, c.anchor);
        EXPECT_EQ(panel(), c.panel) << c.anchor.x << "," << c.anchor.y;
        auto canvas = paint();
        EXPECT_NE(canvas->log().findText("Change filter type"), nullptr);
        EXPECT_EQ(canvas->log().findText("New filter type"), nullptr);
    }
}

TEST_F(Chooser, PreviewsAreDrawnInTheirBoxesClampedToElevenPixels)
{
    openAt(CPoint(100, 100));
    auto canvas = paint();
    std::vector<CDrawLogEntry> curves;
    for (const auto& e : canvas->log().ofOp("polygon"))
        if (e.style == kDrawStroked && e.points.size() == 62)
            curves.push_back(e);
    ASSERT_EQ(curves.size(), 9u);
    for (int i = 0; i < 9; ++i)
    {
        const float x0 = 115, y0 = 98 + 29.0f * i;
        const auto& pts = curves[static_cast<size_t>(i)].points;
        EXPECT_EQ(pts.front().x, x0);
        EXPECT_NEAR(pts.back().x, x0 + 61 * 0.53f, 1e-4);
        for (const CPoint& p : pts)
        {
            EXPECT_GE(p.y, y0 + 1) << i;
            EXPECT_LE(p.y, y0 + 23) << i;
        }
        const float* preview = chooser().getPreview(i);
        for (int k = 0; k < 62; ++k)
            EXPECT_NEAR(pts[static_cast<size_t>(k)].y,
                        y0 + 12 - std::clamp(preview[k] * 11 / 12, -11.0f, 11.0f), 1e-4)
                << i << " " << k;
    }
    // The band reject's deepest point lies on the box's lower limit.
    const auto& notch = curves[5].points;
    EXPECT_EQ(std::max_element(notch.begin(), notch.end(),
                               [](const CPoint& a, const CPoint& b) { return a.y < b.y; })
                  ->y,
              98 + 29 * 5 + 23);
    // The filled area under each curve closes along the box's bottom.
    int areas = 0;
    for (const auto& e : canvas->log().ofOp("polygon"))
        if (e.style == kDrawFilled && e.points.size() == 64)
        {
            EXPECT_EQ(e.fillColor, MakeCColor(128, 128, 128, 210));
            ++areas;
        }
    EXPECT_EQ(areas, 9);
}

TEST_F(Chooser, ALaterPressOnAnItemAddsABandAtTheFirstPress)
{
    const CPoint first(100, 100);
    openAt(first);
    const float freq = display_->xToFreq(first.x - 9);
    const float gain = display_->yToCurveDb(first.y);
    driver_->click(itemCentre(3)); // "2P Lowpass"
    EXPECT_FALSE(chooser().open());
    EXPECT_EQ(fx_->getParameterReal(kNumFilters), 2);
    EXPECT_EQ(fx_->getParameterReal(bandParam(1, kBandType)), 4);
    EXPECT_NEAR(fx_->getParameterReal(bandParam(1, kBandFreq)), freq, freq * 1e-4f);
    EXPECT_NEAR(fx_->getParameterReal(bandParam(1, kBandGain)), gain, 1e-3f);
    paint();
    ASSERT_EQ(display_->getBands().size(), 2u);
    EXPECT_TRUE(display_->getBands()[1]->isActive()) << "the new band is selected";
}

TEST_F(Chooser, ANewBandStartsFromTheSlotDefaultsThenItsTypeAndPlace)
{
    for (bool midSide : {false, true})
    {
        SCOPED_TRACE(midSide ? "M-S" : "L-R");
        setReal(kStereoMode, midSide ? kStereoMS : kStereoLR);
        setReal(kNumFilters, 3);
        // Leftovers in slot 3 from an earlier band must not survive.
        setReal(bandParam(3, kBandBypass), 1);
        setReal(bandParam(3, kBandStack), 2);
        setReal(bandParam(3, kBandOnCh1), 0);
        paint();
        openAt(CPoint(300, 330));
        fx_->sets.clear();
        driver_->click(itemCentre(0)); // "Peaking EQ"

        // All ten defaults, offset 7 (53) too, which has no parameter.
        std::vector<int> want = {46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 46, 48, 49, 50, 51};
        if (midSide)
            want.push_back(55);
        want.push_back(kNumFilters);
        std::vector<int> got = fx_->setIndices();
        // Adding a band may itself resend settings; what the chooser writes comes first.
        ASSERT_GE(got.size(), want.size());
        got.resize(want.size());
        EXPECT_EQ(got, want);

        float bandwidth = 0, q = 0;
        fx_->getFilterTypeDefaults(1, &bandwidth, &q);
        EXPECT_EQ(fx_->getParameterReal(46), 1);
        EXPECT_EQ(fx_->getParameterReal(47), 0) << "bypass back at its default";
        EXPECT_EQ(fx_->getParameter(52), fx_->getParameterDefault(52));
        EXPECT_NEAR(fx_->getParameterReal(50), bandwidth, 1e-4f);
        EXPECT_NEAR(fx_->getParameterReal(51), q, 1e-4f);
        EXPECT_EQ(fx_->getParameterReal(54), 1);
        EXPECT_EQ(fx_->getParameterReal(55), midSide ? 0 : 1);
        EXPECT_EQ(fx_->getParameterReal(kNumFilters), 4);
    }
}

TEST_F(Chooser, ChangeModeSetsTheBandsTypeAndNothingElse)
{
    openForBand(5, CPoint(300, 200));
    fx_->sets.clear();
    driver_->click(itemCentre(8));
    EXPECT_EQ(fx_->setIndices(), (std::vector<int>{66}));
    EXPECT_EQ(fx_->getParameterReal(66), 9); // "High Shelf"
    EXPECT_FALSE(chooser().open());
}

TEST_F(Chooser, PressDragAndReleaseChoosesInEitherMode)
{
    // New-band mode: the opening press, dragged onto item 1 and released there.
    const CPoint first(100, 100);
    driver_->mouseDown(first);
    paint();
    driver_->mouseMove(itemCentre(1));
    driver_->mouseUp(itemCentre(1));
    EXPECT_FALSE(chooser().open());
    EXPECT_EQ(fx_->getParameterReal(bandParam(1, kBandType)), 2);

    // Change mode: opened by a press on the selected band's panel title; the release on
    // item 4 chooses.
    paint();
    bwBandHandle* band = display_->getBands()[1];
    band->setActive(true);
    paint();
    const auto title = std::find_if(bwBandHandleTestPeer::zones(*band).begin(),
                                    bwBandHandleTestPeer::zones(*band).end(),
                                    [](const bwPanelZone& z) { return z.kind == kZoneTitle; });
    ASSERT_NE(title, bwBandHandleTestPeer::zones(*band).end());
    driver_->mouseDown(CPoint(title->hit.left + 2, title->hit.top + 2));
    ASSERT_TRUE(chooser().open());
    EXPECT_FALSE(chooser().inNewBandMode());
    EXPECT_EQ(chooser().getBand(), 1);
    paint();
    driver_->mouseMove(itemCentre(4));
    driver_->mouseUp(itemCentre(4));
    EXPECT_EQ(fx_->getParameterReal(bandParam(1, kBandType)), 5);
    EXPECT_FALSE(chooser().open());
}

TEST_F(Chooser, PressesOffTheItemsCloseOrKeepThePanel)
{
    const CPoint first(100, 100);
    openAt(first);
    fx_->sets.clear();
    // On the panel's title: stays open. A release at the opening point is not taken.
    driver_->click(CPoint(150, 365));
    EXPECT_TRUE(chooser().open());
    EXPECT_FALSE(chooser().release(first, kLButton));
    EXPECT_TRUE(chooser().open());
    // Outside the panel: closes, and nothing was set.
    driver_->click(CPoint(500, 200));
    EXPECT_FALSE(chooser().open());
    EXPECT_TRUE(fx_->sets.empty());
    EXPECT_FALSE(chooser().release(CPoint(400, 100), kLButton)) << "closed: a release is not taken";
}

TEST_F(Chooser, HoveringHighlightsOnlyItems)
{
    EXPECT_FALSE(chooser().hover(CPoint(100, 100)));
    EXPECT_EQ(chooser().getHovered(), -1);
    openAt(CPoint(100, 100));
    EXPECT_EQ(chooser().getHovered(), -1);

    auto highlights = [&]
    {
        auto canvas = paint();
        std::vector<CDrawLogEntry> out;
        for (const auto& e : canvas->log().ofOp("cgpath"))
            if (e.fillColor == kHoverFill && e.cgMode != 2)
                out.push_back(e);
        return out;
    };

    display_->setDirty(false);
    EXPECT_TRUE(chooser().hover(itemCentre(2)));
    EXPECT_EQ(chooser().getHovered(), 2);
    EXPECT_TRUE(display_->isDirty());
    auto lit = highlights();
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_NEAR(lit[0].rect.top, 98 + 29 * 2, 1.0f);

    display_->setDirty(false);
    chooser().hover(CPoint(itemCentre(2).x + 1, itemCentre(2).y));
    EXPECT_FALSE(display_->isDirty()) << "same item: no redraw";

    chooser().hover(CPoint(150, 365)); // the title: the panel's own rectangle
    EXPECT_EQ(chooser().getHovered(), 9);
    EXPECT_TRUE(highlights().empty());
    chooser().hover(CPoint(500, 100)); // off the panel
    EXPECT_EQ(chooser().getHovered(), 10);
    EXPECT_TRUE(highlights().empty());
}

TEST_F(Chooser, WithEveryBandInUseAChoiceAddsNothingAndSelectsNothingLater)
{
    setReal(kNumFilters, 63);
    paint();
    const float spareType = fx_->getParameter(bandParam(63, kBandType));
    openAt(CPoint(300, 330));
    fx_->sets.clear();
    driver_->click(itemCentre(7)); // "Low Shelf"
    EXPECT_FALSE(chooser().open());
    EXPECT_TRUE(fx_->sets.empty());
    EXPECT_EQ(fx_->getParameter(bandParam(63, kBandType)), spareType);
    // A later rebuild (a band deleted elsewhere) selects nothing.
    setReal(kNumFilters, 62);
    paint();
    for (bwBandHandle* h : display_->getBands())
        EXPECT_FALSE(h->isActive());
}
