// The editor's drawing and layout helpers: containment, golden-section placement, the rounded
// rectangle (probed over white), aligned strings, and the interval set on tables of cases and
// on random spans checked against a plain coverage reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "bwDrawingHelpers.h"
#include "bwIntervalSet.h"
#include "testkit.h"

using testkit::Canvas;
using testkit::Rgba;

namespace
{
// Checks the drawing helpers by probing pixels and the draw log of a small canvas, and the
// interval set by its boundary list. That list is flat: each span is a start followed by its end,
// in ascending order, so {10, 30, 30, 40} is two touching spans. Fixed tables pin down the edge
// cases, and a randomised test compares the set with an array of flags. White and black are the
// reference colours for pixels left untouched and pixels fully covered.
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// Adds the spans one by one in the order given and returns the resulting boundaries, so a case can
// show that the order of adding does not matter.
std::vector<float> added(std::initializer_list<std::pair<float, float>> spans)
{
    bwIntervalSet set;
    for (auto [a, b] : spans)
    {
        const float span[2] = {a, b};
        intervalAdd(set, span);
    }
    return set.boundaries;
}
} // namespace

TEST(DrawingHelpers, RectInsideIncludesTheEdges)
{
    // The rows go over each edge in turn by half a pixel, then lie wholly outside, then hold a
    // NaN. A NaN edge counts as not inside, which a test for being outside by comparison alone
    // would miss.
    const CRect box(10, 20, 110, 70);
    const struct
    {
        CRect a;
        bool inside;
    } cases[] = {
        {box, true},
        {CRect(20, 30, 40, 50), true},
        {CRect(9.5f, 20, 110, 70), false},
        {CRect(10, 19.5f, 110, 70), false},
        {CRect(10, 20, 110.5f, 70), false},
        {CRect(10, 20, 110, 70.5f), false},
        {CRect(-10, 30, 0, 40), false},
        {CRect(std::nanf(""), 30, 40, 40), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rectInside(c.a, box), c.inside)
            << c.a.left << "," << c.a.top << "," << c.a.right << "," << c.a.bottom;
}

TEST(DrawingHelpers, PlaceGoldenCenteredCentresAcrossAndAtTheGoldenSectionDown)
{
    // Across, the box is centred: (720 - 230) / 2 = 245. Down, its centre lies at about 0.382 of
    // the container's height: 445 * 0.381966 = 169.97, less half of 224, gives 57.97.
    const struct
    {
        CRect size, container, expected;
    } cases[] = {
        // The about box in the editor window.
        {CRect(0, 0, 230, 224), CRect(0, 0, 720, 445), CRect(245, 57.97f, 475, 281.97f)},
        // The size's own position does not matter; the container's does.
        {CRect(5, 5, 25, 15), CRect(100, 50, 300, 150), CRect(190, 83.1966f, 210, 93.1966f)},
        // A box larger than its container sticks out evenly across.
        {CRect(0, 0, 40, 0), CRect(0, 0, 20, 100), CRect(-10, 38.1966f, 30, 38.1966f)},
    };
    for (const auto& c : cases)
    {
        const CRect r = placeGoldenCentered(c.size, c.container);
        EXPECT_NEAR(r.left, c.expected.left, 1e-3);
        // Looser than the check across because the table rounds: the exact top of the first row is
        // 57.9749, more than 1e-3 away from 57.97.
        EXPECT_NEAR(r.top, c.expected.top, 1e-2);
        EXPECT_NEAR(r.right, c.expected.right, 1e-3);
        EXPECT_NEAR(r.bottom, c.expected.bottom, 1e-2);
    }
}

TEST(DrawingHelpers, RoundRectFillBlendsOverWhite)
{
    const CColor accent = MakeCColor(238, 110, 10, 160);
    Canvas canvas(60, 40);
    canvas.context()->setFillColor(accent);
    canvas.context()->setFrameColor(kBlackCColor);
    drawRoundRect(canvas.context(), CRect(10, 10, 50, 30), 4.0f, 1);
    // The accent is translucent, so the expected colour is its blend with the white canvas, with a
    // tolerance of 1 for rounding.
    EXPECT_TRUE(testkit::near(canvas.pixel(30, 20), testkit::blendOver(accent, kWhite), 1))
        << testkit::toString(canvas.pixel(30, 20));
    EXPECT_EQ(canvas.pixel(10, 9), kWhite); // the rounded corner is cut away
    EXPECT_EQ(canvas.pixel(30, 32), kWhite);
    const auto paths = canvas.log().ofOp("cgpath");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].style, kDrawFilled);
    // Moved half a pixel right and up.
    EXPECT_NEAR(paths[0].rect.left, 10.5, 1e-4);
    EXPECT_NEAR(paths[0].rect.top, 9.5, 1e-4);
    EXPECT_NEAR(paths[0].rect.right, 50.5, 1e-4);
    EXPECT_NEAR(paths[0].rect.bottom, 29.5, 1e-4);
    EXPECT_EQ(paths[0].fillColor, accent);
}

