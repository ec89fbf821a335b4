#include "bwSinglePoleFilter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kFlush = 1e-18;

void passThrough(const double* in, double* out, int first, int frames)
{
    if (in != out && frames > first)
        std::memmove(out + first, in + first, sizeof(double) * static_cast<size_t>(frames - first));
}
} // namespace

bwSinglePoleFilter::bwSinglePoleFilter() : b0_(0.0), b1_(0.0), a1_(0.0)
{
    reset();
}

bwSinglePoleFilter::~bwSinglePoleFilter() = default;

void bwSinglePoleFilter::setRampLength(const int& n)
{
    for (bwRamp& r : ramps_)
        r.setLength(n);
}

void bwSinglePoleFilter::setChannels(const int& n)
{
    std::vector<ChannelState>(n > 0 ? static_cast<size_t>(n) : 0, ChannelState{}).swap(state_);
    reset();
}

void bwSinglePoleFilter::reset()
{
    for (ChannelState& st : state_)
        st = ChannelState{};
    for (bwRamp& r : ramps_)
        r.snap();
    a1_ = ramps_[kA1].target;
    b0_ = ramps_[kB0].target;
    b1_ = ramps_[kB1].target;
}

void bwSinglePoleFilter::tick()
{
    if (!rampActive_)
        return;
    bool running = false;
    for (bwRamp& r : ramps_)
        running = r.advance() || running;
    if (!running)
        rampActive_ = false;
    a1_ = ramps_[kA1].current;
    b0_ = ramps_[kB0].current;
    b1_ = ramps_[kB1].current;
}

bwSinglePoleCoefficients bwSinglePoleFilter::targets() const
{
    return {ramps_[kB0].target, ramps_[kB1].target, ramps_[kA1].target};
}

void bwSinglePoleFilter::startRamps(const double& b0, const double& b1, const double& a1)
{
    ramps_[kB0].start(b0);
    ramps_[kB1].start(b1);
    ramps_[kA1].start(a1);
    rampActive_ = true;
}

double bwSinglePoleFilter::processSample(const double& x, const int& channel)
{
    if (channel < 0 || channel >= channelCount())
        return x;
    ChannelState& st = state_[static_cast<size_t>(channel)];
    const int n = sectionCount();
    double v = x;
    for (int k = 0; k < n; ++k)
    {
        const double y = ((b0_ * v + st.z[k]) + kFlush) - kFlush;
        st.z[k] = b1_ * v - a1_ * y;
        v = y;
    }
    return v;
}

void bwSinglePoleFilter::processBlock(double** in, double** out, const int& channels, int frames)
{
    if (!rampActive_)
    {
        steadyFrom(in, out, channels, 0, frames);
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        tick();
        if (!rampActive_)
        {
            // The ramps ended at this frame; the steady path finishes the block identically.
            steadyFrom(in, out, channels, i, frames);
            return;
        }
        for (int c = 0; c < channels; ++c)
            out[c][i] = processSample(in[c][i], c);
    }
}

void bwSinglePoleFilter::processBlockPerSample(double** in, double** out, const int& channels,
                                               int frames)
{
    bwFilter::processBlock(in, out, channels, frames);
}

void bwSinglePoleFilter::processBlockPlain(double** in, double** out, const int& channels,
                                           int frames)
{
    const int withState = channels < channelCount() ? channels : channelCount();
    const int n = sectionCount();
    const double b0 = b0_, b1 = b1_, a1 = a1_;
    for (int c = 0; c < withState; ++c)
    {
        ChannelState& st = state_[static_cast<size_t>(c)];
        const double* src = in[c];
        double* dst = out[c];
        for (int k = 0; k < n; ++k)
        {
            double z = st.z[k];
            for (int i = 0; i < frames; ++i)
            {
                const double x = src[i];
                const double y = ((b0 * x + z) + kFlush) - kFlush;
                z = b1 * x - a1 * y;
                dst[i] = y;
            }
            st.z[k] = z;
            src = dst;
        }
    }
    for (int c = withState; c < channels; ++c)
        passThrough(in[c], out[c], 0, frames);
}

void bwSinglePoleFilter::processBlockSteady(double** in, double** out, const int& channels,
                                            int frames)
{
    steadyFrom(in, out, channels, 0, frames);
}

