// bwCascadeFilter: what the two-pole and the one-pole filter families share.
#pragma once

#include <vector>

#include "bwDoublePair.h"
#include "bwFilter.h"

// Adding and then removing this constant sends denormal section outputs to zero.
constexpr double kCascadeFlush = 1e-18;

// One to four identical sections in series per channel, with ramped coefficients: the channel
// state, the ramps, the per-sample path and the block paths. A family describes its section by
// a Section type with
//   Coefficients           the working coefficient set;
//   StateOf<V>             the state words of one section, V double for one channel and
//                          bwDoublePair for two; State is StateOf<double> (zero when
//                          value-initialised);
//   kRamps                 the number of coefficient ramps;
//   gather(values)         the coefficient set from one value per ramp, in ramp order;
//   step(c, x, state)      one sample x (a double, or a pair) through one section, returning its
//                          output;
//   join(a, b), split(s, a, b)  two channels' states as one pair state, and back.
// The families instantiate it for their sections in bwCascadeFilter.cpp.
template <class Section> class bwCascadeFilter : public bwFilter
{
public:
    using Coefficients = typename Section::Coefficients;
    using State = typename Section::State;

    ~bwCascadeFilter() override;

    // The frames of the block during which the ramps run go through the sections with the
    // coefficients moving one ramp step per frame (the tick inline, no virtual call); from the
    // frame at which the ramps end, and for every block without a ramp, the steady path. The
    // same samples as the per-sample path.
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
    Coefficients targets() const { return gather(&bwRamp::target); }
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
    // The coefficient set from one member (current or target) of every ramp.
    Coefficients gather(double bwRamp::*value) const;
    // Frames first .. frames - 1 of every channel through the sections, two channels at a
    // time, with the coefficients of each frame from source (fixed, or gliding one ramp step
    // per frame); source is left as it stands after the last frame.
    template <class Source>
    void runFrames(double** in, double** out, int channels, int first, int frames, Source& source);
    // The fast steady path over frames first .. frames - 1 of every channel.
    void steadyFrom(double** in, double** out, int channels, int first, int frames);
    // Frames 0 .. frames - 1 with the ramps advanced once per frame, as frames ticks would.
    void glide(double** in, double** out, int channels, int frames);
};