TEST(DrawingHelpers, RoundRectStylesStrokeFillOrBoth)
{
    const CColor accent = MakeCColor(238, 110, 10, 160);
    const struct
    {
        // 0 strokes, 1 fills and 2 does both; a value outside these, such as 7, strokes like 0.
        int32_t style;
        bool filled, stroked;
    } cases[] = {{0, false, true}, {1, true, false}, {2, true, true}, {7, false, true}};
    for (const auto& c : cases)
    {
        Canvas canvas(60, 40);
        canvas.context()->setFillColor(accent);
        canvas.context()->setFrameColor(kBlackCColor);
        canvas.context()->setLineWidth(1);
        drawRoundRect(canvas.context(), CRect(10, 10, 50, 30), 4.0f, c.style);
        const Rgba centre = canvas.pixel(30, 20);
        EXPECT_EQ(centre != kWhite, c.filled) << c.style;
        // The top edge's path runs along y = 9.5: the pixel row 9.
        EXPECT_EQ(canvas.pixel(30, 9) == kBlack, c.stroked) << c.style;
    }
}

TEST(DrawingHelpers, RoundRectFollowsTheContextOffset)
{
    Canvas canvas(60, 40);
    canvas.context()->setOffset(CPoint(5, 7));
    canvas.context()->setFillColor(kBlackCColor);
    drawRoundRect(canvas.context(), CRect(0, 0, 20, 10), 2.0f, 1);
    // The offset moves the shape to about 5.5 to 25.5 across and 6.5 to 16.5 down. Without it,
    // (15, 11) would stay white and (2, 2) would be black, so the two probes together catch a lost
    // offset.
    EXPECT_EQ(canvas.pixel(15, 11), kBlack);
    EXPECT_EQ(canvas.pixel(2, 2), kWhite);
    // The log holds the rectangle after the offset: 0 + 5 + 0.5.
    EXPECT_NEAR(canvas.log().entries[0].rect.left, 5.5, 1e-4);
}

TEST(DrawingHelpers, DrawStringAlignedMapsAlignmentsAndIsNeverOpaque)
{
    const struct
    {
        int32_t alignment;
        int32_t drawn;
    } cases[] = {
        {0, kLeftText}, {1, kCenterText}, {2, kRightText}, {5, kLeftText}, {-1, kLeftText}};
    for (const auto& c : cases)
    {
        Canvas canvas(100, 20);
        CRect r(0, 0, 100, 20);
        drawStringAligned(canvas.context(), "500", r, c.alignment);
        ASSERT_EQ(canvas.log().size(), 1u);
        EXPECT_EQ(canvas.log().entries[0].align, c.drawn) << c.alignment;
        EXPECT_FALSE(canvas.log().entries[0].opaque);
    }
    Canvas canvas(10, 10);
    CRect r(0, 0, 10, 10);
    // A null string or a null context has to return without drawing.
    drawStringAligned(canvas.context(), nullptr, r, 0);
    drawStringAligned(nullptr, "x", r, 0);
    EXPECT_EQ(canvas.log().size(), 0u);
}

