#include "bwBiquadFilter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// The flush constant: adding and removing it sends denormal outputs to zero.
constexpr double kFlush = 1e-18;

// Copies samples [first, frames) of a channel that has no state, unless it runs in place.
void passThrough(const double* in, double* out, int first, int frames)
{
    if (in != out && frames > first)
        std::memmove(out + first, in + first, sizeof(double) * static_cast<size_t>(frames - first));
}
} // namespace

bwBiquadFilter::bwBiquadFilter() : b0_(0.0), b1_(0.0), b2_(0.0), a1_(0.0), a2_(0.0) {}

bwBiquadFilter::~bwBiquadFilter() = default;

void bwBiquadFilter::setRampLength(const int& n)
{
    for (bwRamp& r : ramps_)
        r.setLength(n);
}

void bwBiquadFilter::setChannels(const int& n)
{
    std::vector<ChannelState>(n > 0 ? static_cast<size_t>(n) : 0, ChannelState{}).swap(state_);
    reset();
}

void bwBiquadFilter::reset()
{
    for (ChannelState& st : state_)
        st = ChannelState{};
    for (bwRamp& r : ramps_)
        r.snap();
    b0_ = ramps_[0].target;
    b1_ = ramps_[1].target;
    b2_ = ramps_[2].target;
    a1_ = ramps_[3].target;
    a2_ = ramps_[4].target;
}

void bwBiquadFilter::tick()
{
    if (!rampActive_)
        return;
    bool running = false;
    for (bwRamp& r : ramps_)
        running = r.advance() || running;
    if (!running)
        rampActive_ = false;
    b0_ = ramps_[0].current;
    b1_ = ramps_[1].current;
    b2_ = ramps_[2].current;
    a1_ = ramps_[3].current;
    a2_ = ramps_[4].current;
}

bwBiquadCoefficients bwBiquadFilter::targets() const
{
    return {ramps_[0].target, ramps_[1].target, ramps_[2].target, ramps_[3].target,
            ramps_[4].target};
}

void bwBiquadFilter::startRamps(const double& b0, const double& b1, const double& b2,
                                const double& a1, const double& a2)
{
    ramps_[0].start(b0);
    ramps_[1].start(b1);
    ramps_[2].start(b2);
    ramps_[3].start(a1);
    ramps_[4].start(a2);
    rampActive_ = true;
}

double bwBiquadFilter::designFrequency() const
{
    // Above half the rate the designs give unstable or non-finite coefficients; 0.49 lies above
    // every frequency the band parameters allow (0.48 of the host rate), so those stay exact.
    const double limit = 0.49 * sampleRate_;
    return frequency_ > limit ? limit : frequency_;
}

double bwBiquadFilter::processSample(const double& x, const int& channel)
{
    if (channel < 0 || channel >= channelCount())
        return x;
    ChannelState& st = state_[static_cast<size_t>(channel)];
    const int n = sectionCount();
    double v = x;
    for (int k = 0; k < n; ++k)
    {
        const double y = ((b0_ * v + st.s1[k]) + kFlush) - kFlush;
        st.s1[k] = (b1_ * v - a1_ * y) + st.s2[k];
        st.s2[k] = b2_ * v - a2_ * y;
        v = y;
    }
    return v;
}

void bwBiquadFilter::processBlock(double** in, double** out, const int& channels, int frames)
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
            // The ramps ended at this frame: the working coefficients are fixed from here on,
            // and the steady path gives the same samples as the per-sample path would.
            steadyFrom(in, out, channels, i, frames);
            return;
        }
        for (int c = 0; c < channels; ++c)
            out[c][i] = processSample(in[c][i], c);
    }
}

void bwBiquadFilter::processBlockPerSample(double** in, double** out, const int& channels,
                                           int frames)
{
    bwFilter::processBlock(in, out, channels, frames);
}

void bwBiquadFilter::processBlockPlain(double** in, double** out, const int& channels, int frames)
{
    const int withState = channels < channelCount() ? channels : channelCount();
    const int n = sectionCount();
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    for (int c = 0; c < withState; ++c)
    {
        ChannelState& st = state_[static_cast<size_t>(c)];
        const double* src = in[c];
        double* dst = out[c];
        for (int k = 0; k < n; ++k)
        {
            double s1 = st.s1[k];
            double s2 = st.s2[k];
            for (int i = 0; i < frames; ++i)
            {
                const double x = src[i];
                const double y = ((b0 * x + s1) + kFlush) - kFlush;
                s1 = (b1 * x - a1 * y) + s2;
                s2 = b2 * x - a2 * y;
                dst[i] = y;
            }
            st.s1[k] = s1;
            st.s2[k] = s2;
            src = dst;
        }
    }
    for (int c = withState; c < channels; ++c)
        passThrough(in[c], out[c], 0, frames);
}

