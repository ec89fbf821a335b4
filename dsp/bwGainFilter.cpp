/*
 * Applies one gain to all channels and moves to a new setting along gainRamp_ instead of jumping.
 * updateCoefficients sets the ramp's target; gainFactor_ then follows the ramp, a frame at a time
 * through tick or by whole stretches in glide. Both make the same additions in the same order,
 * which keeps their samples equal.
 */
#include "bwGainFilter.h"

#include <Accelerate/Accelerate.h>

#include <cmath>

bwGainFilter::bwGainFilter() : gainRamp_(1.0), gainFactor_(1.0) {}

bwGainFilter::~bwGainFilter() = default;

void bwGainFilter::setRampLength(const int& n)
{
    gainRamp_.setLength(n);
}

void bwGainFilter::setChannels(const int&) {}

// Leaves gainFactor_ alone until the next tick or block. A gain_ of 20 aims at about 10, a gain_
// of 0 at exactly 1.
void bwGainFilter::updateCoefficients()
{
    // The dB-to-factor constant is 0.05 as a single-precision value, widened.
    gainRamp_.start(std::pow(10.0, gain_ * static_cast<double>(0.05f)));
    rampActive_ = true;
}

void bwGainFilter::response(float* freqsInDbOut, const int& count) const
{
    const float db = static_cast<float>(gain_);
    for (int i = 0; i < count; ++i)
        freqsInDbOut[i] = db;
}

void bwGainFilter::tick()
{
    if (advanceRamps(&gainRamp_, 1))
        gainFactor_ = gainRamp_.current;
}

double bwGainFilter::processSample(const double& x, const int&)
{
    return x * gainFactor_;
}

void bwGainFilter::processBlock(double** in, double** out, const int& channels, int frames)
{
    processRamped(
        &gainRamp_, 1, frames, [&](int count) { glide(in, out, channels, count); },
        [&](int first) { steadyFrom(in, out, channels, first, frames); });
}

void bwGainFilter::processBlockPerSample(double** in, double** out, const int& channels, int frames)
{
    // The qualified call keeps virtual dispatch from leading back to this class's own block
    // version.
    bwFilter::processBlock(in, out, channels, frames);
}

void bwGainFilter::steadyFrom(double** in, double** out, int channels, int first, int frames)
{
    // A ramp that fills the block leaves nothing to do, and a negative difference would become a
    // huge unsigned length.
    if (frames <= first)
        return;
    for (int c = 0; c < channels; ++c)
        vsmulD(in[c] + first, 1, &gainFactor_, out[c] + first, 1,
               static_cast<vDSP_Length>(frames - first));
}

void bwGainFilter::glide(double** in, double** out, int channels, int frames)
{
    // Every channel takes the per-sample path's factor of every frame: each pair of channels,
    // and a last single one, runs the ramp's additions from where it stands.
    int i = 0;
    while (i < frames)
    {
        double step;
        // With 10 frames to go and a run of 6, frames 0 to 5 add step to g, frame 6 takes the
        // ramp's own advance, and the loop resumes at 7.
        const int run = bwRamp::stretch(&gainRamp_, 1, frames - i, &step);
        const int end = i + run;
        double g = gainRamp_.current;
        int c = 0;
        for (; c + 1 < channels; c += 2)
        {
            const double* x0 = in[c];
            const double* x1 = in[c + 1];
            double* y0 = out[c];
            double* y1 = out[c + 1];
            g = gainRamp_.current;
            for (int j = i; j < end; ++j)
            {
                // Repeated addition, because start + n * step would round differently from the
                // per-sample path.
                g += step;
                y0[j] = x0[j] * g;
                y1[j] = x1[j] * g;
            }
        }
        if (c < channels)
        {
            const double* x = in[c];
            double* y = out[c];
            g = gainRamp_.current;
            for (int j = i; j < end; ++j)
            {
                g += step;
                y[j] = x[j] * g;
            }
        }
        // Without channels the sums must still be made, since passed is given the final g.
        if (channels < 1)
            for (int j = i; j < end; ++j)
                g += step;
        bwRamp::passed(&gainRamp_, 1, run, &g);
        i = end;
        if (i < frames)
        {
            // The frame at which the ramp ends.
            gainRamp_.advance();
            for (c = 0; c < channels; ++c)
                out[c][i] = in[c][i] * gainRamp_.current;
            ++i;
        }
    }
    // steadyFrom multiplies by this once the ramp has ended.
    gainFactor_ = gainRamp_.current;
}