template <int N>
void bwSinglePoleFilter::steadyOne(const double* in, double* out, ChannelState& st, int frames)
{
    const double b0 = b0_, b1 = b1_, a1 = a1_;
    double z[N];
    for (int k = 0; k < N; ++k)
        z[k] = st.z[k];
    for (int i = 0; i < frames; ++i)
    {
        double v = in[i];
        // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            const double y = ((b0 * v + z[k]) + kFlush) - kFlush;
            z[k] = b1 * v - a1 * y;
            v = y;
        }
        out[i] = v;
    }
    for (int k = 0; k < N; ++k)
        st.z[k] = z[k];
}

template <int N>
void bwSinglePoleFilter::steadyTwo(const double* in0, const double* in1, double* out0, double* out1,
                                   ChannelState& st0, ChannelState& st1, int frames)
{
    const double b0 = b0_, b1 = b1_, a1 = a1_;
    double p[N], q[N];
    for (int k = 0; k < N; ++k)
    {
        p[k] = st0.z[k];
        q[k] = st1.z[k];
    }
    for (int i = 0; i < frames; ++i)
    {
        double u = in0[i];
        double v = in1[i];
        // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            const double yu = ((b0 * u + p[k]) + kFlush) - kFlush;
            const double yv = ((b0 * v + q[k]) + kFlush) - kFlush;
            p[k] = b1 * u - a1 * yu;
            q[k] = b1 * v - a1 * yv;
            u = yu;
            v = yv;
        }
        out0[i] = u;
        out1[i] = v;
    }
    for (int k = 0; k < N; ++k)
    {
        st0.z[k] = p[k];
        st1.z[k] = q[k];
    }
}

void bwSinglePoleFilter::steadyOneOf(int n, const double* in, double* out, ChannelState& st,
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

void bwSinglePoleFilter::steadyTwoOf(int n, const double* in0, const double* in1, double* out0,
                                     double* out1, ChannelState& st0, ChannelState& st1, int frames)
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
        steadyTwo<4>(in0, in1, out0, out1, st0, st1, frames);
        return;
    }
}

void bwSinglePoleFilter::steadyFrom(double** in, double** out, int channels, int first, int frames)
{
    if (frames <= first)
        return;
    const int withState = channels < channelCount() ? channels : channelCount();
    const int count = frames - first;
    const int n = sectionCount();
    int c = 0;
    for (; c + 1 < withState; c += 2)
        steadyTwoOf(n, in[c] + first, in[c + 1] + first, out[c] + first, out[c + 1] + first,
                    state_[static_cast<size_t>(c)], state_[static_cast<size_t>(c + 1)], count);
    for (; c < withState; ++c)
        steadyOneOf(n, in[c] + first, out[c] + first, state_[static_cast<size_t>(c)], count);
    for (c = withState; c < channels; ++c)
        passThrough(in[c], out[c], first, frames);
}

void bwSinglePoleFilter::response(float* freqsInDbOut, const int& count) const
{
    const bwSinglePoleCoefficients t = targets();
    const float b0 = static_cast<float>(t.b0);
    const float b1 = static_cast<float>(t.b1);
    const float a1 = static_cast<float>(t.a1);
    const float sumB = b0 + b1;
    const float num0 = sumB * sumB;
    const float numK = -4.0f * b0 * b1;
    const float sumA = a1 + 1.0f;
    const float den0 = sumA * sumA;
    const float denK = -4.0f * a1;
    const float k = static_cast<float>(kPi / sampleRate_);
    const float m = static_cast<float>(sectionCount() * 10);
    for (int i = 0; i < count; ++i)
    {
        const float s = std::sin(k * freqsInDbOut[i]);
        const float s2 = s * s;
        const float num = numK * s2 + num0;
        const float den = s2 * denK + den0;
        const float db = static_cast<float>(std::log10(static_cast<double>(num)) -
                                            std::log10(static_cast<double>(den)));
        freqsInDbOut[i] = db * m;
    }
}

void bw6dbLowpassFilter::updateCoefficients()
{
    const double p = std::exp(frequency_ * -6.283185307179586 / sampleRate_);
    startRamps(1.0 - p, 0.0, -p);
}

void bw6dbHighpassFilter::updateCoefficients()
{
    const double p = std::exp(frequency_ * -6.283185307179586 / sampleRate_);
    const double b0 = (p + 1.0) * 0.5;
    startRamps(b0, -b0, -p);
}
