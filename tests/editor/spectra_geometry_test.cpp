// Where the spectra's polygons lie: one display point per 1.07 px at most, placed from the
// analyser's own display points through the view's level map, closed along the bottom edge
// when filled, open when outlined; levels above the range lie 2 px above the view; and the
// "L&R" picture of two spectra: stretches coloured by the louder channel over a blue floor.
#include "curve_support.h"

#include <cmath>
#include <cstdint>

using namespace curvetest;

namespace
{

class SpectraGeometry : public CurveFixture
{
protected:
    SpectraGeometry() { setReal(kFftPosition, 1); }

    // The analyser's display points for the view's range, as the view asks for them.
    struct Points
    {
        std::vector<float> xs, levels;
        int count = 0;
    };
    Points reference(int channel)
    {
        Points p;
        p.xs.resize(700);
        p.levels.resize(700);
        p.count = fx_->getAnalyzer(channel)->spectrumPoints(
            display_->getFreqLow(), display_->getFreqHigh(), p.xs.data(), p.levels.data(), 664);
        return p;
    }
    CPoint place(const Points& p, int i)
    {
        return CPoint(kW * p.xs[static_cast<size_t>(i)] + 9,
                      0 + display_->analyzerDbToY(p.levels[static_cast<size_t>(i)]));
    }
    static std::vector<CDrawLogEntry> spectrumPolygons(const CDrawLog& log)
    {
        std::vector<CDrawLogEntry> out;
        for (const auto& e : log.ofOp("polygon"))
        {
            const CColor c = e.style == kDrawFilled ? e.fillColor : e.frameColor;
            if (c == kSpectrumBlue || c == kSpectrumGreen || c == kSpectrumRed)
                out.push_back(e);
        }
        return out;
    }