void bwBiquadFilter::processBlockSteady(double** in, double** out, const int& channels, int frames)
{
    steadyFrom(in, out, channels, 0, frames);
}

template <int N>
void bwBiquadFilter::steadyOne(const double* in, double* out, ChannelState& st, int frames)
{
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    double s1[N], s2[N];
    for (int k = 0; k < N; ++k)
    {
        s1[k] = st.s1[k];
        s2[k] = st.s2[k];
    }
    for (int i = 0; i < frames; ++i)
    {
        double v = in[i];
        // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            const double y = ((b0 * v + s1[k]) + kFlush) - kFlush;
            s1[k] = (b1 * v - a1 * y) + s2[k];
            s2[k] = b2 * v - a2 * y;
            v = y;
        }
        out[i] = v;
    }
    for (int k = 0; k < N; ++k)
    {
        st.s1[k] = s1[k];
        st.s2[k] = s2[k];
    }
}

template <int N>
void bwBiquadFilter::steadyTwo(const double* in0, const double* in1, double* out0, double* out1,
                               ChannelState& st0, ChannelState& st1, int frames, int first)
{
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    double p1[N], p2[N], q1[N], q2[N];
    for (int k = 0; k < N; ++k)
    {
        p1[k] = st0.s1[first + k];
        p2[k] = st0.s2[first + k];
        q1[k] = st1.s1[first + k];
        q2[k] = st1.s2[first + k];
    }
    for (int i = 0; i < frames; ++i)
    {
        double u = in0[i];
        double v = in1[i];
        // Unrolled so the section states stay in registers.
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            const double yu = ((b0 * u + p1[k]) + kFlush) - kFlush;
            const double yv = ((b0 * v + q1[k]) + kFlush) - kFlush;
            p1[k] = (b1 * u - a1 * yu) + p2[k];
            q1[k] = (b1 * v - a1 * yv) + q2[k];
            p2[k] = b2 * u - a2 * yu;
            q2[k] = b2 * v - a2 * yv;
            u = yu;
            v = yv;
        }
        out0[i] = u;
        out1[i] = v;
    }
    for (int k = 0; k < N; ++k)
    {
        st0.s1[first + k] = p1[k];
        st0.s2[first + k] = p2[k];
        st1.s1[first + k] = q1[k];
        st1.s2[first + k] = q2[k];
    }
}

void bwBiquadFilter::steadyOneOf(int n, const double* in, double* out, ChannelState& st, int frames)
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

void bwBiquadFilter::steadyTwoOf(int n, const double* in0, const double* in1, double* out0,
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
        // Four sections of two channels at once need more registers than there are; two
        // passes of two sections each keep every state in a register.
        steadyTwo<2>(in0, in1, out0, out1, st0, st1, frames, 0);
        steadyTwo<2>(out0, out1, out0, out1, st0, st1, frames, 2);
        return;
    }
}

void bwBiquadFilter::steadyFrom(double** in, double** out, int channels, int first, int frames)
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

void bwBiquadFilter::response(float* freqsInDbOut, const int& count) const
{
    if (count < 1)
        return;
    const bwBiquadCoefficients t = targets();
    const double sumB = (t.b0 + t.b1) + t.b2;
    const double p0 = sumB * sumB;
    const double p1 = -4.0 * (t.b1 * t.b2 + t.b0 * t.b1) - 16.0 * t.b0 * t.b2;
    const double p2 = 16.0 * t.b0 * t.b2;
    const double sumA = (1.0 + t.a1) + t.a2;
    const double r0 = sumA * sumA;
    const double r1 = -4.0 * (t.a1 + t.a1 * t.a2) - 16.0 * t.a2;
    const double r2 = 16.0 * t.a2;
    const float m = static_cast<float>(sectionCount() * 10);
    const double k = kPi / sampleRate_;
    for (int i = 0; i < count; ++i)
    {
        const double sine = std::sin(static_cast<double>(freqsInDbOut[i]) * k);
        const double phi = sine * sine;
        const double num = (p0 + phi * p1) + (phi * phi) * p2;
        const double den = (r0 + phi * r1) + (phi * phi) * r2;
        if (den == 0.0)
        {
            freqsInDbOut[i] = -1000.0f;
            continue;
        }
        const float r = static_cast<float>(num / den);
        freqsInDbOut[i] = r < 0.0f ? -1000.0f : std::log10(r) * m;
    }
}

