#include "bwAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "bwAnalyzerFrame.h"
#include "bwMathConstants.h"
#include "realFft.h"

namespace
{
constexpr int kMaxBins = bwAnalyzer::kMaxFftSize / 2;
constexpr float kInitialPeak = 1e-16f;
constexpr float kPeakFloor = 1e-18f;
constexpr double kNewFrameThreshold = 1e-15;
constexpr float kEmptyMaximum = -1e12f;
constexpr double kHopDivisor = 20.0;
constexpr float kDecayFactor = -0.1f;
constexpr float kEmptyPointMaximum = -1e6f;
constexpr int kNoBin = 1000000;
// The single-precision value of 1/ln 2, widened.
constexpr double kLog2Factor = 1.4426950216293335;
// Hops longer than this (rates above about 5 GHz) are cut, so no counter can overflow.
constexpr int kMaxHop = 1 << 28;

// 10 log10(2 x peak) dB, the level shown for a held peak. Where 2 x peak would overflow single
// precision (a peak held at the largest float) the level is taken in double precision from the
// peak clamped to that float, so every level is finite (at most about 385 dB); below, it is the
// single-precision formula.
float levelOfPeak(float peak)
{
    const float twice = 2.0f * peak;
    if (twice <= std::numeric_limits<float>::max())
        return 10.0f * std::log10(twice);
    const double largest = std::numeric_limits<float>::max();
    const double held = peak < largest ? static_cast<double>(peak) : largest;
    return static_cast<float>(10.0 * std::log10(2.0 * held));
}

inline float log2Single(float v)
{
    return static_cast<float>(static_cast<double>(std::log(v)) * kLog2Factor);
}

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

bwAnalyzer::bwAnalyzer()
    : samplesSinceTransform_(0), samplesSincePeakUpdate_(0), writePos_(0), activeHop_(2205),
      seenRestart_(0), fftSize_(0), hop_(2205), restartRequests_(0), newFrame_(false),
      sampleRate_(44100.0), decayRate_(0.0f), ring_(kMaxFftSize), transformBuffer_(kMaxFftSize),
      power_(kMaxBins), peaks_(kMaxBins), fftBitReverseWork_(realFftWorkEntries(kMaxFftSize)),
      fftTrigTable_(kMaxBins), window_(kMaxFftSize), shownPeaks_(new std::atomic<float>[kMaxBins])
{
    // Sizes and restarts everything (and publishes the initial peaks).
    setFftSize(8192);
    decayRate_.store(100.0f, std::memory_order_relaxed);
    writePos_ = 0;
    newFrame_.store(false, std::memory_order_relaxed);
}

bwAnalyzer::~bwAnalyzer() = default;

void bwAnalyzer::setSampleRate(const double& rate)
{
    sampleRate_.store(rate, std::memory_order_relaxed);
    const double h = rate / kHopDivisor;
    int hop = 0;
    if (h >= 1.0)
        hop = h < static_cast<double>(kMaxHop) ? static_cast<int>(h) : kMaxHop;
    hop_.store(hop, std::memory_order_relaxed);
    requestRestart();
}

void bwAnalyzer::setFftSize(const int& N)
{
    const int old = fftSize_.load(std::memory_order_relaxed);
    if (N == old || !isPowerOfTwo(N) || N < 2 || N > kMaxFftSize)
        return;
    // Ring samples beyond the old size were never written at this size: they read as zero,
    // and the first ones keep their place.
    if (N > old)
        std::memset(ring_.data() + old, 0, sizeof(double) * static_cast<size_t>(N - old));
    fftSize_.store(N, std::memory_order_relaxed);

    int* work = fftBitReverseWork_.data();
    work[0] = 0;
    work[1] = 0;
    realFft(N, 1, transformBuffer_.data(), work, fftTrigTable_.data());

    // Symmetric Blackman window: w[0] = w[N-1] = 0.
    double* w = window_.data();
    const double d = kTwoPi / (N - 1);
    for (int i = 0; i < N; ++i)
        w[i] = 0.42 - 0.5 * std::cos(i * d) + 0.08 * std::cos(2.0 * i * d);

    restart();
}

void bwAnalyzer::setDecayRate(const float& rate)
{
    decayRate_.store(rate, std::memory_order_relaxed);
}

void bwAnalyzer::reset()
{
    requestRestart();
}

void bwAnalyzer::requestRestart()
{
    for (int k = 0; k < kMaxBins; ++k)
        shownPeaks_[k].store(kInitialPeak, std::memory_order_relaxed);
    // Release: the feeding side that sees the request also sees the hop stored before it.
    restartRequests_.fetch_add(1, std::memory_order_release);
}

void bwAnalyzer::applyPendingRestart()
{
    const uint32_t requests = restartRequests_.load(std::memory_order_acquire);
    if (requests != seenRestart_)
    {
        seenRestart_ = requests;
        restart();
    }
}

void bwAnalyzer::restart()
{
    activeHop_ = hop_.load(std::memory_order_relaxed);
    samplesSinceTransform_ = 0;
    samplesSincePeakUpdate_ = -activeHop_ / 2;
    writePos_ = 0;
    std::fill(peaks_.data(), peaks_.data() + kMaxBins, kInitialPeak);
    for (int k = 0; k < kMaxBins; ++k)
        shownPeaks_[k].store(kInitialPeak, std::memory_order_relaxed);
}

void bwAnalyzer::feed(const double* x, int n)
{
    applyPendingRestart();
    const int hop = activeHop_;
    if (hop < 1 || x == nullptr)
        return;
    const int N = fftSize_.load(std::memory_order_relaxed);
    double* ring = ring_.data();
    while (n > 0)
    {
        const int chunk = std::min({n, N - writePos_, hop - samplesSinceTransform_});
        std::memcpy(ring + writePos_, x, sizeof(double) * static_cast<size_t>(chunk));
        writePos_ += chunk;
        if (writePos_ >= N)
            writePos_ = 0;
        samplesSinceTransform_ += chunk;
        if (samplesSinceTransform_ >= hop)
        {
            transform();
            samplesSinceTransform_ = 0;
        }
        samplesSincePeakUpdate_ += chunk;
        if (samplesSincePeakUpdate_ >= hop)
        {
            updatePeaks();
            samplesSincePeakUpdate_ = 0;
        }
        x += chunk;
        n -= chunk;
    }
}

void bwAnalyzer::transform()
{
    const int N = fftSize_.load(std::memory_order_relaxed);
    double* buffer = transformBuffer_.data();
    bwAnalyzerFrame::windowedFast(ring_.data(), writePos_, N, window_.data(), buffer);
    realFft(N, 1, buffer, fftBitReverseWork_.data(), fftTrigTable_.data());
}

void bwAnalyzer::updatePeaks()
{
    const int N = fftSize_.load(std::memory_order_relaxed);
    const int h = N / 2;

    const double inverse = 1.0 / h;
    const double scale = inverse * inverse;
    const float hopDecay =
        static_cast<float>(activeHop_) * decayRate_.load(std::memory_order_relaxed);
    const float t = static_cast<float>(static_cast<double>(hopDecay) /
                                       sampleRate_.load(std::memory_order_relaxed));
    const float g = std::pow(10.0f, kDecayFactor * t);
    const float g2 = g * g;

    // Power per bin (bin 0 takes the DC and the Nyquist terms together, a[0] and a[1]), the
    // held peaks decayed and raised to it.
    float* peaks = peaks_.data();
    const float m = bwAnalyzerFrame::peaksFast(transformBuffer_.data(), h, scale, g2, kPeakFloor,
                                               power_.data(), peaks);
    for (int k = 0; k < h; ++k)
        shownPeaks_[k].store(peaks[k], std::memory_order_relaxed);
    if (static_cast<double>(m) >= kNewFrameThreshold)
        newFrame_.store(true, std::memory_order_relaxed);
}

bool bwAnalyzer::takeNewFrame(const bool& clear)
{
    if (clear)
        return newFrame_.exchange(false, std::memory_order_relaxed);
    return newFrame_.load(std::memory_order_relaxed);
}

float bwAnalyzer::peak(int k) const
{
    if (k < 0 || k >= kMaxBins)
        return 0.0f;
    return shownPeaks_[k].load(std::memory_order_relaxed);
}

float bwAnalyzer::shownLevel(int bin) const
{
    return levelOfPeak(shownPeaks_[bin].load(std::memory_order_relaxed));
}

int bwAnalyzer::spectrumPoints(const float& fLow, const float& fHigh, float* xOut, float* dbOut,
                               const int& count) const
{
    // One snapshot of the size and the rate for the whole list; the arrays hold kMaxBins
    // peaks whatever the size, so no index below h can leave them.
    const int N = fftSize_.load(std::memory_order_relaxed);
    const int h = N / 2;
    const float rate = static_cast<float>(sampleRate_.load(std::memory_order_relaxed));
    const float binHz = (rate * 0.5f) / static_cast<float>(h);
    if (count < 1 || !(binHz > 0.0f) || !std::isfinite(binHz) || !(fLow > 0.0f) ||
        !(fHigh > fLow) || !std::isfinite(fHigh))
        return 0;
    const float l0 = log2Single(fLow);
    const float span = log2Single(fHigh / fLow);
    const float invBinHz = 1.0f / binHz;

    // Phase 1: points denser than bins, interpolated between the two bins around each.
    int prev = kNoBin;
    float left = 0.0f, right = 0.0f;
    int i = 0;
    for (;;)
    {
        const float x = static_cast<float>(i) / static_cast<float>(count);
        xOut[i] = x;
        const float pos = std::pow(2.0f, x * span + l0) * invBinHz;
        // A place at or beyond the last bin (or not a number) stands for "no bin left".
        const int k = pos < static_cast<float>(h) ? static_cast<int>(pos) : h;
        if (k - prev > 1)
            break;
        // The right-hand bin must exist; this only fails when fHigh reaches half the rate.
        if (k + 1 >= h)
            return i;
        const float frac = pos - std::floor(pos);
        if (k != prev)
        {
            left = prev == kNoBin ? shownLevel(k) : right;
            right = shownLevel(k + 1);
        }
        dbOut[i] = (1.0f - frac) * left + frac * right;
        ++i;
        if (i == count)
            return count;
        prev = k;
    }

    // Phase 2: bins denser than points, one point per group of bins at the place of the bin
    // that completes it, with the highest level of the group (the level of its highest peak).
    if (prev >= h || i >= count)
        return i;
    const float step = 1.0f / static_cast<float>(count);
    float mark = xOut[i - 1] + step;
    float m = kEmptyMaximum;
    int j = i;
    for (int b = prev;;)
    {
        m = std::max(m, shownPeaks_[b].load(std::memory_order_relaxed));
        const float p = (log2Single(static_cast<float>(b) * binHz) - l0) / span;
        if (p >= mark)
        {
            xOut[j] = p;
            dbOut[j] = levelOfPeak(m);
            m = kEmptyPointMaximum;
            ++j;
            mark += step;
        }
        ++b;
        if (b == h || j == count)
            return j;
    }
}
