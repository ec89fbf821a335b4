// Spectrum analyser: start state, restarts, the transform and peak-update schedule, decay,
// the new-frame rule, a sine's held level and bin, display points against their formulas,
// size changes while fed, and the mended edge cases (hop 0, bins at the top of the range).
// The held spectrum against numpy is analyzer_ref.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bwAnalyzer.h"

namespace
{
constexpr double kPi = 3.141592653589793;

std::vector<double> sine(int n, double freq, double rate, double amplitude, int start = 0)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2 * kPi * freq * (start + i) / rate);
    return x;
}

void feedBlocks(bwAnalyzer& a, const std::vector<double>& x, int block)
{
    for (size_t at = 0; at < x.size(); at += block)
        a.feed(x.data() + at, static_cast<int>(std::min<size_t>(block, x.size() - at)));
}

// An analyser at rate and size, with its restart applied.
struct Fixture
{
    Fixture(double rate, int size)
    {
        a.setSampleRate(rate);
        a.setFftSize(size);
        a.feed(nullptr, 0);
    }
    bwAnalyzer a;
};

int loudestBin(const bwAnalyzer& a)
{
    int best = 0;
    for (int k = 1; k < a.fftSize() / 2; ++k)
        if (a.peak(k) > a.peak(best))
            best = k;
    return best;
}

double levelDb(float peak)
{
    return 10.0 * std::log10(2.0 * peak);
}
} // namespace

TEST(Analyzer, NewAnalyzerState)
{
    bwAnalyzer a;
    EXPECT_EQ(a.fftSize(), 8192);
    EXPECT_EQ(a.hop(), 2205);
    EXPECT_EQ(a.sampleRate(), 44100.0);
    EXPECT_EQ(a.decayRate(), 100.0f);
    EXPECT_EQ(a.samplesSincePeakUpdate(), -1102);
    EXPECT_EQ(a.samplesSinceTransform(), 0);
    EXPECT_EQ(a.writePos(), 0);
    EXPECT_FALSE(a.takeNewFrame(false));
    for (int k = 0; k < 4096; ++k)
        ASSERT_EQ(a.peak(k), 1e-16f) << k;
}

TEST(Analyzer, RestartsFromSampleRateSizeAndReset)
{
    bwAnalyzer a;
    a.setSampleRate(48000.0);
    EXPECT_EQ(a.hop(), 2400);
    a.feed(nullptr, 0);
    EXPECT_EQ(a.samplesSincePeakUpdate(), -1200);

    const std::vector<double> x = sine(1000, 1000.0, 48000.0, 0.5);
    a.feed(x.data(), 1000);
    EXPECT_EQ(a.samplesSincePeakUpdate(), -200);
    EXPECT_EQ(a.writePos(), 1000);
    a.setFftSize(8192); // the current size: nothing at all
    EXPECT_EQ(a.samplesSincePeakUpdate(), -200);
    EXPECT_EQ(a.samplesSinceTransform(), 1000);
    EXPECT_EQ(a.writePos(), 1000);

    a.setDecayRate(30.0f);
    EXPECT_EQ(a.decayRate(), 30.0f);
    EXPECT_EQ(a.samplesSinceTransform(), 1000);

    a.reset();
    a.feed(nullptr, 0);
    EXPECT_EQ(a.samplesSincePeakUpdate(), -1200);
    EXPECT_EQ(a.samplesSinceTransform(), 0);
    EXPECT_EQ(a.writePos(), 0);
    EXPECT_EQ(a.decayRate(), 30.0f);

    a.setFftSize(4096);
    EXPECT_EQ(a.fftSize(), 4096);
    EXPECT_EQ(a.samplesSincePeakUpdate(), -1200);
}

TEST(Analyzer, InvalidSizesAreIgnored)
{
    bwAnalyzer a;
    for (int size : {0, -4096, 3000, 65536, 1 << 30})
    {
        a.setFftSize(size);
        EXPECT_EQ(a.fftSize(), 8192) << size;
    }
}

