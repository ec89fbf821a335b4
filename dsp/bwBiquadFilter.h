// bwBiquadFilter: the two-pole filter family and its seven band types.
#pragma once

#include <vector>

#include "bwFilter.h"

// The five coefficients of one normalised two-pole section:
// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
struct bwBiquadCoefficients
{
    double b0, b1, b2, a1, a2;
};

// One to four identical two-pole sections in series per channel, in transposed direct form II,
// with ramped coefficients. The concrete types differ only in their coefficients, name, flags
// and (peaking, notch) a correction of the displayed response. Every type designs its
// coefficients with the frequency limited to 0.49 of the sample rate, so a band keeps working
// when the rate drops below twice its frequency; the stored frequency is left as set.
class bwBiquadFilter : public bwFilter
{
public:
    ~bwBiquadFilter() override;

    // While a ramp runs: per frame tick, then processSample per channel, until the ramps end;
    // the rest of the block, and every block without a ramp, runs the steady path.
    void processBlock(double** in, double** out, const int& channels, int frames) override;
    void setRampLength(const int& n) override;
    // Discards all state and builds zeroed state for n channels (none for n < 1), then reset.
    void setChannels(const int& n) override;
    // Zeroes every section's state and snaps every ramp onto its target.
    void reset() override;
    // The cascade's magnitude in dB from the ramp targets; a zero denominator or a negative
    // ratio gives -1000.
    void response(float* freqsInDbOut, const int& count) const override;
    void tick() override;
    double processSample(const double& x, const int& channel) override;

    // The per-sample path of a whole block: per frame tick, then processSample per channel, both
    // virtual, whatever rampActive says.
    void processBlockPerSample(double** in, double** out, const int& channels, int frames);
    // The steady path in its plain form: per channel, section 0 over the block from in to out,
    // then each further section in place on out, with the working coefficients.
    void processBlockPlain(double** in, double** out, const int& channels, int frames);
    // The steady path in its fast form: all sections of a sample in one pass, two channels at a
    // time. Gives the same samples as processBlockPlain, bit for bit.
    void processBlockSteady(double** in, double** out, const int& channels, int frames);

    // Channels that have state.
    int channelCount() const { return static_cast<int>(state_.size()); }
    // The coefficients the ramps head for (what the display uses).
    bwBiquadCoefficients targets() const;
    // The coefficients the processing uses now.
    bwBiquadCoefficients working() const { return {b0_, b1_, b2_, a1_, a2_}; }
    // Ramp i of the five, in the order b0, b1, b2, a1, a2.
    const bwRamp& ramp(int i) const { return ramps_[i]; }
    // State words 1 and 2 of a section of a channel.
    double state1(int channel, int section) const { return state_[channel].s1[section]; }
    double state2(int channel, int section) const { return state_[channel].s2[section]; }

protected:
    bwBiquadFilter();
    // Hands new coefficient values to the ramps in the order b0, b1, b2, a1, a2 and marks the
    // ramps active.
    void startRamps(const double& b0, const double& b1, const double& b2, const double& a1,
                    const double& a2);
    // The frequency the coefficients are designed for: the stored frequency, at most 0.49 of
    // the sample rate.
    double designFrequency() const;

private:
    struct ChannelState
    {
        double s1[kMaxSections];
        double s2[kMaxSections];
    };

    template <int N> void steadyOne(const double* in, double* out, ChannelState& st, int frames);
    // Sections first .. first + N - 1 of two channels, interleaved.
    template <int N>
    void steadyTwo(const double* in0, const double* in1, double* out0, double* out1,
                   ChannelState& st0, ChannelState& st1, int frames, int first = 0);
    // Any section count (1 to 4) of one channel, or of two channels interleaved.
    void steadyOneOf(int n, const double* in, double* out, ChannelState& st, int frames);
    void steadyTwoOf(int n, const double* in0, const double* in1, double* out0, double* out1,
                     ChannelState& st0, ChannelState& st1, int frames);
    // The fast steady path over frames first .. frames - 1 of every channel.
    void steadyFrom(double** in, double** out, int channels, int first, int frames);

    std::vector<ChannelState> state_;
    bwRamp ramps_[5];
    double b0_, b1_, b2_, a1_, a2_;
};

// Peaking equaliser, bandwidth form; each of N sections carries gain / N dB.
class bwPeakingEq : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwPeakingEq; }
    const char* typeName() const override { return "Peaking EQ"; }
    bwFilterFlags flags() const override { return 0xD; }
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
    bwFilterFlags flags() const override { return 0x20000C; }
};

// Two-pole high pass; the gain sets the section's Q (0.686 at 0 dB). Also the clipper's DC
// blocker.
class bwHighPassFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwHighPassFilter; }
    const char* typeName() const override { return "2P Highpass"; }
    bwFilterFlags flags() const override { return 0x10000C; }
};

// Band pass with a 0 dB peak, bandwidth form.
class bwBandPassFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwBandPassFilter; }
    const char* typeName() const override { return "Bandpass"; }
    bwFilterFlags flags() const override { return 0x9; }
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
    bwFilterFlags flags() const override { return 0x2; }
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
    bwFilterFlags flags() const override { return 0x1000E; }
};

// High shelf; each of N sections carries gain / N dB.
class bwHighShelfFilter : public bwBiquadFilter
{
public:
    void updateCoefficients() override;
    bwFilter* newInstance() const override { return new bwHighShelfFilter; }
    const char* typeName() const override { return "High Shelf"; }
    bwFilterFlags flags() const override { return 0x2000E; }
};
