// The analyser's frame loops: the fast forms against the plain forms, bit for bit, over the
// analysis sizes and the small ones, every kind of write position, and spectra from silence
// to overflow (infinite and NaN bins included); and the clamp that keeps an overflowing
// power's peak finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bwAnalyzerFrame.h"

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class T>
::testing::AssertionResult sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " against the plain form's " << b[i];
    return ::testing::AssertionSuccess();
}

std::vector<double> randomDoubles(int n, std::mt19937& rng, int spread)
{
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = std::ldexp(dist(rng), static_cast<int>(rng() % (2 * spread + 1)) - spread);
    return x;
}

// A spectrum of 2 x bins doubles of one kind.
std::vector<double> spectrum(const std::string& kind, int bins, std::mt19937& rng)
{
    if (kind == "silence")
        return std::vector<double>(2 * bins, 0.0);
    // A spread of 300 gives squares up to about 2^600, which a double holds but a float does not,
    // and others far too small for a float.
    std::vector<double> a = randomDoubles(2 * bins, rng, kind == "wide" ? 300 : 10);
    if (kind == "non-finite")
        for (int i = 0; i < 2 * bins; i += 7)
            a[i] = (i / 7) % 3 == 0 ? kInf : (i / 7) % 3 == 1 ? -kInf : std::nan("");
    return a;
}
} // namespace

TEST(AnalyzerFrame, FastWindowedCopyGivesThePlainBits)
{
    std::mt19937 rng(5);
    for (int n : {2, 4, 8, 64, 4096, 8192, 16384, 32768})
        for (int writePos : {0, 1, n / 2 - 1, n / 2, n - 3, n - 1})
        {
            if (writePos < 0 || writePos >= n)
                continue;
            SCOPED_TRACE("n " + std::to_string(n) + ", write position " + std::to_string(writePos));
            const std::vector<double> ring = randomDoubles(n, rng, 20);
            const std::vector<double> window = randomDoubles(n, rng, 2);
            std::vector<double> plain(n), fast(n);
            bwAnalyzerFrame::windowedPlain(ring.data(), writePos, n, window.data(), plain.data());
            bwAnalyzerFrame::windowedFast(ring.data(), writePos, n, window.data(), fast.data());
            ASSERT_TRUE(sameBits(fast, plain));
        }
}

TEST(AnalyzerFrame, FastPeakUpdateGivesThePlainBits)
{
    struct Decay
    {
        float factor, floor;
    };
    // A factor of 1 keeps the old peak, one near 0.5 halves it, and 0 wipes it out so that only
    // the floor is left under the new power.
    const Decay decays[] = {{1.0f, 1e-18f}, {0.5011872f, 1e-18f}, {0.0f, 1e-18f}};
    std::mt19937 rng(9);
    // Odd counts such as 7 and 8191 leave bins over after any loop that works on an even number at
    // a time, and 1 may never enter such a loop at all.
    for (int bins : {1, 2, 3, 5, 7, 2048, 4096, 8191, 8192, 16384})
        for (const char* kind : {"random", "wide", "silence", "non-finite"})
            for (const Decay& decay : decays)
            {
                SCOPED_TRACE("bins " + std::to_string(bins) + ", " + kind + ", decay " +
                             std::to_string(decay.factor));
                std::vector<double> a = spectrum(kind, bins, rng);
                // The copy is taken before the plain form runs, so the fast form gets the original
                // spectrum whatever happens to the first one.
                const std::vector<double> fastA = a;
                std::vector<float> peaks(bins);
                for (float& p : peaks)
                    p = static_cast<float>(std::ldexp(1.0, -static_cast<int>(rng() % 120)));
                std::vector<float> plainPeaks = peaks, fastPeaks = peaks;
                std::vector<double> plainPower(bins), fastPower(bins);
                const double scale = 1.0 / (2048.0 * 2048.0);
                const float plainMax =
                    bwAnalyzerFrame::peaksPlain(a.data(), bins, scale, decay.factor, decay.floor,
                                                plainPower.data(), plainPeaks.data());
                const float fastMax =
                    bwAnalyzerFrame::peaksFast(fastA.data(), bins, scale, decay.factor, decay.floor,
                                               fastPower.data(), fastPeaks.data());
                ASSERT_TRUE(sameBits(fastPeaks, plainPeaks));
                ASSERT_TRUE(sameBits(fastPower, plainPower));
                // This is an ordinary comparison, which NaN would fail, so the maximum must be a
                // real number even for the non-finite spectra.
                ASSERT_EQ(fastMax, plainMax);
            }
}

// Power beyond single precision (and infinite power) is held as the largest float; a NaN
// power leaves the decayed peak; both forms.
TEST(AnalyzerFrame, OverflowingPowerHoldsTheLargestFloat)
{
    const float largest = std::numeric_limits<float>::max();
    // Bins: finite power beyond float, infinite power, NaN power, an ordinary bin.
    const std::vector<double> a = {1e30, 0.0, kInf, 1.0, std::nan(""), 0.0, 0.5, 0.0};
    for (bool fast : {false, true})
    {
        SCOPED_TRACE(fast ? "fast" : "plain");
        std::vector<double> spectrumCopy = a, power(4);
        // Scale and decay are 1 and the floor is 0, so each result can be worked out by hand. The
        // first bin has a power of 1e60, far above the largest float of about 3.4e38.
        std::vector<float> peaks(4, 0.25f);
        const float maximum = fast ? bwAnalyzerFrame::peaksFast(spectrumCopy.data(), 4, 1.0, 1.0f,
                                                                0.0f, power.data(), peaks.data())
                                   : bwAnalyzerFrame::peaksPlain(spectrumCopy.data(), 4, 1.0, 1.0f,
                                                                 0.0f, power.data(), peaks.data());
        EXPECT_EQ(peaks[0], largest);
        EXPECT_EQ(peaks[1], largest);
        // The NaN bin keeps its starting peak of 0.25, since the decay factor is 1. The last bin's
        // power is 0.5 squared, also 0.25, so it neither raises nor lowers its peak.
        EXPECT_EQ(peaks[2], 0.25f);
        EXPECT_EQ(peaks[3], 0.25f);
        EXPECT_EQ(maximum, largest);
    }
}