TEST(Analyzer, TransformAndPeakUpdateSchedule)
{
    // Hop 2205: 3306 samples in one feed give one transform (after 2205) and no update; the
    // next sample gives the first update.
    Fixture f(44100.0, 8192);
    const std::vector<double> x = sine(3307, 440.0, 44100.0, 0.5);
    f.a.feed(x.data(), 3306);
    EXPECT_EQ(f.a.samplesSinceTransform(), 3306 - 2205);
    EXPECT_EQ(f.a.samplesSincePeakUpdate(), -1102 + 3306);
    EXPECT_FALSE(f.a.takeNewFrame(false));
    f.a.feed(x.data() + 3306, 1);
    EXPECT_EQ(f.a.samplesSincePeakUpdate(), 0);
    EXPECT_EQ(f.a.samplesSinceTransform(), 1102);
    EXPECT_TRUE(f.a.takeNewFrame(false));

    // Blocks of 512 at 48000 Hz and N = 4096: the first transform inside the fifth block, the
    // first update at the end of the eighth (4096 samples), both counters then together.
    Fixture g(48000.0, 4096);
    const std::vector<double> y = sine(512 * 12, 1000.0, 48000.0, 0.5);
    int block = 0;
    for (; block < 4; ++block)
        g.a.feed(y.data() + 512 * block, 512);
    EXPECT_EQ(g.a.samplesSinceTransform(), 2048);
    g.a.feed(y.data() + 512 * block++, 512);
    EXPECT_EQ(g.a.samplesSinceTransform(), 2560 - 2400);
    for (; block < 7; ++block)
        g.a.feed(y.data() + 512 * block, 512);
    EXPECT_EQ(g.a.samplesSincePeakUpdate(), 3584 - 1200);
    EXPECT_FALSE(g.a.takeNewFrame(false));
    g.a.feed(y.data() + 512 * block++, 512);
    EXPECT_EQ(g.a.samplesSincePeakUpdate(), 0);
    EXPECT_TRUE(g.a.takeNewFrame(true));
    EXPECT_FALSE(g.a.takeNewFrame(false));
    EXPECT_EQ(g.a.writePos(), 0);
}

TEST(Analyzer, SineHoldsItsLevelInItsBin)
{
    // Amplitude 0.5 centred on bin 100 at 48000 Hz, N = 4096: (0.42 * 0.5)^2 = 0.0441.
    Fixture f(48000.0, 4096);
    const double freq = 100.0 * 48000.0 / 4096.0;
    feedBlocks(f.a, sine(48000, freq, 48000.0, 0.5), 512);
    EXPECT_EQ(loudestBin(f.a), 100);
    EXPECT_NEAR(f.a.peak(100), 0.0441, 0.0441 * 2e-3);
    EXPECT_NEAR(levelDb(f.a.peak(100)), 10 * std::log10(2 * 0.0441), 0.01);
    // The Blackman window keeps the skirt low: three bins away the level is 60 dB down.
    EXPECT_LT(f.a.peak(103), f.a.peak(100) * 1e-6);

    // A full-scale sine at 1 kHz, 44100 Hz, N = 32768 lands in bin round(1000 * N / rate).
    Fixture g(44100.0, 32768);
    feedBlocks(g.a, sine(44100, 1000.0, 44100.0, 1.0), 1024);
    EXPECT_EQ(loudestBin(g.a), static_cast<int>(std::lround(1000.0 * 32768 / 44100.0)));
    EXPECT_NEAR(levelDb(g.a.peak(loudestBin(g.a))), -4.5, 1.5);
}

// A spectrum beyond single precision holds the largest float, not +inf: the power is narrowed
// through a clamp. At 1e30 the power overflows single precision only; at 1e300 the transform
// itself overflows to infinities (and NaN where they cancel), which raise no NaN peak either.
TEST(Analyzer, HugeInputHoldsFinitePeaks)
{
    const float largest = std::numeric_limits<float>::max();
    for (double amplitude : {1e30, 1e300})
    {
        SCOPED_TRACE("amplitude " + std::to_string(amplitude));
        Fixture f(48000.0, 4096);
        const double freq = 100.0 * 48000.0 / 4096.0;
        feedBlocks(f.a, sine(48000, freq, 48000.0, amplitude), 512);
        for (int k = 0; k < 2048; ++k)
            ASSERT_TRUE(std::isfinite(f.a.peak(k))) << "bin " << k << ": " << f.a.peak(k);
        EXPECT_EQ(f.a.peak(100), largest);
        EXPECT_TRUE(f.a.takeNewFrame(false));
    }
}

