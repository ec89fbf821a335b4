// bwBiquadFilter: the two-pole filter family and its seven band types.
#pragma once

#include "bwCascadeFilter.h"

// The five coefficients of one normalised two-pole section:
// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
struct bwBiquadCoefficients
{
    double b0, b1, b2, a1, a2;
};

// One two-pole section in transposed direct form II, for bwCascadeFilter.
struct bwBiquadSection
{
    using Coefficients = bwBiquadCoefficients;
    // The state words of one section; V is double for one channel, bwDoublePair for two.
    template <class V> struct StateOf
    {
        V s1, s2;
    };
    using State = StateOf<double>;
    // Ramps in the order b0, b1, b2, a1, a2.
    static constexpr int kRamps = 5;

    static Coefficients gather(const double* v) { return {v[0], v[1], v[2], v[3], v[4]}; }

    template <class V> static V step(const Coefficients& c, V x, StateOf<V>& s)
    {
        const V y = ((V(c.b0) * x + s.s1) + V(kCascadeFlush)) - V(kCascadeFlush);
        s.s1 = (V(c.b1) * x - V(c.a1) * y) + s.s2;
        s.s2 = V(c.b2) * x - V(c.a2) * y;
        return y;
    }

    static StateOf<bwDoublePair> join(const State& a, const State& b)
    {
        return {{a.s1, b.s1}, {a.s2, b.s2}};
    }
    static void split(const StateOf<bwDoublePair>& s, State& a, State& b)
    {
        s.s1.store(a.s1, b.s1);
        s.s2.store(a.s2, b.s2);
    }
};

extern template class bwCascadeFilter<bwBiquadSection>;

// One to four identical two-pole sections in series per channel, in transposed direct form II,
// with ramped coefficients (ramp i in the order b0, b1, b2, a1, a2). The concrete types differ
// only in their coefficients, name, flags and (peaking, notch) a correction of the displayed
// response. Every type designs its coefficients with the frequency limited to 0.49 of the
// sample rate, so a band keeps working when the rate drops below twice its frequency; the
// stored frequency is left as set.
class bwBiquadFilter : public bwCascadeFilter<bwBiquadSection>
{
public:
    ~bwBiquadFilter() override;

    // The cascade's magnitude in dB from the ramp targets; a zero denominator or a negative
    // ratio gives -1000.
    void response(float* freqsInDbOut, const int& count) const override;

    // State words 1 and 2 of a section of a channel.
    double state1(int channel, int section) const { return state_[channel].section[section].s1; }
    double state2(int channel, int section) const { return state_[channel].section[section].s2; }

protected:
    bwBiquadFilter();
    // Hands new coefficient values to the ramps in the order b0, b1, b2, a1, a2 and marks the
    // ramps active.
    void startRamps(const double& b0, const double& b1, const double& b2, const double& a1,
                    const double& a2);
    // The frequency the coefficients are designed for: the stored frequency, at most 0.49 of
    // the sample rate.
    double designFrequency() const;
};

// Peaking equaliser, bandwidth form; each of N sections carries gain / N dB.
class bwPeakingEq : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwPeakingEq; }
    const char* typeName() const override { return "Peaking EQ"; }
    bwFilterFlags flags() const override
    {
        return kFilterUsesBandwidth | kFilterUsesGain | kFilterStackable;
    }
    // The general response, with the point nearest to the centre frequency set to the gain
    // unless it is the first or the last point.
    void response(float* freqsInDbOut, const int& count) const override;
};

// Two-pole low pass by the bilinear transform; the gain sets the resonance (Butterworth at 0 dB).
class bwLowPassFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwLowPassFilter; }
    const char* typeName() const override { return "2P Lowpass"; }
    bwFilterFlags flags() const override
    {
        return kFilterUsesGain | kFilterStackable | kFilterLowPassMark;
    }
};

// Two-pole high pass; the gain sets the section's Q (0.686 at 0 dB). Also the clipper's DC
// blocker.
class bwHighPassFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwHighPassFilter; }
    const char* typeName() const override { return "2P Highpass"; }
    bwFilterFlags flags() const override
    {
        return kFilterUsesGain | kFilterStackable | kFilterHighPassMark;
    }
};

// Band pass with a 0 dB peak, bandwidth form.
class bwBandPassFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwBandPassFilter; }
    const char* typeName() const override { return "Bandpass"; }
    bwFilterFlags flags() const override { return kFilterUsesBandwidth | kFilterStackable; }
};

// Band reject, narrowed by Q; one section only. Starts at bandwidth 0.01 (single precision)
// and Q 8.
class bwNotchFilter : public bwBiquadFilter
{
public:
    bwNotchFilter();
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwNotchFilter; }
    const char* typeName() const override { return "Bandreject"; }
    bwFilterFlags flags() const override { return kFilterUsesQ; }
    // The general response, with the deepest point (below 1e6) set to -1e6 unless it is the
    // first or the last point, so the drawn notch reaches the bottom.
    void response(float* freqsInDbOut, const int& count) const override;
};

// Low shelf; each of N sections carries gain / N dB.
class bwLowShelfFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwLowShelfFilter; }
    const char* typeName() const override { return "Low Shelf"; }
    bwFilterFlags flags() const override
    {
        return kFilterUsesQ | kFilterUsesGain | kFilterStackable | kFilterGuideLeft;
    }
};

// High shelf; each of N sections carries gain / N dB.
class bwHighShelfFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwHighShelfFilter; }
    const char* typeName() const override { return "High Shelf"; }
    bwFilterFlags flags() const override
    {
        return kFilterUsesQ | kFilterUsesGain | kFilterStackable | kFilterGuideRight;
    }
};
