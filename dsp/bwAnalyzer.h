// bwAnalyzer: the peak-hold power spectrum of a stream of samples, for the display.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "bwArray.h"

// Keeps the last N samples (N, the analysis size, a power of two up to 32768) in a ring and,
// every hop samples (a twentieth of a second), transforms the ring, oldest sample first,
// through a Blackman window and the real FFT. Each peak update turns the last transform into
// power per bin, lets the held peaks fall by 2 x decayRate dB per second, raises them to any
// higher new power (narrowed to single precision through a clamp to the largest float, so a
// spectrum beyond it holds a finite peak; a NaN bin raises nothing) and raises the new-frame
// flag when a held peak is at or above 1e-15. Bin k stands for k x sampleRate / N; a sine of
// amplitude A centred on a bin holds (0.42 A)^2 there (10 log10(2 x peak) dB on the display).
//
// Threads:
// - feed and setFftSize must be serialised by the owner (the effect's "analyzer" mutex);
//   takeNewFrame belongs to the feeding thread.
// - reset, setSampleRate and setDecayRate may come from any thread without a lock: they
//   store atomics and hand the restart over to the feeding thread, which applies it at the
//   start of its next feed.
// - spectrumPoints may run on any thread without a lock, also during feed and setFftSize:
//   every array is allocated once at the largest size and never reallocated, the size is read
//   once per call, and the held peaks it reads are published as atomics. At worst one drawn
//   frame mixes two updates or two sizes.
class bwAnalyzer
{
public:
    static constexpr int kMaxFftSize = 32768;

    // N = 8192 at 44100 Hz (hop 2205), decay rate 100, every peak 1e-16, no new frame.
    bwAnalyzer();
    ~bwAnalyzer();
    bwAnalyzer(const bwAnalyzer&) = delete;
    bwAnalyzer& operator=(const bwAnalyzer&) = delete;

    // hop = (int)(rate / 20), then a restart. N, the window and the FFT tables stay. Rates
    // below 20 Hz (and NaN) give hop 0, under which feed takes no samples.
    void setSampleRate(const double& rate);
    // A new analysis size: rebuilds the window and the FFT tables and restarts at once.
    // Nothing happens when N equals the current size or is not a power of two from 2 to
    // kMaxFftSize.
    void setFftSize(const int& N);
    // Peaks fall by 2 x rate dB per second.
    void setDecayRate(const float& rate);
    // Restarts: counters and write position back to the start, every held peak 1e-16. The
    // samples already in the ring stay. The displayed peaks are cleared at once; the rest is
    // done by the next feed.
    void reset();

    // Takes n samples of x. Applies a pending restart first (also when n is 0); returns at
    // once while hop is below 1.
    void feed(const double* x, int n);
    // The new-frame flag; cleared when clear is true.
    bool takeNewFrame(const bool& clear);

    // Fills up to count points (x from 0 at fLow to 1 at fHigh on a logarithmic axis, level in
    // dB) of the held spectrum and returns how many it wrote: interpolated between bins where
    // points are denser than bins, then one peak-held point per group of bins. Levels are
    // 10 log10(2 x peak), finite for every held peak (at most about 385 dB). Needs
    // 0 < fLow < fHigh (otherwise 0 points) and room for count values in xOut and dbOut.
    int spectrumPoints(const float& fLow, const float& fHigh, float* xOut, float* dbOut,
                       const int& count) const;

    int fftSize() const { return fftSize_.load(std::memory_order_relaxed); }
    int hop() const { return hop_.load(std::memory_order_relaxed); }
    double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    float decayRate() const { return decayRate_.load(std::memory_order_relaxed); }
    // The held peak of bin k as last published (k below N/2), for any thread.
    float peak(int k) const;
    // Counters and write position as the feeding thread left them (for that thread only).
    int samplesSinceTransform() const { return samplesSinceTransform_; }
    int samplesSincePeakUpdate() const { return samplesSincePeakUpdate_; }
    int writePos() const { return writePos_; }

private:
    // The feeding side's restart: counters, write position and peaks, with the current hop.
    void restart();
    void applyPendingRestart();
    // Publishes the initial peak to the display at once and asks the feeding side to restart.
    void requestRestart();
    void transform();
    void updatePeaks();
    float shownLevel(int bin) const;

    // Feeding side (render thread, or whoever holds the owner's lock).
    int32_t samplesSinceTransform_;
    int32_t samplesSincePeakUpdate_;
    int32_t writePos_;
    int32_t activeHop_;
    uint32_t seenRestart_;

    // Written by other threads.
    std::atomic<int32_t> fftSize_;
    std::atomic<int32_t> hop_;
    std::atomic<uint32_t> restartRequests_;
    std::atomic<bool> newFrame_;
    std::atomic<double> sampleRate_;
    std::atomic<float> decayRate_;

    bwArray<double> ring_;
    bwArray<double> transformBuffer_;
    bwArray<double> power_;
    bwArray<float> peaks_;
    bwArray<int32_t> fftBitReverseWork_;
    bwArray<double> fftTrigTable_;
    bwArray<double> window_;
    // The held peaks as the display reads them.
    std::unique_ptr<std::atomic<float>[]> shownPeaks_;
};
