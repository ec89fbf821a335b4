// Display responses: the closed forms at known points and the corrections for display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filter_testing.h"

using namespace filter_testing;

namespace
{
// A two-pole section with coefficients given directly.
struct GivenBiquad : bwBiquadFilter
{
    bwBiquadCoefficients given{};
    void updateCoefficients() override
    {
        startRamps(given.b0, given.b1, given.b2, given.a1, given.a2);
    }
};

float responseAt(bwFilter& f, float hz)
{
    f.response(&hz, 1);
    return hz;
}
} // namespace

// Known points of the types, in dB, to 0.01 dB.
TEST(FilterResponse, KnownPoints)
{
    const struct
    {
        int type;
        int stack;
        double f, g;
        float at;
        float db;
    } cases[] = {
        {kFilterType2PLowpass, 1, 1000, 0, 1000, -3.01f},
        {kFilterType2PHighpass, 1, 1000, 0, 1000, 20 * std::log10(0.686f)},
        {kFilterTypePeaking, 2, 1000, 12, 1000, 12.0f},
        {kFilterTypePeaking, 1, 3000, -7, 3000, -7.0f},
        {kFilterTypeBandpass, 1, 2000, 9, 2000, 0.0f},
        {kFilterTypeBandpass, 3, 2000, -9, 2000, 0.0f},
        {kFilterType1PLowpass, 1, 1000, 0, 0, 0.0f},
        {kFilterType1PLowpass, 1, 1000, 0, 1000, -3.0f},
        {kFilterTypeLowShelf, 2, 200, 10, 5, 10.0f},
        {kFilterTypeHighShelf, 3, 5000, -6, 22000, -6.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.at);
        std::unique_ptr<bwFilter> f = makeBand(c.type, 44100.0, 1, c.stack, c.f, c.g, 0.71, 1.0);
        // The one-pole low pass is -3 dB near (not at) its frequency.
        const double tolerance = c.type == kFilterType1PLowpass && c.at > 0 ? 0.1 : 0.01;
        EXPECT_NEAR(responseAt(*f, c.at), c.db, tolerance);
    }
}

TEST(FilterResponse, OnePoleCoefficientsAndStacking)
{
    bw6dbLowpassFilter lp;
    lp.setup(44100.0, 1);
    EXPECT_NEAR(lp.targets().b0, 0.13279, 1e-5);
    EXPECT_NEAR(lp.targets().a1, -0.86721, 1e-5);
    EXPECT_EQ(lp.targets().b1, 0.0);

    bw6dbHighpassFilter one, two;
    one.setup(44100.0, 1);
    two.setup(44100.0, 1);
    two.setStack(2);
    EXPECT_EQ(responseAt(two, 0.0f), -std::numeric_limits<float>::infinity());
    for (float hz : {20.0f, 300.0f, 1000.0f, 8000.0f, 22000.0f})
        EXPECT_NEAR(responseAt(two, hz), 2 * responseAt(one, hz), 1e-4) << hz;
}

TEST(FilterResponse, ZeroDenominatorGivesMinus1000AndZeroNumeratorMinusInfinity)
{
    GivenBiquad f;
    // A pole at z = 1: the denominator vanishes at 0 Hz.
    f.given = {1.0, 0.0, 0.0, -1.0, 0.0};
    f.setup(44100.0, 1);
    EXPECT_EQ(responseAt(f, 0.0f), -1000.0f);
    EXPECT_TRUE(std::isfinite(responseAt(f, 1000.0f)));
    // A double zero at z = 1: the numerator vanishes at 0 Hz.
    f.given = {1.0, -2.0, 1.0, 0.0, 0.0};
    f.updateCoefficients();
    EXPECT_EQ(responseAt(f, 0.0f), -std::numeric_limits<float>::infinity());
}

TEST(FilterResponse, CountBelowOneLeavesTheArray)
{
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
        std::unique_ptr<bwFilter> f = makeBand(type, 44100.0, 1, 1, 1000, 3, 1, 1);
        float point = 1234.0f;
        f->response(&point, 0);
        f->response(&point, -2);
        EXPECT_EQ(point, 1234.0f);
    }
}

// The display uses the targets, so it shows the end of a glide at once.
TEST(FilterResponse, ShowsTheTargetsDuringAGlide)
{
    std::unique_ptr<bwFilter> gliding = makeBand(kFilterTypeLowShelf, 44100.0, 1, 1, 300, 8, 1, 1);
    std::unique_ptr<bwFilter> settled = makeBand(kFilterTypeLowShelf, 44100.0, 1, 1, 300, 8, 1, 1);
    for (int i = 0; i < 100; ++i)
        settled->tick();
    gliding->tick();
    ASSERT_TRUE(gliding->isRampActive());
    EXPECT_EQ(responseAt(*gliding, 100.0f), responseAt(*settled, 100.0f));
}

TEST(FilterResponse, NotchDeepestPointReachesTheBottomUnlessAtAnEnd)
{
    bwNotchFilter f;
    f.setup(44100.0, 1);
    std::vector<float> grid(100);
    for (int i = 0; i < 100; ++i)
        grid[i] = 500.0f + 10.0f * i;
    std::vector<float> points(grid);
    f.response(points.data(), 100);
    EXPECT_EQ(points[50], -1e6f);
    int corrected = 0;
    for (float v : points)
        corrected += v == -1e6f;
    EXPECT_EQ(corrected, 1);

    // The deepest point first or last keeps its value.
    std::vector<float> low(grid.begin() + 50, grid.end()), high(grid.begin(), grid.begin() + 51);
    f.response(low.data(), static_cast<int>(low.size()));
    f.response(high.data(), static_cast<int>(high.size()));
    EXPECT_LT(low[0], -20.0f);
    EXPECT_GT(low[0], -1e6f);
    EXPECT_LT(high.back(), -20.0f);
    EXPECT_GT(high.back(), -1e6f);
}

TEST(FilterResponse, PeakingPointNearestTheCentreIsTheGainUnlessAtAnEnd)
{
    std::unique_ptr<bwFilter> f = makeBand(kFilterTypePeaking, 44100.0, 1, 3, 1234.5, 9.0, 1, 0.5);
    float inside[3] = {1000.0f, 1300.0f, 2000.0f};
    f->response(inside, 3);
    EXPECT_EQ(inside[1], 9.0f);

    // Two points at the same distance: the first wins.
    float tie[4] = {100.0f, 1234.0f, 1235.0f, 5000.0f};
    f->response(tie, 4);
    EXPECT_EQ(tie[1], 9.0f);
    EXPECT_NE(tie[2], 9.0f);

    float first[3] = {1234.0f, 3000.0f, 6000.0f};
    f->response(first, 3);
    EXPECT_NE(first[0], 9.0f);
    EXPECT_NEAR(first[0], 9.0f, 0.01f);
}
