#include "bwCascadeFilter.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "bwBiquadFilter.h"
#include "bwSinglePoleFilter.h"

namespace
{
// Copies samples [first, frames) of a channel that has no state, unless it runs in place.
void passThrough(const double* in, double* out, int first, int frames)
{
    if (in != out && frames > first)
        std::memmove(out + first, in + first, sizeof(double) * static_cast<size_t>(frames - first));
}

// Calls f with the section count n (1 to 4) as a constant.
template <class F> void withSections(int n, F f)
{
    switch (n)
    {
    case 1:
        f(std::integral_constant<int, 1>{});
        return;
    case 2:
        f(std::integral_constant<int, 2>{});
        return;
    case 3:
        f(std::integral_constant<int, 3>{});
        return;
    default:
        f(std::integral_constant<int, 4>{});
        return;
    }
}

// The samples and section states of one channel, as plain doubles.
template <class Section> struct OneChannel
{
    using Value = double;
    using Lanes = typename Section::template StateOf<Value>;
    const double* in;
    double* out;
    typename Section::State* st;

    Value load(int i) const { return in[i]; }
    void store(int i, Value v) const { out[i] = v; }
    Lanes state(int k) const { return st[k]; }
    void keep(int k, const Lanes& s) const { st[k] = s; }
};

// The samples and section states of two channels, one lane each.
template <class Section> struct TwoChannels
{
    using Value = bwDoublePair;
    using Lanes = typename Section::template StateOf<Value>;
    const double *in0, *in1;
    double *out0, *out1;
    typename Section::State *st0, *st1;

    Value load(int i) const { return {in0[i], in1[i]}; }
    void store(int i, Value v) const { v.store(out0[i], out1[i]); }
    Lanes state(int k) const { return Section::join(st0[k], st1[k]); }
    void keep(int k, const Lanes& s) const { Section::split(s, st0[k], st1[k]); }
};

// The coefficients of every frame of the steady path: the working ones.
template <class Section> struct FixedCoefficients
{
    typename Section::Coefficients c;
};

// The coefficients of the frames of a stretch of a glide in which no ramp ends: the family's
// tick inline, every ramp value adding its step per frame (in ramp order).
template <class Section> struct GlidingCoefficients
{
    double current[Section::kRamps];
    double step[Section::kRamps];
};

// One frame i of one channel or two through N sections.
template <int N, class Section, class Channels>
inline void runFrame(const typename Section::Coefficients& c, const Channels& ch, int i,
                     typename Channels::Lanes* s)
{
    typename Channels::Value v = ch.load(i);
    // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k)
        v = Section::step(c, v, s[k]);
    ch.store(i, v);
}

// N sections of one channel or two, all of a sample in one pass. The states, coefficients and
// ramp values are worked on in locals so the compiler can keep them in registers.
template <int N, class Section, class Channels>
void runSections(const Channels& ch, FixedCoefficients<Section>& source, int frames)
{
    typename Channels::Lanes s[N];
    for (int k = 0; k < N; ++k)
        s[k] = ch.state(k);
    const typename Section::Coefficients c = source.c;
    for (int i = 0; i < frames; ++i)
        runFrame<N, Section>(c, ch, i, s);
    for (int k = 0; k < N; ++k)
        ch.keep(k, s[k]);
}

// The same with the coefficients moving one ramp step per frame; source is left at the ramp
// values of the last frame.
template <int N, class Section, class Channels>
void runSections(const Channels& ch, GlidingCoefficients<Section>& source, int frames)
{
    constexpr int R = Section::kRamps;
    typename Channels::Lanes s[N];
    for (int k = 0; k < N; ++k)
        s[k] = ch.state(k);
    double current[R], step[R];
    for (int r = 0; r < R; ++r)
    {
        current[r] = source.current[r];
        step[r] = source.step[r];
    }
    for (int i = 0; i < frames; ++i)
    {
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
            current[r] += step[r];
        runFrame<N, Section>(Section::gather(current), ch, i, s);
    }
    for (int k = 0; k < N; ++k)
        ch.keep(k, s[k]);
    for (int r = 0; r < R; ++r)
        source.current[r] = current[r];
}

// n sections (1 to 4) of one channel or two.
template <class Section, class Channels, class Source>
void runSectionsOf(int n, const Channels& ch, Source& source, int frames)
{
    withSections(n, [&](auto sections)
                 { runSections<decltype(sections)::value, Section>(ch, source, frames); });
}

// What frames frames do to a source when no channel runs them.
template <class Section> void skipFrames(FixedCoefficients<Section>&, int) {}
template <class Section> void skipFrames(GlidingCoefficients<Section>& source, int frames)
{
    for (int i = 0; i < frames; ++i)
        for (int r = 0; r < Section::kRamps; ++r)
            source.current[r] += source.step[r];
}
} // namespace

