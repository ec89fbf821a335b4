// realFft: the small cases worked by hand, exact impulse and sine responses, and the table
// life cycle (counts, reuse of larger tables with bit-identical results). The comparison
// with numpy for every size is fft_ref.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fft_testing.h"
#include "realFft.h"

namespace
{
constexpr double kPi = 3.141592653589793;

} // namespace

TEST(RealFft, TwoAndFourPointsAndTheirCounts)
{
    FftTables t2(2);
    std::vector<double> a2 = {3.0, 5.0};
    t2.run(a2);
    EXPECT_EQ(a2, (std::vector<double>{8.0, -2.0}));
    EXPECT_EQ(t2.work[0], 0);
    EXPECT_EQ(t2.work[1], 1);

    FftTables t4(4);
    std::vector<double> a4 = {1.0, 2.0, 4.0, 8.0};
    t4.run(a4);
    // (x0 + x1 + x2 + x3, x0 - x1 + x2 - x3, R(1) = x0 - x2, I(1) = x1 - x3)
    EXPECT_EQ(a4, (std::vector<double>{15.0, -5.0, -3.0, -6.0}));
    EXPECT_EQ(t4.work[0], 1);
    EXPECT_EQ(t4.work[1], 1);
}

TEST(RealFft, ImpulseGivesOnesInEveryRealPartAndZeroImaginaryParts)
{
    for (int n = 2; n <= 32768; n *= 2)
    {
        FftTables t(n);
        std::vector<double> a(n, 0.0);
        a[0] = 1.0;
        t.run(a);
        for (int k = 0; k < n / 2; ++k)
        {
            ASSERT_NEAR(a[2 * k], 1.0, 1e-15) << "n " << n << " k " << k;
            ASSERT_NEAR(a[2 * k + 1], k == 0 ? 1.0 : 0.0, 1e-15) << "n " << n << " k " << k;
        }
    }
}

// A sine lands in the imaginary part of its bin with +n/2, a cosine in the real part, the
// alternating sequence in the Nyquist term; everything else is zero up to rounding.
TEST(RealFft, PureTonesLandInTheirBins)
{
    struct Tone
    {
        const char* what;
        int n, k0;
        int kind; // 0 sine, 1 cosine, 2 (-1)^j
    };
    const Tone tones[] = {
        {"sine", 8, 1, 0},        {"sine", 64, 5, 0},        {"sine", 4096, 100, 0},
        {"sine", 32768, 8191, 0}, {"cosine", 16, 3, 1},      {"cosine", 1024, 255, 1},
        {"cosine", 32768, 1, 1},  {"alternating", 32, 0, 2}, {"alternating", 8192, 0, 2},
    };
    for (const Tone& tone : tones)
    {
        const int n = tone.n;
        std::vector<double> a(n);
        for (int j = 0; j < n; ++j)
        {
            const double phase =
                2.0 * kPi * static_cast<double>((static_cast<long long>(j) * tone.k0) % n) / n;
            a[j] = tone.kind == 0   ? std::sin(phase)
                   : tone.kind == 1 ? std::cos(phase)
                                    : (j % 2 ? -1.0 : 1.0);
        }
        FftTables t(n);
        t.run(a);
        const int hot = tone.kind == 0 ? 2 * tone.k0 + 1 : tone.kind == 1 ? 2 * tone.k0 : 1;
        const double expected = tone.kind == 2 ? n : n / 2.0;
        const double tolerance = 1e-12 * n;
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(a[i], i == hot ? expected : 0.0, tolerance)
                << tone.what << " n " << n << " k0 " << tone.k0 << " entry " << i;
    }
}

TEST(RealFft, TablesBuiltForTheLargestSizeServeSmallerOnesBitForBit)
{
    FftTables big(32768);
    std::vector<double> first = randomBlock(32768, 1);
    big.run(first);
    EXPECT_EQ(big.work[0], 8192);
    EXPECT_EQ(big.work[1], 8192);

    for (int n = 4096; n >= 8; n /= 2)
    {
        std::vector<double> reused = randomBlock(n, 2 + n);
        std::vector<double> fresh = reused;
        big.run(reused);
        EXPECT_EQ(big.work[0], 8192) << "a smaller call rebuilt the tables";
        EXPECT_EQ(big.work[1], 8192);
        FftTables own(n);
        own.run(fresh);
        EXPECT_EQ(own.work[0], n / 4);
        EXPECT_EQ(own.work[1], n / 4);
        ASSERT_EQ(std::memcmp(reused.data(), fresh.data(), sizeof(double) * n), 0) << "n " << n;
    }
}

TEST(RealFft, LargerCallRebuildsAndClearedCountsForceARebuild)
{
    FftTables t(8192);
    std::vector<double> small = randomBlock(1024, 5);
    t.run(small);
    EXPECT_EQ(t.work[0], 256);
    std::vector<double> large = randomBlock(8192, 6);
    std::vector<double> fresh = large;
    t.run(large);
    EXPECT_EQ(t.work[0], 2048);
    EXPECT_EQ(t.work[1], 2048);
    FftTables own(8192);
    own.run(fresh);
    EXPECT_EQ(std::memcmp(large.data(), fresh.data(), sizeof(double) * 8192), 0);

    // Cleared counts over stale tables: the next call builds them anew.
    std::fill(t.trig.begin(), t.trig.end(), 123.0);
    t.work[0] = t.work[1] = 0;
    std::vector<double> again = randomBlock(8192, 6);
    t.run(again);
    EXPECT_EQ(std::memcmp(again.data(), fresh.data(), sizeof(double) * 8192), 0);
}

TEST(RealFft, OnlyTheForwardDirectionTransforms)
{
    FftTables t(64);
    std::vector<double> a = randomBlock(64, 9);
    const std::vector<double> before = a;
    realFft(64, -1, a.data(), t.work.data(), t.trig.data());
    EXPECT_EQ(a, before);
    EXPECT_EQ(t.work[0], 0);
}

TEST(RealFft, WorkEntriesCoverTheIndexTable)
{
    EXPECT_EQ(realFftWorkEntries(32768), 131);
    EXPECT_EQ(realFftWorkEntries(4096), 48);
    EXPECT_EQ(realFftWorkEntries(2), 4);
}
