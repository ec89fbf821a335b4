/*
 * Derives one-pole coefficients from the cutoff frequency and computes the decibel curve of the
 * stacked sections. Each updateCoefficients passes its results to startRamps as ramp targets;
 * response reads those targets, so its curve shows where the filter is heading, even mid-glide.
 */
#include "bwSinglePoleFilter.h"

#include <cmath>

#include "bwMathConstants.h"

namespace
{
} // namespace

bwSinglePoleFilter::bwSinglePoleFilter() = default;

bwSinglePoleFilter::~bwSinglePoleFilter() = default;

void bwSinglePoleFilter::startRamps(const double& b0, const double& b1, const double& a1)
{
    ramps_[bwSinglePoleSection::kB0].start(b0);
    ramps_[bwSinglePoleSection::kB1].start(b1);
    ramps_[bwSinglePoleSection::kA1].start(a1);
    // Set even when all three targets are unchanged and start returned early.
    rampActive_ = true;
}

void bwSinglePoleFilter::response(float* freqsInDbOut, const int& count) const
{
    const bwSinglePoleCoefficients t = targets();
    const float b0 = static_cast<float>(t.b0);
    const float b1 = static_cast<float>(t.b1);
    const float a1 = static_cast<float>(t.a1);
    // With s = sin(w/2), |b0 + b1 e^(-iw)|^2 = (b0 + b1)^2 - 4 b0 b1 s^2; the denominator is the
    // same with 1 and a1.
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
        // Each entry is a frequency until its decibels overwrite it.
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
    const double p = std::exp(frequency_ * -kTwoPi / sampleRate_);
    startRamps(1.0 - p, 0.0, -p);
}

void bw6dbHighpassFilter::updateCoefficients()
{
    const double p = std::exp(frequency_ * -kTwoPi / sampleRate_);
    // At half the sample rate z^-1 is -1, so the gain is 2 b0 / (1 + p) = 1.
    const double b0 = (p + 1.0) * 0.5;
    startRamps(b0, -b0, -p);
}