template <class Section> bwCascadeFilter<Section>::bwCascadeFilter() : working_{} {}

template <class Section> bwCascadeFilter<Section>::~bwCascadeFilter() = default;

template <class Section>
typename bwCascadeFilter<Section>::Coefficients
bwCascadeFilter<Section>::gather(double bwRamp::*value) const
{
    double values[Section::kRamps];
    for (int i = 0; i < Section::kRamps; ++i)
        values[i] = ramps_[i].*value;
    return Section::gather(values);
}

template <class Section> void bwCascadeFilter<Section>::setRampLength(const int& n)
{
    for (bwRamp& r : ramps_)
        r.setLength(n);
}

template <class Section> void bwCascadeFilter<Section>::setChannels(const int& n)
{
    std::vector<ChannelState>(n > 0 ? static_cast<size_t>(n) : 0, ChannelState{}).swap(state_);
    reset();
}

template <class Section> void bwCascadeFilter<Section>::reset()
{
    for (ChannelState& st : state_)
        st = ChannelState{};
    for (bwRamp& r : ramps_)
        r.snap();
    working_ = gather(&bwRamp::target);
    noteChange();
}

template <class Section> bool bwCascadeFilter<Section>::hasFiniteState() const
{
    static_assert(sizeof(ChannelState) % sizeof(double) == 0, "state words are doubles");
    for (const ChannelState& st : state_)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&st);
        for (std::size_t at = 0; at < sizeof st; at += sizeof(double))
        {
            double word;
            std::memcpy(&word, bytes + at, sizeof word);
            if (!std::isfinite(word))
                return false;
        }
    }
    return true;
}

template <class Section> void bwCascadeFilter<Section>::tick()
{
    if (advanceRamps(ramps_, Section::kRamps))
    {
        working_ = gather(&bwRamp::current);
        noteChange();
    }
}

template <class Section>
double bwCascadeFilter<Section>::processSample(const double& x, const int& channel)
{
    if (channel < 0 || channel >= channelCount())
        return x;
    State* st = state_[static_cast<size_t>(channel)].section;
    const int n = sectionCount();
    double v = x;
    for (int k = 0; k < n; ++k)
        v = Section::step(working_, v, st[k]);
    return v;
}

template <class Section>
void bwCascadeFilter<Section>::processBlock(double** in, double** out, const int& channels,
                                            int frames)
{
    processRamped(
        ramps_, Section::kRamps, frames, [&](int count) { glide(in, out, channels, count); },
        [&](int first) { steadyFrom(in, out, channels, first, frames); });
}

template <class Section>
void bwCascadeFilter<Section>::processBlockPerSample(double** in, double** out, const int& channels,
                                                     int frames)
{
    bwFilter::processBlock(in, out, channels, frames);
}

