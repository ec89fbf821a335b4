/*
 * Turns frequency, gain, Q or bandwidth and the sample rate into the five coefficients of one
 * two-pole section, and computes the decibel curve of the whole cascade. Each updateCoefficients
 * divides its design through so that a0 is 1 and hands it to startRamps; the cascade then glides
 * to it while processing. The response methods overwrite frequencies in Hz with decibels and work
 * from the ramp targets, so a curve shows where a glide ends, not where it stands.
 */
#include "bwBiquadFilter.h"

#include <cmath>

#include "bwMathConstants.h"

namespace
{

// The terms both shelves are designed from: c = cos w0, the amplitude a of the section's share
// of the gain, and t = 2 sqrt(a) alpha.
struct ShelfTerms
{
    // Both shelves unpack these by position; as all three are doubles, a changed order would still
    // compile.
    double c, a, t;
};

ShelfTerms shelfTerms(double frequency, double rate, double gain, double q, int sections)
{
    const double n = sections;
    const double w0 = frequency * kTwoPi / rate;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    // A section's plateau gain is a squared: 12 dB over 2 sections is 6 dB each, so a is about
    // 1.41 and the plateau about 2.0.
    const double a = std::sqrt(std::pow(10.0, gain / n / 20.0));
    const double alpha = s / (q + q);
    return {c, a, 2.0 * std::sqrt(a) * alpha};
}
} // namespace

bwBiquadFilter::bwBiquadFilter() = default;

bwBiquadFilter::~bwBiquadFilter() = default;

void bwBiquadFilter::startRamps(const double& b0, const double& b1, const double& b2,
                                const double& a1, const double& a2)
{
    // The indices must match bwBiquadSection::gather, which reads the ramp values back by
    // position.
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
    // A band at 23040 Hz run at a rate of 44100 is designed at 21609 Hz.
    return frequency_ > limit ? limit : frequency_;
}

void bwBiquadFilter::response(float* freqsInDbOut, const int& count) const
{
    if (count < 1)
        return;
    const bwBiquadCoefficients t = targets();
    // With phi = sin^2(w/2), cos w is 1 - 2 phi, which makes the squared magnitudes of numerator
    // and denominator quadratics in phi. At 0 Hz phi is 0 and only p0 / r0 remains; at half the
    // rate phi is 1 and p0 + p1 + p2 equals (b0 - b1 + b2)^2.
    const double sumB = (t.b0 + t.b1) + t.b2;
    const double p0 = sumB * sumB;
    const double p1 = -4.0 * (t.b1 * t.b2 + t.b0 * t.b1) - 16.0 * t.b0 * t.b2;
    const double p2 = 16.0 * t.b0 * t.b2;
    const double sumA = (1.0 + t.a1) + t.a2;
    const double r0 = sumA * sumA;
    const double r1 = -4.0 * (t.a1 + t.a1 * t.a2) - 16.0 * t.a2;
    const double r2 = 16.0 * t.a2;
    // The ratio is a power, hence 10 and not 20; identical sections in series add their decibels.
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
    // The factor w0 / s offsets the bilinear transform's squeezing of bandwidth towards half the
    // rate. The frequency must be above 0, or this is 0 / 0.
    const double alpha = std::sinh(bandwidth_ * kHalfLn2 * w0 / s) * s;
    const double d = 1.0 / (1.0 + alpha / a);
    startRamps((1.0 + alpha * a) * d, -2.0 * c * d, (1.0 - alpha * a) * d, -2.0 * c * d,
               (1.0 - alpha / a) * d);
}

void bwPeakingEq::response(float* freqsInDbOut, const int& count) const
{
    // The nearest point has to be found before the base call, which replaces the frequencies with
    // decibels. On a tie the first point wins.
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
    // d / k is 1 / Q. With one section, +10 dB gives a Q of about 2.68 and -10 dB about 0.27; fabs
    // keeps the root real for cuts.
    const double d =
        std::pow(10.0, -0.05 * (kPi * std::sqrt(std::fabs(gain_) / 40.0) + gain_ / n)) * kSqrt2 * k;
    const double norm = 1.0 / (d + 1.0 + k * k);
    startRamps(norm, 2.0 * norm, norm, 2.0 * norm * (1.0 - k * k), norm * (1.0 - d + k * k));
}

void bwHighPassFilter::updateCoefficients()
{
    const double n = sectionCount();
    const double w0 = designFrequency() * kTwoPi / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    // The two kPi terms lower the Q by about 6.28 dB, from 1.414 to 0.686 at 0 dB.
    const double qh =
        kSqrt2 *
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
    const double alpha = std::sinh(bandwidth_ * kHalfLn2 * w0 / s) * s;
    const double d = 1.0 / (1.0 + alpha);
    // The peak stays at 0 dB for every bandwidth, so stacking sections narrows the band without
    // changing its level.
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
    // The effective Q is four times q_: the initial 8 acts as 32, a notch about 31 Hz wide at 1000
    // Hz when the rate is much higher.
    const double alpha = s / (8.0 * q_);
    const double d = 1.0 / (1.0 + alpha);
    startRamps(d, -2.0 * c * d, d, -2.0 * c * d, (1.0 - alpha) * d);
}

void bwNotchFilter::response(float* freqsInDbOut, const int& count) const
{
    bwBiquadFilter::response(freqsInDbOut, count);
    // Unlike the peaking search, this one runs on the decibels, so it must follow the base call.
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
    const auto [c, a, t] = shelfTerms(designFrequency(), sampleRate_, gain_, q_, sectionCount());
    // t cancels at 0 Hz and at half the rate, so Q shapes only the transition: the gain is a
    // squared at 0 Hz and 1 at half the rate.
    const double a0 = (a + 1.0) + (a - 1.0) * c + t;
    startRamps(a * ((a + 1.0) - (a - 1.0) * c + t) / a0, 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0,
               a * ((a + 1.0) - (a - 1.0) * c - t) / a0, -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0,
               ((a + 1.0) + (a - 1.0) * c - t) / a0);
}

void bwHighShelfFilter::updateCoefficients()
{
    const auto [c, a, t] = shelfTerms(designFrequency(), sampleRate_, gain_, q_, sectionCount());
    // The low shelf with the sign of c reversed, which swaps the two ends: 1 at 0 Hz, a squared at
    // half the rate. A change to one shelf usually needs its mirror in the other.
    const double a0 = (a + 1.0) - (a - 1.0) * c + t;
    startRamps(a * ((a + 1.0) + (a - 1.0) * c + t) / a0,
               -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0,
               a * ((a + 1.0) + (a - 1.0) * c - t) / a0, 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0,
               ((a + 1.0) - (a - 1.0) * c - t) / a0);
}