// ---- the seven types -----------------------------------------------------------------------

void bwPeakingEq::updateCoefficients()
{
    const double n = sectionCount();
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double a = std::sqrt(std::pow(10.0, gain_ / n / 20.0));
    const double alpha = std::sinh(bandwidth_ * 0.34657359027997264 * w0 / s) * s;
    const double d = 1.0 / (1.0 + alpha / a);
    startRamps((1.0 + alpha * a) * d, -2.0 * c * d, (1.0 - alpha * a) * d, -2.0 * c * d,
               (1.0 - alpha / a) * d);
}

void bwPeakingEq::response(float* freqsInDbOut, const int& count) const
{
    const float centre = static_cast<float>(frequency_);
    float nearest = 1e10f;
    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        const float distance = std::fabs(freqsInDbOut[i] - centre);
        if (distance < nearest)
        {
            nearest = distance;
            index = i;
        }
    }
    bwBiquadFilter::response(freqsInDbOut, count);
    if (index > 0 && index < count - 1)
        freqsInDbOut[index] = static_cast<float>(gain_);
}

void bwLowPassFilter::updateCoefficients()
{
    const double n = sectionCount();
    const double k = 1.0 / std::tan(designFrequency() * kPi / sampleRate_);
    const double d =
        std::pow(10.0, -0.05 * (kPi * std::sqrt(std::fabs(gain_) / 40.0) + gain_ / n)) *
        1.4142135623730951 * k;
    const double norm = 1.0 / (d + 1.0 + k * k);
    startRamps(norm, 2.0 * norm, norm, 2.0 * norm * (1.0 - k * k), norm * (1.0 - d + k * k));
}

void bwHighPassFilter::updateCoefficients()
{
    const double n = sectionCount();
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double qh =
        1.4142135623730951 *
        std::pow(10.0, 0.05 * (kPi * std::sqrt(std::fabs(gain_) / 40.0) + gain_ / n - kPi - kPi));
    const double alpha = s / (2.0 * qh);
    const double d = 1.0 / (1.0 + alpha);
    const double b0 = (1.0 + c) / 2.0 * d;
    startRamps(b0, -(1.0 + c) * d, b0, -2.0 * c * d, (1.0 - alpha) * d);
}

void bwBandPassFilter::updateCoefficients()
{
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = std::sinh(bandwidth_ * 0.34657359027997264 * w0 / s) * s;
    const double d = 1.0 / (1.0 + alpha);
    startRamps(alpha * d, 0.0, -alpha * d, -2.0 * c * d, (1.0 - alpha) * d);
}

bwNotchFilter::bwNotchFilter()
{
    setBandwidth(static_cast<double>(0.01f));
    setQ(8.0);
}

void bwNotchFilter::updateCoefficients()
{
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (8.0 * q_);
    const double d = 1.0 / (1.0 + alpha);
    startRamps(d, -2.0 * c * d, d, -2.0 * c * d, (1.0 - alpha) * d);
}

void bwNotchFilter::response(float* freqsInDbOut, const int& count) const
{
    bwBiquadFilter::response(freqsInDbOut, count);
    float deepest = 1e6f;
    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        if (freqsInDbOut[i] < deepest)
        {
            deepest = freqsInDbOut[i];
            index = i;
        }
    }
    if (index > 0 && index < count - 1)
        freqsInDbOut[index] = -1e6f;
}

void bwLowShelfFilter::updateCoefficients()
{
    const double n = sectionCount();
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double a = std::sqrt(std::pow(10.0, gain_ / n / 20.0));
    const double alpha = s / (q_ + q_);
    const double t = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1.0) + (a - 1.0) * c + t;
    startRamps(a * ((a + 1.0) - (a - 1.0) * c + t) / a0, 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0,
               a * ((a + 1.0) - (a - 1.0) * c - t) / a0, -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0,
               ((a + 1.0) + (a - 1.0) * c - t) / a0);
}

void bwHighShelfFilter::updateCoefficients()
{
    const double n = sectionCount();
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double a = std::sqrt(std::pow(10.0, gain_ / n / 20.0));
    const double alpha = s / (q_ + q_);
    const double t = 2.0 * std::sqrt(a) * alpha;
    const double a0 = (a + 1.0) - (a - 1.0) * c + t;
    startRamps(a * ((a + 1.0) + (a - 1.0) * c + t) / a0,
               -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0,
               a * ((a + 1.0) + (a - 1.0) * c - t) / a0, 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0,
               ((a + 1.0) - (a - 1.0) * c - t) / a0);
}