template <class Section>
void bwCascadeFilter<Section>::processBlockPlain(double** in, double** out, const int& channels,
                                                 int frames)
{
    const int withState = channels < channelCount() ? channels : channelCount();
    const int n = sectionCount();
    const Coefficients coefficients = working_;
    for (int c = 0; c < withState; ++c)
    {
        State* st = state_[static_cast<size_t>(c)].section;
        const double* src = in[c];
        double* dst = out[c];
        for (int k = 0; k < n; ++k)
        {
            State s = st[k];
            for (int i = 0; i < frames; ++i)
                dst[i] = Section::step(coefficients, src[i], s);
            st[k] = s;
            src = dst;
        }
    }
    for (int c = withState; c < channels; ++c)
        passThrough(in[c], out[c], 0, frames);
}

template <class Section>
void bwCascadeFilter<Section>::processBlockSteady(double** in, double** out, const int& channels,
                                                  int frames)
{
    steadyFrom(in, out, channels, 0, frames);
}

template <class Section>
template <class Source>
void bwCascadeFilter<Section>::runFrames(double** in, double** out, int channels, int first,
                                         int frames, Source& source)
{
    if (frames <= first)
        return;
    const int withState = channels < channelCount() ? channels : channelCount();
    const int count = frames - first;
    const int n = sectionCount();
    // Every channel takes the same coefficients: each channel group starts from the source as
    // given, and the source ends as the groups leave it.
    const Source start = source;
    if (withState < 1)
        skipFrames(source, count);
    int c = 0;
    for (; c + 1 < withState; c += 2)
    {
        State* st0 = state_[static_cast<size_t>(c)].section;
        State* st1 = state_[static_cast<size_t>(c + 1)].section;
        const double* in0 = in[c] + first;
        const double* in1 = in[c + 1] + first;
        double* out0 = out[c] + first;
        double* out1 = out[c + 1] + first;
        source = start;
        // Two channels side by side equal channel after channel only when neither channel's
        // output is the other channel's input or output.
        if (out0 == in1 || out1 == in0 || out0 == out1)
        {
            runSectionsOf<Section>(n, OneChannel<Section>{in0, out0, st0}, source, count);
            source = start;
            runSectionsOf<Section>(n, OneChannel<Section>{in1, out1, st1}, source, count);
        }
        else
            runSectionsOf<Section>(n, TwoChannels<Section>{in0, in1, out0, out1, st0, st1}, source,
                                   count);
    }
    for (; c < withState; ++c)
    {
        source = start;
        runSectionsOf<Section>(n,
                               OneChannel<Section>{in[c] + first, out[c] + first,
                                                   state_[static_cast<size_t>(c)].section},
                               source, count);
    }
    for (c = withState; c < channels; ++c)
        passThrough(in[c], out[c], first, frames);
}

template <class Section>
void bwCascadeFilter<Section>::steadyFrom(double** in, double** out, int channels, int first,
                                          int frames)
{
    FixedCoefficients<Section> fixed{working_};
    runFrames(in, out, channels, first, frames, fixed);
}

template <class Section>
void bwCascadeFilter<Section>::glide(double** in, double** out, int channels, int frames)
{
    int i = 0;
    while (i < frames)
    {
        GlidingCoefficients<Section> gliding;
        const int run = bwRamp::stretch(ramps_, Section::kRamps, frames - i, gliding.step);
        if (run > 0)
        {
            for (int k = 0; k < Section::kRamps; ++k)
                gliding.current[k] = ramps_[k].current;
            runFrames(in, out, channels, i, i + run, gliding);
            bwRamp::passed(ramps_, Section::kRamps, run, gliding.current);
            i += run;
        }
        if (i < frames)
        {
            // A frame at which a ramp ends: the tick in full, then the frame.
            for (bwRamp& r : ramps_)
                r.advance();
            FixedCoefficients<Section> fixed{gather(&bwRamp::current)};
            runFrames(in, out, channels, i, i + 1, fixed);
            ++i;
        }
    }
    working_ = gather(&bwRamp::current);
    noteChange();
}

template class bwCascadeFilter<bwBiquadSection>;
template class bwCascadeFilter<bwSinglePoleSection>;
