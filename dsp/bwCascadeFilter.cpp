#include "bwCascadeFilter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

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
} // namespace

template <class Section> bwCascadeFilter<Section>::bwCascadeFilter() : working_{} {}

template <class Section> bwCascadeFilter<Section>::~bwCascadeFilter() = default;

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
    working_ = Section::gather(ramps_, &bwRamp::target);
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
        working_ = Section::gather(ramps_, &bwRamp::current);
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
    processRamped(in, out, channels, frames,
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
template <int N>
void bwCascadeFilter<Section>::steadyOne(const double* in, double* out, State* st, int frames)
{
    const Coefficients coefficients = working_;
    State s[N];
    for (int k = 0; k < N; ++k)
        s[k] = st[k];
    for (int i = 0; i < frames; ++i)
    {
        double v = in[i];
        // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
            v = Section::step(coefficients, v, s[k]);
        out[i] = v;
    }
    for (int k = 0; k < N; ++k)
        st[k] = s[k];
}

template <class Section>
template <int N>
void bwCascadeFilter<Section>::steadyTwo(const double* in0, const double* in1, double* out0,
                                         double* out1, State* st0, State* st1, int frames)
{
    const Coefficients coefficients = working_;
    State p[N], q[N];
    for (int k = 0; k < N; ++k)
    {
        p[k] = st0[k];
        q[k] = st1[k];
    }
    for (int i = 0; i < frames; ++i)
    {
        double u = in0[i];
        double v = in1[i];
        // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            u = Section::step(coefficients, u, p[k]);
            v = Section::step(coefficients, v, q[k]);
        }
        out0[i] = u;
        out1[i] = v;
    }
    for (int k = 0; k < N; ++k)
    {
        st0[k] = p[k];
        st1[k] = q[k];
    }
}

template <class Section>
void bwCascadeFilter<Section>::steadyOneOf(int n, const double* in, double* out, State* st,
                                           int frames)
{
    switch (n)
    {
    case 1:
        steadyOne<1>(in, out, st, frames);
        return;
    case 2:
        steadyOne<2>(in, out, st, frames);
        return;
    case 3:
        steadyOne<3>(in, out, st, frames);
        return;
    default:
        steadyOne<4>(in, out, st, frames);
        return;
    }
}

template <class Section>
void bwCascadeFilter<Section>::steadyTwoOf(int n, const double* in0, const double* in1,
                                           double* out0, double* out1, State* st0, State* st1,
                                           int frames)
{
    // Interleaving equals channel after channel only when neither channel's output is the
    // other channel's input or output.
    if (out0 == in1 || out1 == in0 || out0 == out1)
    {
        steadyOneOf(n, in0, out0, st0, frames);
        steadyOneOf(n, in1, out1, st1, frames);
        return;
    }
    switch (n)
    {
    case 1:
        steadyTwo<1>(in0, in1, out0, out1, st0, st1, frames);
        return;
    case 2:
        steadyTwo<2>(in0, in1, out0, out1, st0, st1, frames);
        return;
    case 3:
        steadyTwo<3>(in0, in1, out0, out1, st0, st1, frames);
        return;
    default:
        if constexpr (Section::kInterleavedSections >= 4)
        {
            steadyTwo<4>(in0, in1, out0, out1, st0, st1, frames);
        }
        else
        {
            // Two passes of two sections each keep every state in a register.
            steadyTwo<2>(in0, in1, out0, out1, st0, st1, frames);
            steadyTwo<2>(out0, out1, out0, out1, st0 + 2, st1 + 2, frames);
        }
        return;
    }
}

template <class Section>
void bwCascadeFilter<Section>::steadyFrom(double** in, double** out, int channels, int first,
                                          int frames)
{
    if (frames <= first)
        return;
    const int withState = channels < channelCount() ? channels : channelCount();
    const int count = frames - first;
    const int n = sectionCount();
    int c = 0;
    for (; c + 1 < withState; c += 2)
        steadyTwoOf(n, in[c] + first, in[c + 1] + first, out[c] + first, out[c + 1] + first,
                    state_[static_cast<size_t>(c)].section,
                    state_[static_cast<size_t>(c + 1)].section, count);
    for (; c < withState; ++c)
        steadyOneOf(n, in[c] + first, out[c] + first, state_[static_cast<size_t>(c)].section,
                    count);
    for (c = withState; c < channels; ++c)
        passThrough(in[c], out[c], first, frames);
}

template class bwCascadeFilter<bwBiquadSection>;
template class bwCascadeFilter<bwSinglePoleSection>;
