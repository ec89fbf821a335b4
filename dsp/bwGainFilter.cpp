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
    processRamped(in, out, channels, frames,
                  [&](int first) { steadyFrom(in, out, channels, first, frames); });
}

void bwGainFilter::processBlockPerSample(double** in, double** out, const int& channels, int frames)
{
    bwFilter::processBlock(in, out, channels, frames);
}

void bwGainFilter::steadyFrom(double** in, double** out, int channels, int first, int frames)
{
    if (frames <= first)
        return;
    for (int c = 0; c < channels; ++c)
        vsmulD(in[c] + first, 1, &gainFactor_, out[c] + first, 1,
               static_cast<vDSP_Length>(frames - first));
}
