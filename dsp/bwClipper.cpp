/*
 * Optionally adds a slow sine to the input, puts every sample through the curve that type_
 * selects, then high-passes the result to take the sine and any offset out again. The bias
 * amplitude picks the route: at 0 the sine and the high pass both drop out and the curve works on
 * whatever out already holds. The sine's phase and the blocker's state carry over from one block
 * to the next, so blocks must come in time order, and reset starts both afresh.
 */
#include "bwClipper.h"

#include <Accelerate/Accelerate.h>

#include <cmath>
#include <cstring>

#include "bwMathConstants.h"

namespace
{

// The soft curve for x > 0: slope 1 at 0, reaching 1 with slope 0 at 3.
inline double softPositive(double x)
{
    // At x = 3 the fraction is 36 / 108, which times 3 gives 1, so the curve meets the constant
    // without a step.
    return x < 3.0 ? ((x * x + 27.0) / (x * x * 9.0 + 27.0)) * x : 1.0;
}
} // namespace

bwClipper::bwClipper(const double& sampleRate)
    : type_(kClipHard), phase_(0.0), amplitude_(0.05), increment_(kQuarterPi / sampleRate),
      biasBuffer_(512)
{
    dcBlocker_.setSampleRate(sampleRate);
    dcBlocker_.setup(sampleRate, 2);
    dcBlocker_.setParams(2.0, 0.0, 0.0, 0.0);
    // Ramps started after this last one sample, so a later rate change does not glide.
    dcBlocker_.setRampLength(1);
}

void bwClipper::setSampleRate(const double& rate)
{
    // phase_ is kept, so the sine goes on from its present value. One cycle takes 8 seconds, which
    // is 384000 samples at 48000 Hz.
    increment_ = kQuarterPi / rate;
    dcBlocker_.setSampleRate(rate);
}

void bwClipper::reset()
{
    phase_ = 0.0;
    dcBlocker_.reset();
}

const char* bwClipper::typeName(const int& type)
{
    switch (type)
    {
    case kClipOff:
        return "Off";
    case kClipHard:
        return "Hard";
    case kClipSoft:
        return "Soft";
    case kClipAsym:
        return "Asym";
    default:
        return "";
    }
}

double bwClipper::softClip(double x)
{
    if (x > 0.0)
        return softPositive(x);
    return -softPositive(-x);
}

double bwClipper::asymClip(double x)
{
    if (x >= 0.0)
        return softPositive(x);
    // The negative half bends the square and takes the root, which keeps slope 1 near 0 but
    // saturates sooner: -1 gives about -0.88, where the positive side gives 0.78 for 1.
    const double v = x * x;
    const double w = v < 3.0 ? ((v * v + 27.0) / (v * v * 9.0 + 27.0)) * v : 1.0;
    return -std::sqrt(w);
}

void bwClipper::process(double** in, double** out, const int& channels, const int& frames)
{
    // Read once, so a setType during the block cannot give its channels different curves.
    const int type = type_.load(std::memory_order_relaxed);
    if (type != kClipHard && type != kClipSoft && type != kClipAsym)
    {
        // Nothing to clip with: the samples pass unchanged (without the bias, in is not read
        // and out already holds them).
        if (amplitude_ == 0.0)
            return;
        for (int c = 0; c < channels; ++c)
            if (frames > 0 && in[c] != out[c])
                std::memmove(out[c], in[c], sizeof(double) * static_cast<size_t>(frames));
        return;
    }
    if (frames < 1 || channels < 1)
        return;
    const vDSP_Length n = static_cast<vDSP_Length>(frames);

    const bool biased = amplitude_ != 0.0;
    if (biased)
    {
        biasBuffer_.grow(frames);
        double* bias = biasBuffer_.data();
        // The phase wraps at the sample where it passes 2 pi, not at the end of the call, so
        // the bias is the same whatever lengths the host's blocks have.
        for (int i = 0; i < frames; ++i)
        {
            bias[i] = std::sin(phase_);
            phase_ += increment_;
            if (phase_ > kTwoPi)
                phase_ -= kTwoPi;
        }
        vsmulD(bias, 1, &amplitude_, bias, 1, n);
        for (int c = 0; c < channels; ++c)
            vaddD(in[c], 1, bias, 1, out[c], 1, n);
    }

    for (int c = 0; c < channels; ++c)
    {
        double* x = out[c];
        switch (type)
        {
        case kClipHard:
        {
            const double low = -1.0, high = 1.0;
            vDSP_vclipD(x, 1, &low, &high, x, 1, n);
            break;
        }
        case kClipSoft:
            for (int i = 0; i < frames; ++i)
                x[i] = softClip(x[i]);
            break;
        default:
            for (int i = 0; i < frames; ++i)
                x[i] = asymClip(x[i]);
            break;
        }
    }

    // This comes last because the asymmetric curve adds an offset of its own.
    if (biased)
        dcBlocker_.processBlock(out, out, channels, frames);
}