TEST(Analyzer, DecayRates)
{
    // Peaks fall by 2 x decayRate dB per second, 20 updates a second, once the ring holds only
    // silence (its transform is exactly zero).
    for (float rate : {10.0f, 30.0f, 120.0f})
    {
        Fixture f(48000.0, 4096);
        f.a.setDecayRate(rate);
        feedBlocks(f.a, sine(24000, 3000.0, 48000.0, 0.9), 480);
        feedBlocks(f.a, std::vector<double>(2400 * 3, 0.0), 480);
        const int bin = 256;
        const float before = f.a.peak(bin);
        feedBlocks(f.a, std::vector<double>(2400, 0.0), 480);
        const float after = f.a.peak(bin);
        const double perUpdate = 10.0 * std::log10(static_cast<double>(after) / before);
        EXPECT_NEAR(perUpdate, -2.0 * rate / 20.0, 1e-4) << "decay " << rate;
    }
    // decayRate 0: the peaks never fall; they grow by 1e-18 per update.
    Fixture z(44100.0, 4096);
    z.a.setDecayRate(0.0f);
    feedBlocks(z.a, sine(22050, 2000.0, 44100.0, 0.5), 441);
    const float held = z.a.peak(186);
    feedBlocks(z.a, std::vector<double>(2205 * 40, 0.0), 441);
    EXPECT_GE(z.a.peak(186), held);
    EXPECT_NEAR(z.a.peak(186), held, held * 1e-6);
}

TEST(Analyzer, NewFrameRule)
{
    // Silence with any decay above 0 raises nothing: the peaks settle near 1e-18 / (1 - g^2).
    {
        Fixture f(44100.0, 4096);
        f.a.setDecayRate(10.0f);
        feedBlocks(f.a, std::vector<double>(2205 * 200, 0.0), 2205);
        EXPECT_FALSE(f.a.takeNewFrame(false));
        EXPECT_LT(f.a.peak(10), 1e-15f);
    }
    // With decay 0 the peaks grow from 1e-16 by 1e-18 per update and reach 1e-15 after
    // about 900 updates; from then on every update raises the flag.
    {
        Fixture f(44100.0, 4096);
        f.a.setDecayRate(0.0f);
        const std::vector<double> silence(2205, 0.0);
        int firstRaised = -1;
        for (int update = 1; update <= 1000 && firstRaised < 0; ++update)
        {
            f.a.feed(silence.data(), 2205);
            if (f.a.takeNewFrame(true))
                firstRaised = update;
        }
        EXPECT_GE(firstRaised, 880);
        EXPECT_LE(firstRaised, 920);
        f.a.feed(silence.data(), 2205);
        EXPECT_TRUE(f.a.takeNewFrame(true));
    }
}

TEST(Analyzer, ResetClearsTheShownPeaksAtOnce)
{
    Fixture f(44100.0, 4096);
    feedBlocks(f.a, sine(8820, 1000.0, 44100.0, 0.5), 441);
    EXPECT_GT(f.a.peak(93), 1e-3f);
    f.a.reset();
    EXPECT_EQ(f.a.peak(93), 1e-16f) << "before the next feed";
    f.a.feed(nullptr, 0);
    EXPECT_EQ(f.a.writePos(), 0);
}

TEST(Analyzer, FeedTakesNothingWhileHopIsZero)
{
    bwAnalyzer a;
    a.setSampleRate(10.0);
    EXPECT_EQ(a.hop(), 0);
    const std::vector<double> x(5000, 0.25);
    a.feed(x.data(), 5000); // must return, not spin
    EXPECT_EQ(a.writePos(), 0);
    a.setSampleRate(std::nan(""));
    EXPECT_EQ(a.hop(), 0);
    a.feed(x.data(), 5000);
    a.setSampleRate(44100.0);
    a.feed(x.data(), 5000);
    EXPECT_EQ(a.writePos(), 5000);
}