TEST(IntervalSet, AddMergesOverlapsAndKeepsTouchingSpansApart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(added({{10, 20}, {15, 30}}), (std::vector<float>{10, 30}));
    // Only a real overlap merges; spans that share just the point 30 stay two pairs, whichever was
    // added first.
    EXPECT_EQ(added({{10, 20}, {15, 30}, {30, 40}}), (std::vector<float>{10, 30, 30, 40}));
    EXPECT_EQ(added({{30, 40}, {10, 30}}), (std::vector<float>{10, 30, 30, 40}));
    // Empty, reversed and NaN spans leave the set as it was.
    EXPECT_EQ(added({{10, 30}, {5, 5}}), (std::vector<float>{10, 30}));
    EXPECT_EQ(added({{10, 30}, {1000000, -1000000}}), (std::vector<float>{10, 30}));
    EXPECT_EQ(added({{10, 30}, {nan, 40}}), (std::vector<float>{10, 30}));
    EXPECT_EQ(added({{10, 20}, {30, 40}, {0, 100}}), (std::vector<float>{0, 100}));
    // The first two spans touch at 20 and are kept apart until the third overlaps both and joins
    // them into one.
    EXPECT_EQ(added({{10, 20}, {20, 30}, {15, 25}}), (std::vector<float>{10, 30}));
    // A span already covered adds no boundary, even when it shares an edge with the one that
    // covers it.
    EXPECT_EQ(added({{10, 30}, {10, 20}}), (std::vector<float>{10, 30}));
    EXPECT_EQ(added({{10, 30}, {20, 30}}), (std::vector<float>{10, 30}));
    EXPECT_EQ(added({{10, 20}, {40, 50}, {15, 45}}), (std::vector<float>{10, 50}));
    EXPECT_EQ(added({{40, 50}, {10, 20}}), (std::vector<float>{10, 20, 40, 50}));
}

TEST(IntervalSet, GapSearchesFindRoomOrFallBackToTheOuterBoundary)
{
    bwIntervalSet set;
    // Two spans with a single gap between them, from 10 to 30, so 20 wide.
    set.boundaries = {0, 10, 30, 40};
    const struct
    {
        bool after;
        float width, x, expected;
    } cases[] = {
        {true, 15, 0, 10},   {true, 25, 0, 40},  {true, 15, 11, 40}, {true, 20, 10, 10},
        {false, 15, 40, 30}, {false, 25, 40, 0}, {false, 15, 29, 0}, {false, 20, 30, 30},
    };
    for (const auto& c : cases)
    {
        const float got =
            c.after ? intervalGapAfter(set, c.width, c.x) : intervalGapBefore(set, c.width, c.x);
        EXPECT_EQ(got, c.expected) << (c.after ? "after " : "before ") << c.width << " " << c.x;
    }
    bwIntervalSet empty;
    // With no spans there is nothing to avoid, so x itself comes back.
    EXPECT_EQ(intervalGapAfter(empty, 5, 7), 7);
    EXPECT_EQ(intervalGapBefore(empty, 5, 7), 7);
}

// Random spans on whole numbers; coverage is checked at every half number against a plain
// array of flags, and the boundaries must stay sorted pairs.
TEST(IntervalSet, RandomAddsMatchAPlainCoverageReference)
{
    // The fixed seed and the plain remainders, used instead of a library distribution, give the
    // same spans on every run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round)
    {
        bwIntervalSet set;
        bool covered[100] = {};
        const int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
        {
            // b may be equal to or less than a. The flag loop then runs zero times, which matches
            // the set ignoring such spans. b reaches 100 so that the last flag, 99, can be set
            // too.
            const int a = static_cast<int>(random() % 100), b = static_cast<int>(random() % 101);
            const float span[2] = {static_cast<float>(a), static_cast<float>(b)};
            intervalAdd(set, span);
            for (int k = a; k < b; ++k)
                covered[k] = true;
        }
        const auto& bounds = set.boundaries;
        ASSERT_EQ(bounds.size() % 2, 0u);
        ASSERT_TRUE(std::is_sorted(bounds.begin(), bounds.end()));
        // Flag k stands for the stretch from k to k + 1. Probing its middle never lands on a
        // boundary, so whether spans include their ends has no effect.
        for (int k = 0; k < 100; ++k)
        {
            bool inSet = false;
            for (size_t i = 0; i + 1 < bounds.size(); i += 2)
                inSet = inSet || (bounds[i] < k + 0.5f && k + 0.5f < bounds[i + 1]);
            ASSERT_EQ(inSet, covered[k]) << "round " << round << " at " << k + 0.5;
        }
        // The sorted check allows equal neighbours, which touching spans need between pairs;
        // within a pair the start must be strictly less.
        for (size_t i = 0; i + 1 < bounds.size(); i += 2)
            ASSERT_LT(bounds[i], bounds[i + 1]); // no empty span is ever kept
    }
}