    // Deterministic white noise in -1..1.
    static double noise(uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

} // namespace

TEST_F(SpectraGeometry, AFilledSpectrumFollowsTheDisplayPointsDownToTheBottomEdge)
{
    feed(*fx_->getAnalyzer(0), [](int i) { return 0.5 * std::sin(0.1427 * i); });
    const Points ref = reference(0);
    ASSERT_GT(ref.count, 600);
    ASSERT_LE(ref.count, 664); // 711 / 1.07

    auto canvas = paint();
    const auto polygons = spectrumPolygons(canvas->log());
    ASSERT_EQ(polygons.size(), 1u);
    const CDrawLogEntry& area = polygons[0];
    EXPECT_EQ(area.fillColor, kSpectrumBlue);
    EXPECT_EQ(area.drawMode, kAntialias);
    ASSERT_EQ(area.points.size(), static_cast<size_t>(ref.count) + 2);
    for (int i = 0; i < ref.count; ++i)
        ASSERT_EQ(area.points[static_cast<size_t>(i)], place(ref, i)) << i;
    EXPECT_EQ(area.points[static_cast<size_t>(ref.count)], CPoint(720, 381));
    EXPECT_EQ(area.points[static_cast<size_t>(ref.count) + 1], CPoint(9, 381));
}

TEST_F(SpectraGeometry, AnOutlineIsAnOpenPathAndLevelsAboveTheRangeLieAboveTheView)
{
    setReal(kStereoMode, kStereoMS);
    setReal(kViewMode, 3); // "S": the side spectrum as an outline
    feed(*fx_->getAnalyzer(0), [](int i) { return 0.5 * std::sin(0.1427 * i); });
    display_->setRange(30, 21000, -80, -40, -40, 40); // the sine's peak lies above -40 dB
    const Points ref = reference(0);

    auto canvas = paint();
    const auto polygons = spectrumPolygons(canvas->log());
    ASSERT_EQ(polygons.size(), 1u);
    const CDrawLogEntry& outline = polygons[0];
    EXPECT_EQ(outline.style, kDrawStroked);
    EXPECT_EQ(outline.frameColor, kSpectrumRed);
    EXPECT_EQ(outline.lineWidth, 1);
    ASSERT_EQ(outline.points.size(), static_cast<size_t>(ref.count));
    int above = 0, atBottom = 0;
    for (const CPoint& p : outline.points)
    {
        above += p.y == -2;
        atBottom += p.y == kH;
        EXPECT_TRUE(p.y == -2 || (p.y >= 0 && p.y <= kH)) << p.y;
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(atBottom, 0);
}

TEST_F(SpectraGeometry, TwoIdenticalSpectraGiveTheBlueAreaUnderAZeroHeightRedStretch)
{
    setReal(kViewMode, 1); // "L&R" (set first: a change of mode restarts the analysers)
    for (int channel : {0, 1})
        feed(*fx_->getAnalyzer(channel), [](int i) { return 0.3 * std::sin(0.05 * i); });
    const Points ref = reference(0);
    const size_t m = static_cast<size_t>(ref.count);

    auto canvas = paint();
    const auto polygons = spectrumPolygons(canvas->log());
    ASSERT_EQ(polygons.size(), 2u);
    const CDrawLogEntry& stretch = polygons[0];
    EXPECT_EQ(stretch.fillColor, kSpectrumRed) << "equal levels count as channel 2";
    // upper[0..m] then lower[m..0]: both lists are the same spectrum, so the stretch has no
    // height; its last point pair is the bottom-right corner.
    ASSERT_EQ(stretch.points.size(), 2 * (m + 1));
    for (size_t i = 0; i <= m; ++i)
        ASSERT_EQ(stretch.points[i], stretch.points[2 * m + 1 - i]) << i;
    EXPECT_EQ(stretch.points[m], CPoint(720, 381));

    const CDrawLogEntry& floor = polygons[1];
    EXPECT_EQ(floor.fillColor, kSpectrumBlue);
    ASSERT_EQ(floor.points.size(), m + 3);
    for (size_t i = 0; i < m; ++i)
        ASSERT_EQ(floor.points[i], place(ref, static_cast<int>(i))) << i;
    EXPECT_EQ(floor.points[m + 1], CPoint(720, 381));
    EXPECT_EQ(floor.points[m + 2], CPoint(9, 381));
}

TEST_F(SpectraGeometry, TheLouderChannelColoursEachStretchAboveTheQuieterOne)
{
    // Channel 1: noise through a one-pole low pass (loud at low frequencies); channel 2:
    // quieter white noise, so it is the louder one at high frequencies.
    setReal(kViewMode, 1);
    uint32_t s0 = 1, s1 = 2;
    double state = 0;
    feed(*fx_->getAnalyzer(0),
         [&](int)
         {
             state = 0.98 * state + 0.02 * noise(s0);
             return state;
         });
    feed(*fx_->getAnalyzer(1), [&](int) { return 0.05 * noise(s1); });
    display_->setRange(30, 21000, -200, 0, -40, 40);
    const Points p0 = reference(0);
    const Points p1 = reference(1);
    const int m = p0.count;
    ASSERT_GT(m, 0);

    auto canvas = paint();
    auto polygons = spectrumPolygons(canvas->log());
    ASSERT_GE(polygons.size(), 3u);
    const CDrawLogEntry floor = polygons.back();
    polygons.pop_back();
    EXPECT_EQ(floor.fillColor, kSpectrumBlue);
    EXPECT_EQ(polygons.front().fillColor, kSpectrumGreen) << "channel 1 louder at the bottom";
    EXPECT_EQ(polygons.back().fillColor, kSpectrumRed) << "channel 2 louder at the top";

    // The stretches walk the points in order: each starts where the one before ended and
    // their colours alternate; each point's upper edge is the louder level, its lower edge the
    // quieter one, which the blue floor follows.
    int start = 0;
    for (size_t k = 0; k < polygons.size(); ++k)
    {
        const auto& pts = polygons[k].points;
        ASSERT_EQ(pts.size() % 2, 0u);
        const int n = static_cast<int>(pts.size() / 2);
        if (k > 0)
        {
            EXPECT_NE(polygons[k].fillColor, polygons[k - 1].fillColor) << k;
        }
        for (int j = 0; j < n; ++j)
        {
            const int i = start + j;
            if (i == m)
                break; // the closing corner
            const float y0 = display_->analyzerDbToY(p0.levels[static_cast<size_t>(i)]);
            const float y1 = display_->analyzerDbToY(p1.levels[static_cast<size_t>(i)]);
            ASSERT_EQ(pts[static_cast<size_t>(j)].y, std::fmin(y0, y1)) << i;
            ASSERT_EQ(pts[static_cast<size_t>(2 * n - 1 - j)].y, std::fmax(y0, y1)) << i;
            ASSERT_EQ(floor.points[static_cast<size_t>(i)].y, std::fmax(y0, y1)) << i;
            // Interior points are coloured by the channel that is louder there.
            if (j < n - 1)
            {
                ASSERT_EQ(polygons[k].fillColor, y1 <= y0 ? kSpectrumRed : kSpectrumGreen) << i;
            }
        }
        start += n - 1;
    }
    EXPECT_EQ(start, m) << "the stretches cover every point up to the closing corner";
}

TEST_F(SpectraGeometry, NoDisplayPointsLeaveOnlyADegenerateFloor)
{
    // A frequency range the analyser cannot map gives no points.
    display_->setRange(0, 21000, -80, 0, -40, 40);
    auto canvas = paint();
    const auto polygons = spectrumPolygons(canvas->log());
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].fillColor, kSpectrumBlue);
    for (const CPoint& p : polygons[0].points)
        EXPECT_EQ(p.y, kH);
}
