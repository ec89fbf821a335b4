// bwFilter: the abstract base of every band filter, with its parameters and virtual interface.
#pragma once

#include <cstdint>

#include "bwFilterFlags.h"
#include "bwRamp.h"

// A filter holds the band's parameters (frequency, gain, Q, bandwidth, sample rate, stack
// count) and processes blocks of double samples per channel. Every parameter change starts
// coefficient ramps (bwRamp) that glide to the new values; the display response uses the ramp
// targets. Nothing is validated: values are stored as given.
//
// Owners call, in this order: a constructor or the factory's create, setup (rate, channels),
// setStack, setParams; then the single setters, setSampleRate, processBlock once per block,
// response for the display, and delete. A filter holds no lock; its owner serialises all calls.
class bwFilter
{
public:
    // Frequency 1000 Hz, gain 6 dB, Q 0.71, bandwidth 1 octave, 44100 Hz, stack 1, no ramp.
    bwFilter();
    virtual ~bwFilter();
    bwFilter(const bwFilter&) = delete;
    bwFilter& operator=(const bwFilter&) = delete;

    // Gives the filter state for channels, runs it at rate and sets the exact coefficients of
    // its parameters at once (setChannels, setSampleRate, reset, updateCoefficients).
    virtual void setup(const double& rate, const int& channels);
    // Stores the rate and recomputes the coefficient targets; ramps glide to them.
    virtual void setSampleRate(const double& rate);
    // Filters frames samples of each of channels buffers from in into out (which may be in).
    // Channels without state pass through unchanged.
    virtual void processBlock(double** in, double** out, const int& channels, int frames);
    // Parameter setters: when the value differs from the stored one (a NaN always differs),
    // store it and recompute the coefficient targets.
    virtual void setFrequency(const double& hz);
    virtual void setGain(const double& db);
    virtual void setBandwidth(const double& octaves);
    virtual void setQ(const double& q);
    // A different count is stored, the coefficients recomputed and the filter reset: a stack
    // change never glides.
    virtual void setStack(const int& count);
    // Length in samples of the ramps started from now on; values below 1 count as 1.
    virtual void setRampLength(const int& samples);
    // A new filter of the same type with default settings and no channel state, owned by the
    // caller; null for the abstract families.
    virtual bwFilter* newInstance() const;
    // The type's fixed name, or null for the abstract families.
    virtual const char* typeName() const;
    // The type's capability word.
    virtual bwFilterFlags flags() const;
    // Builds (and clears) the per-channel state.
    virtual void setChannels(const int& channels) = 0;
    // Clears the state and ends every ramp at its target.
    virtual void reset();
    // Computes the coefficient targets from the parameters and starts the ramps.
    virtual void updateCoefficients();
    // Replaces each of count frequencies (Hz) by the magnitude of the filter there (dB),
    // computed from the ramp targets.
    virtual void response(float* freqsInDbOut, const int& count) const;
    // Advances every ramp by one sample.
    virtual void tick();
    // One sample of one channel through the filter.
    virtual double processSample(const double& x, const int& channel);
    // False once a state word has become infinite or NaN (an overflow, or such a sample fed in);
    // reset clears it. Filters without state: always true.
    virtual bool hasFiniteState() const;

    double frequency() const { return frequency_; }
    double gain() const { return gain_; }
    double q() const { return q_; }
    double bandwidth() const { return bandwidth_; }
    double sampleRate() const { return sampleRate_; }
    // The stack count as last set, whether or not the type can stack.
    int32_t requestedStack() const { return stack_; }
    // The number of cascaded sections the type runs: the requested stack for stackable types,
    // else 1. Processing uses sectionCount, this count limited to what the families run.
    int stackCount() const { return (flags() & kFilterStackable) ? stack_ : 1; }
    // True while a coefficient ramp may still be running.
    bool isRampActive() const { return rampActive_; }
    // Tells this filter from every other one built in the process, also from a deleted filter
    // whose address it took.
    uint64_t serial() const { return serial_; }
    // Grows whenever what processing uses may change without a ramp being seen: the working
    // coefficients, the section count, the channel states. Code that keeps copies of them
    // (the filter chain) compares it, with serial, to know its copies are still valid.
    uint64_t changeCount() const { return changeCount_; }

    // Sets all four parameters; when any differs from the stored one, stores all four and
    // recomputes the coefficients once, else does nothing.
    void setParams(const double& frequency, const double& gain, const double& q,
                   const double& bandwidth);

    // Section counts the families support; counts outside are clamped to this range.
    static constexpr int kMaxSections = 4;
    // stackCount limited to 1..kMaxSections: what processing, reset, response and the
    // coefficients of every family use.
    int sectionCount() const
    {
        const int n = stackCount();
        return n < 1 ? 1 : (n > kMaxSections ? kMaxSections : n);
    }

protected:
    // Marks a change of what changeCount covers.
    void noteChange() { ++changeCount_; }

    // The block path of the ramped filters. While the ramps run, glide(count) takes frames
    // 0 .. count - 1 through the filter with the ramps advanced once per frame before the frame
    // (what count ticks and the per-sample path would do, with the family's tick inline), and
    // leaves the working coefficients at the ramps' currents. The frame at which the ramps end
    // is the last one glide takes: it already uses the final coefficients, so the steady path
    // would give it the same samples. steadyFrom(first) then finishes frames first ..
    // frames - 1 on the steady path; a block without a ramp runs steadyFrom(0) alone.
    template <class Glide, class SteadyFrom>
    void processRamped(const bwRamp* ramps, int count, int frames, Glide glide,
                       SteadyFrom steadyFrom)
    {
        if (!rampActive_)
        {
            steadyFrom(0);
            return;
        }
        const int ticks = ticksToSettle(ramps, count);
        const int gliding = frames < ticks ? frames : ticks;
        if (gliding <= 0)
            return;
        glide(gliding);
        if (gliding == ticks)
            rampActive_ = false;
        steadyFrom(gliding);
    }

    // The number of ticks after which no ramp of count runs any more: the tick that clears
    // rampActive (the first tick when none runs now).
    static int ticksToSettle(const bwRamp* ramps, int count)
    {
        int ticks = 1;
        for (int i = 0; i < count; ++i)
            if (ramps[i].remaining > ticks)
                ticks = ramps[i].remaining;
        return ticks;
    }

    // The ramp step of tick: while a ramp is active, advances each of count ramps by one sample
    // and clears rampActive once none runs any more; true when it advanced them (the working
    // values are then to be taken from the ramps), false when no ramp was active.
    bool advanceRamps(bwRamp* ramps, int count)
    {
        if (!rampActive_)
            return false;
        bool running = false;
        for (int i = 0; i < count; ++i)
            running = ramps[i].advance() || running;
        if (!running)
            rampActive_ = false;
        return true;
    }

    bool rampActive_;
    double frequency_;
    double gain_;
    double q_;
    double bandwidth_;
    double sampleRate_;
    int32_t stack_;

private:
    uint64_t serial_;
    uint64_t changeCount_ = 0;
};