TEST(Analyzer, SizesChangedWhileFed)
{
    bwAnalyzer a;
    a.setSampleRate(48000.0);
    const double freq = 1500.0;
    const std::vector<double> x = sine(48000 * 4, freq, 48000.0, 0.5);
    const int sizes[] = {4096, 32768, 8192, 16384, 4096, 32768};
    size_t at = 0;
    for (int size : sizes)
    {
        a.setFftSize(size);
        EXPECT_EQ(a.samplesSinceTransform(), 0);
        EXPECT_EQ(a.writePos(), 0);
        for (int i = 0; i < 40; ++i, at += 700)
            a.feed(x.data() + at, 700);
        EXPECT_EQ(loudestBin(a), static_cast<int>(std::lround(freq * size / 48000.0))) << size;
        std::vector<float> px(700), db(700);
        const int n = a.spectrumPoints(30.0f, 20000.0f, px.data(), db.data(), 698);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 698);
    }
}

// Display points, checked against the formulas in double precision: phase 1 interpolates the
// levels of the two bins around each point; phase 2 gives each point the highest level of
// its group of bins, at the place of the bin that completes it.
TEST(Analyzer, DisplayPointsFollowTheirFormulas)
{
    Fixture f(44100.0, 4096);
    std::vector<double> x(44100);
    for (int i = 0; i < 44100; ++i)
        x[i] = 0.3 * std::sin(2 * kPi * 200.0 * i / 44100.0) +
               0.2 * std::sin(2 * kPi * 9000.0 * i / 44100.0) + 0.01 * std::sin(0.001 * i * i);
    feedBlocks(f.a, x, 512);

    EXPECT_EQ(f.a.spectrumPoints(30.0f, 22000.0f, nullptr, nullptr, 0), 0);

    const int count = 2000;
    std::vector<float> px(count + 2), db(count + 2);
    const int n = f.a.spectrumPoints(30.0f, 22000.0f, px.data(), db.data(), count);
    ASSERT_EQ(n, count);
    const double binHz = 44100.0 * 0.5 / 2048.0;
    const double l0 = std::log2(30.0), span = std::log2(22000.0 / 30.0);
    auto level = [&](int b) { return levelDb(f.a.peak(b)); };
    // Points 0 to 1437 are interpolated on the regular grid.
    for (int i = 0; i <= 1437; ++i)
    {
        ASSERT_EQ(px[i], static_cast<float>(i) / count) << i;
        const double pos = std::pow(2.0, static_cast<double>(px[i]) * span + l0) / binHz;
        const double frac = pos - std::floor(pos);
        if (frac < 1e-3 || frac > 1 - 1e-3)
            continue; // too near a bin edge for a single-precision comparison
        const int k = static_cast<int>(pos);
        const double want = (1 - frac) * level(k) + frac * level(k + 1);
        ASSERT_NEAR(db[i], want, 0.02 + 1e-3 * std::fabs(level(k) - level(k + 1))) << i;
    }
    // The rest are bin positions, each at or past the next grid mark (marks advance by one
    // step from the last interpolated point), with the highest level of the bins since the
    // previous point.
    int bin = static_cast<int>(std::pow(2.0, static_cast<double>(px[1437]) * span + l0) / binHz);
    float mark = px[1437];
    for (int i = 1438; i < n; ++i)
    {
        mark += 1.0f / count;
        const double b = std::pow(2.0, static_cast<double>(px[i]) * span + l0) / binHz;
        const int last = static_cast<int>(std::lround(b));
        ASSERT_NEAR(b, last, 0.01 * last) << "point " << i << " is not at a bin";
        ASSERT_GE(px[i], mark - 1e-6f) << i;
        ASSERT_GT(px[i], px[i - 1]) << i;
        double highest = -1e9;
        for (int k = bin; k <= last; ++k)
            highest = std::max(highest, level(k));
        ASSERT_NEAR(db[i], highest, 0.01) << i;
        bin = last + 1;
    }

    // At N = 32768 (30 to 21000 Hz, 659 points) the switch comes at point 166.
    f.a.setFftSize(32768);
    std::vector<float> qx(661), qdb(661);
    const int m = f.a.spectrumPoints(30.0f, 21000.0f, qx.data(), qdb.data(), 659);
    EXPECT_EQ(m, 659);
    for (int i = 0; i < 166; ++i)
        ASSERT_EQ(qx[i], static_cast<float>(i) / 659) << i;
    EXPECT_NE(qx[166], 166.0f / 659);
}

