// bwClipper: the clipping stage, with its slow bias and DC blocker.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "bwArray.h"
#include "bwBiquadFilter.h"

// The clip curves; also the values of the "Clip Type" parameter.
enum bwClipType : int32_t
{
    kClipOff = 0,
    kClipHard = 1,
    kClipSoft = 2,
    kClipAsym = 3,
};

// Limits a block of one or two channels with a hard, soft or asymmetric curve. While the bias
// amplitude is not 0, a 0.125 Hz sine of that amplitude is added before the curve (shifting its
// working point slowly back and forth) and a 2 Hz two-pole high pass removes it, and any offset,
// after the curve. With amplitude 0 it is a pure curve on the samples already in out.
//
// process runs on the render thread; setType may come from any thread (it is an atomic store,
// taken up at the next block); setSampleRate, setBiasAmplitude and reset must be serialised
// with process by the owner.
class bwClipper
{
public:
    // Type "Hard", bias amplitude 0.05, phase 0, the DC blocker set up at sampleRate.
    explicit bwClipper(const double& sampleRate);
    bwClipper(const bwClipper&) = delete;
    bwClipper& operator=(const bwClipper&) = delete;

    // A bwClipType; stored as given. Other values than Hard, Soft and Asym make process leave
    // the samples unclipped.
    void setType(const int& type) { type_.store(type, std::memory_order_relaxed); }
    // Linear amplitude of the bias sine; 0 switches off the bias and the DC blocker.
    void setBiasAmplitude(const double& amplitude) { amplitude_ = amplitude; }
    // Keeps the bias at 0.125 Hz and the blocker at 2 Hz for the new rate.
    void setSampleRate(const double& rate);
    // Bias phase back to 0; the blocker's state cleared.
    void reset();
    // False once the bias phase or the blocker's state has become infinite or NaN; reset
    // clears it.
    bool hasFiniteState() const { return std::isfinite(phase_) && dcBlocker_.hasFiniteState(); }
    // Grows the bias buffer to frames, so that process allocates nothing for blocks up to
    // that length (call it off the render thread, e.g. when the block size changes).
    void reserveFrames(const int& frames) { biasBuffer_.grow(frames); }

    // "Off", "Hard", "Soft", "Asym"; "" for any other value.
    static const char* typeName(const int& type);

    // Clips frames samples of each of channels buffers (in and out may be the same buffers,
    // as the effect always passes them). With amplitude 0, in is not read: the curve works on
    // out in place.
    void process(double** in, double** out, const int& channels, const int& frames);

    int type() const { return type_.load(std::memory_order_relaxed); }
    double phase() const { return phase_; }
    double amplitude() const { return amplitude_; }
    double increment() const { return increment_; }
    const bwHighPassFilter& dcBlocker() const { return dcBlocker_; }

    // The curves on one sample.
    static double softClip(double x);
    static double asymClip(double x);

private:
    std::atomic<int32_t> type_;
    double phase_;
    double amplitude_;
    double increment_;
    bwArray<double> biasBuffer_;
    bwHighPassFilter dcBlocker_;
};
