// bwAnalyzerFrame: the per-sample and per-bin loops of the analyser's frame, each in a plain
// form (the platform's vector routines, one pass per step) and a fast form (one fused pass in
// 128-bit vectors) that gives bit-identical results.
#pragma once

namespace bwAnalyzerFrame
{
// The largest single-precision value: the power is narrowed to single precision through a
// clamp to it, so an overflowing spectrum holds a finite peak. (A NaN power raises nothing.)
constexpr double kLargestPeak = 3.4028234663852886e38;

// out[i] = the ring read from writePos on (the oldest sample first) times window[i], for the n
// samples of the ring.
void windowedPlain(const double* ring, int writePos, int n, const double* window, double* out);
void windowedFast(const double* ring, int writePos, int n, const double* window, double* out);

// One peak update over `bins` bins of the transform a (2 x bins doubles, realFft's layout):
//   power[k] = (a[2k]^2 + a[2k+1]^2) x scale;
//   peaks[k] = the larger of peaks[k] x decay + floor and power[k], narrowed (clamped to
//   kLargestPeak), in single precision;
// and returns the largest new peak, or -1e12 when there is none (no bins, or NaN peaks).
// The plain form leaves the squares of a in a; the fast form leaves a as it was.
float peaksPlain(double* a, int bins, const double& scale, const float& decay, const float& floor,
                 double* power, float* peaks);
float peaksFast(const double* a, int bins, const double& scale, const float& decay,
                const float& floor, double* power, float* peaks);
} // namespace bwAnalyzerFrame