// After a sample-rate drop the upper display frequency may lie above half the rate: the list
// ends where the bins end instead of reading past them (asan checks the reads at N = 32768,
// where N/2 is the whole allocation).
TEST(Analyzer, DisplayPointsStopAtTheLastBin)
{
    bwAnalyzer a;
    a.setFftSize(32768);
    a.setSampleRate(22050.0);
    a.feed(nullptr, 0);
    feedBlocks(a, sine(22050, 5000.0, 22050.0, 0.5), 512);
    struct Case
    {
        float low, high;
        int count;
    };
    // Points denser than bins at the top (the first two), then bins denser (the last two).
    for (const Case c : {Case{11000, 11100, 500}, Case{10990, 20000, 20000}, Case{30, 20000, 600},
                         Case{11024, 20000, 100}})
    {
        std::vector<float> px(c.count), db(c.count);
        const int n = a.spectrumPoints(c.low, c.high, px.data(), db.data(), c.count);
        EXPECT_LT(n, c.count) << c.low << ".." << c.high;
        const float top = std::log2(11025.0f / c.low) / std::log2(c.high / c.low);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE(std::isfinite(db[i])) << i;
            ASSERT_LE(px[i], top + 1e-3f) << i;
        }
    }
    std::vector<float> px(10), db(10);
    EXPECT_EQ(a.spectrumPoints(0.0f, 20000.0f, px.data(), db.data(), 10), 0);
    EXPECT_EQ(a.spectrumPoints(500.0f, 400.0f, px.data(), db.data(), 10), 0);
}

// Display levels of a held spectrum up to the largest float stay finite (the curve view's list:
// 44100 Hz, N = 32768, 30 to 21000 Hz, 659 points). A bin holding the largest float shows
// 10 log10(2 x 3.4e38) = 385.3 dB; at 1e200 every bin holds it, at 1e20 the sine's bins.
// Ordinary levels keep the single-precision formula bit for bit: each peak-held point shows
// exactly 10 log10f(2 x peak) of one of the bins.
TEST(Analyzer, DisplayLevelsStayFiniteUpToTheLargestPeak)
{
    const double top = levelDb(std::numeric_limits<float>::max());
    enum class AtTop
    {
        none,
        some,
        all
    };
    struct Case
    {
        double amplitude;
        AtTop atTop; // the points that show the largest peak
    };
    for (const Case c : {Case{1e200, AtTop::all}, Case{1e20, AtTop::some}, Case{0.5, AtTop::none}})
    {
        SCOPED_TRACE(::testing::Message() << "amplitude " << c.amplitude);
        Fixture f(44100.0, 32768);
        feedBlocks(f.a, sine(44100, 1000.0, 44100.0, c.amplitude), 1024);
        std::vector<float> px(661), db(661);
        const int n = f.a.spectrumPoints(30.0f, 21000.0f, px.data(), db.data(), 659);
        ASSERT_EQ(n, 659);
        std::vector<float> binLevels(16384);
        for (int k = 0; k < 16384; ++k)
            binLevels[k] = 10.0f * std::log10(2.0f * f.a.peak(k));
        int atTop = 0;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE(std::isfinite(db[i])) << "point " << i << ": " << db[i];
            ASSERT_LE(db[i], top + 1e-3) << i;
            atTop += std::fabs(db[i] - top) < 1e-3 ? 1 : 0;
            const bool peakHeld = i >= 166;
            if (c.atTop == AtTop::none && peakHeld)
            {
                ASSERT_NE(std::find(binLevels.begin(), binLevels.end(), db[i]), binLevels.end())
                    << "point " << i << " shows " << db[i];
            }
        }
        if (c.atTop == AtTop::all)
            EXPECT_EQ(atTop, n);
        else if (c.atTop == AtTop::some)
            EXPECT_GT(atTop, 0);
        else
            EXPECT_EQ(atTop, 0);
    }
}
