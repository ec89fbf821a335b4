// bwSinglePoleFilter: the one-pole filter family and its two band types.
#pragma once

#include "bwCascadeFilter.h"

// The three coefficients of one one-pole section: y = b0 x + b1 x[-1] - a1 y[-1].
struct bwSinglePoleCoefficients
{
    double b0, b1, a1;
};

// One first-order section, for bwCascadeFilter.
struct bwSinglePoleSection
{
    using Coefficients = bwSinglePoleCoefficients;
    // The state word of one section; V is double for one channel, bwDoublePair for two.
    template <class V> struct StateOf
    {
        V z;
    };
    using State = StateOf<double>;
    // Ramps in the order a1, b0, b1.
    enum
    {
        kA1 = 0,
        kB0 = 1,
        kB1 = 2,
        kRamps = 3
    };

    static Coefficients gather(const double* v) { return {v[kB0], v[kB1], v[kA1]}; }

    template <class V> static V step(const Coefficients& c, V x, StateOf<V>& s)
    {
        const V y = ((V(c.b0) * x + s.z) + V(kCascadeFlush)) - V(kCascadeFlush);
        s.z = V(c.b1) * x - V(c.a1) * y;
        return y;
    }

    static StateOf<bwDoublePair> join(const State& a, const State& b) { return {{a.z, b.z}}; }
    static void split(const StateOf<bwDoublePair>& s, State& a, State& b) { s.z.store(a.z, b.z); }
};

extern template class bwCascadeFilter<bwSinglePoleSection>;

// One to four identical first-order sections in series per channel, with ramped coefficients
// (ramp i in the order a1, b0, b1). Frequency and stack are the only parameters the types use.
class bwSinglePoleFilter : public bwCascadeFilter<bwSinglePoleSection>
{
public:
    ~bwSinglePoleFilter() override;

    // N x 10 log10 |H|^2 of one section, in single precision from the ramp targets; no guard
    // (a zero numerator gives minus infinity).
    void response(float* freqsInDbOut, const int& count) const override;
    bwFilterFlags flags() const override { return kFilterStackable; }

    // The state word of a section of a channel.
    double state(int channel, int section) const { return state_[channel].section[section].z; }

protected:
    bwSinglePoleFilter();
    // Hands new coefficient values to the ramps in the order b0, b1, a1 and marks the ramps
    // active.
    void startRamps(const double& b0, const double& b1, const double& a1);
};

// One-pole low pass, unity gain at 0 Hz.
class bw6dbLowpassFilter : public bwSinglePoleFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bw6dbLowpassFilter; }
    const char* typeName() const override { return "1P Lowpass"; }
};

// One-pole high pass, unity gain at half the sample rate.
class bw6dbHighpassFilter : public bwSinglePoleFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bw6dbHighpassFilter; }
    const char* typeName() const override { return "1P Highpass"; }
};
