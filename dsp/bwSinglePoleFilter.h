// bwSinglePoleFilter: the one-pole filter family and its two band types.
#pragma once

#include <vector>

#include "bwFilter.h"

// The three coefficients of one one-pole section: y = b0 x + b1 x[-1] - a1 y[-1].
struct bwSinglePoleCoefficients
{
    double b0, b1, a1;
};

// One to four identical first-order sections in series per channel, with ramped coefficients.
// Frequency and stack are the only parameters the types use.
class bwSinglePoleFilter : public bwFilter
{
public:
    ~bwSinglePoleFilter() override;

    // As the two-pole family: the per-sample path while a ramp runs, the steady path otherwise.
    void processBlock(double** in, double** out, const int& channels, int frames) override;
    void setRampLength(const int& n) override;
    // Discards all state and builds zeroed state for n channels (none for n < 1), then reset.
    void setChannels(const int& n) override;
    // Zeroes every section's state and snaps every ramp onto its target.
    void reset() override;
    // N x 10 log10 |H|^2 of one section, in single precision from the ramp targets; no guard
    // (a zero numerator gives minus infinity).
    void response(float* freqsInDbOut, const int& count) const override;
    void tick() override;
    double processSample(const double& x, const int& channel) override;
    bwFilterFlags flags() const override { return kFilterStackable; }

    // The per-sample path of a whole block, whatever rampActive says.
    void processBlockPerSample(double** in, double** out, const int& channels, int frames);
    // The steady path in its plain form: section 0 from in to out, then each further section in
    // place on out.
    void processBlockPlain(double** in, double** out, const int& channels, int frames);
    // The steady path in its fast form (all sections of a sample in one pass, two channels at a
    // time); bit for bit the same samples as processBlockPlain.
    void processBlockSteady(double** in, double** out, const int& channels, int frames);

    int channelCount() const { return static_cast<int>(state_.size()); }
    bwSinglePoleCoefficients targets() const;
    bwSinglePoleCoefficients working() const { return {b0_, b1_, a1_}; }
    // Ramp i of the three, in the order a1, b0, b1.
    const bwRamp& ramp(int i) const { return ramps_[i]; }
    // The state word of a section of a channel.
    double state(int channel, int section) const { return state_[channel].z[section]; }

protected:
    bwSinglePoleFilter();
    // Hands new coefficient values to the ramps in the order b0, b1, a1 and marks the ramps
    // active.
    void startRamps(const double& b0, const double& b1, const double& a1);

    enum
    {
        kA1 = 0,
        kB0 = 1,
        kB1 = 2
    };

private:
    struct ChannelState
    {
        double z[kMaxSections];
    };

    template <int N> void steadyOne(const double* in, double* out, ChannelState& st, int frames);
    template <int N>
    void steadyTwo(const double* in0, const double* in1, double* out0, double* out1,
                   ChannelState& st0, ChannelState& st1, int frames);
    // Any section count (1 to 4) of one channel, or of two channels interleaved.
    void steadyOneOf(int n, const double* in, double* out, ChannelState& st, int frames);
    void steadyTwoOf(int n, const double* in0, const double* in1, double* out0, double* out1,
                     ChannelState& st0, ChannelState& st1, int frames);
    // The fast steady path over frames first .. frames - 1 of every channel.
    void steadyFrom(double** in, double** out, int channels, int first, int frames);

    std::vector<ChannelState> state_;
    bwRamp ramps_[3];
    double b0_, b1_, a1_;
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
