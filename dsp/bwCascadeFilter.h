// bwCascadeFilter: what the two-pole and the one-pole filter families share.
#pragma once

#include <vector>

#include "bwFilter.h"

// Adding and then removing this constant sends denormal section outputs to zero.
constexpr double kCascadeFlush = 1e-18;

// One to four identical sections in series per channel, with ramped coefficients: the channel
// state, the ramps, the per-sample path and the steady block paths. A family describes its
// section by a Section type with
//   Coefficients           the working coefficient set;
//   State                  the state words of one section (zero when value-initialised);
//   kRamps                 the number of coefficient ramps;
//   kInterleavedSections   4 when four sections of two interleaved channels keep all their
//                          states in registers, else 2: four sections then run as two passes;
//   gather(ramps, value)   the coefficient set from one member (current or target) of every ramp;
//   step(c, x, state)      one sample x through one section, returning its output.
// The families instantiate it for their sections in bwCascadeFilter.cpp.
template <class Section> class bwCascadeFilter : public bwFilter
{
public:
    using Coefficients = typename Section::Coefficients;
    using State = typename Section::State;

    ~bwCascadeFilter() override;

    // While a ramp runs: per frame tick, then processSample per channel, until the ramps end;
    // the rest of the block, and every block without a ramp, runs the steady path.
    void processBlock(double** in, double** out, const int& channels, int frames) override;
    void setRampLength(const int& n) override;
    // Discards all state and builds zeroed state for n channels (none for n < 1), then reset.
    void setChannels(const int& n) override;
    // Zeroes every section's state and snaps every ramp onto its target.
    void reset() override;
    void tick() override;
    double processSample(const double& x, const int& channel) override;
    // Every state word of every section and channel is finite.
    bool hasFiniteState() const override;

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
    Coefficients targets() const { return Section::gather(ramps_, &bwRamp::target); }
    // The coefficients the processing uses now.
    Coefficients working() const { return working_; }
    // Ramp i, in the family's ramp order.
    const bwRamp& ramp(int i) const { return ramps_[i]; }
    // The states of a channel's sections, section 0 first (kMaxSections of them), for code that
    // runs the steady path of several filters at once; valid until the next setChannels.
    State* sectionStates(int channel) { return state_[static_cast<std::size_t>(channel)].section; }

protected:
    struct ChannelState
    {
        State section[kMaxSections];
    };

    bwCascadeFilter();

    std::vector<ChannelState> state_;
    bwRamp ramps_[Section::kRamps];
    Coefficients working_;

private:
    // N sections of one channel, all of a sample in one pass.
    template <int N> void steadyOne(const double* in, double* out, State* st, int frames);
    // N sections of two channels, interleaved.
    template <int N>
    void steadyTwo(const double* in0, const double* in1, double* out0, double* out1, State* st0,
                   State* st1, int frames);
    // Any section count (1 to 4) of one channel, or of two channels interleaved.
    void steadyOneOf(int n, const double* in, double* out, State* st, int frames);
    void steadyTwoOf(int n, const double* in0, const double* in1, double* out0, double* out1,
                     State* st0, State* st1, int frames);
    // The fast steady path over frames first .. frames - 1 of every channel.
    void steadyFrom(double** in, double** out, int channels, int first, int frames);
};
