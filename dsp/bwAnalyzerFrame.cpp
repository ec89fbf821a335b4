// The analyser's frame loops. The fast forms keep each element's operations and their order:
// the same products, sums and single-precision narrowing; the comparisons become max
// operations that pick the same operand as the plain form's branches (a NaN never wins).
#include "bwAnalyzerFrame.h"

#include <Accelerate/Accelerate.h>

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace bwAnalyzerFrame
{
namespace
{
constexpr float kEmptyMaximum = -1e12f;

inline float narrowed(double power)
{
    // kLargestPeak < power, so a NaN passes through and raises no peak.
    return static_cast<float>(kLargestPeak < power ? kLargestPeak : power);
}

// The scalar step of one bin, shared by the plain form and the fast form's last bins.
inline float raisedPeak(double power, float decayed, float& maximum)
{
    const float p = narrowed(power);
    const float peak = p > decayed ? p : decayed;
    if (peak > maximum)
        maximum = peak;
    return peak;
}
// The fast form's peak update from bin k on, one bin at a time (the bins that fill no vector),
// continuing the largest peak so far.
float peaksFrom(int k, const double* a, int bins, double scale, float decay, float floor,
                double* power, float* peaks, float maximum)
{
    for (; k < bins; ++k)
    {
        const double re = a[2 * k], im = a[2 * k + 1];
        power[k] = (re * re + im * im) * scale;
        peaks[k] = raisedPeak(power[k], peaks[k] * decay + floor, maximum);
    }
    return maximum;
}
} // namespace

void windowedPlain(const double* ring, int writePos, int n, const double* window, double* out)
{
    const size_t older = static_cast<size_t>(n - writePos);
    std::memcpy(out, ring + writePos, sizeof(double) * older);
    std::memcpy(out + older, ring, sizeof(double) * static_cast<size_t>(writePos));
    vmulD(out, 1, window, 1, out, 1, static_cast<vDSP_Length>(n));
}

float peaksPlain(double* a, int bins, const double& scale, const float& decay, const float& floor,
                 double* power, float* peaks)
{
    const vDSP_Length count = static_cast<vDSP_Length>(bins);
    vsqD(a, 1, a, 1, 2 * count);
    vaddD(a, 2, a + 1, 2, power, 1, count);
    vsmulD(power, 1, &scale, power, 1, count);
    vDSP_vsmsa(peaks, 1, &decay, &floor, peaks, 1, count);
    float maximum = kEmptyMaximum;
    for (int k = 0; k < bins; ++k)
        peaks[k] = raisedPeak(power[k], peaks[k], maximum);
    return maximum;
}

#if defined(__x86_64__)

namespace
{
// out[i] = x[i] w[i] for i < n.
void multiply(const double* x, const double* w, int n, double* out)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        _mm_storeu_pd(out + i, _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(w + i)));
        _mm_storeu_pd(out + i + 2, _mm_mul_pd(_mm_loadu_pd(x + i + 2), _mm_loadu_pd(w + i + 2)));
    }
    for (; i < n; ++i)
        out[i] = x[i] * w[i];
}

// The power of the bins k and k + 1 from their four doubles at a: (re^2 + im^2) x scale.
inline __m128d powerOfTwo(const double* a, __m128d scale)
{
    const __m128d v0 = _mm_loadu_pd(a), v1 = _mm_loadu_pd(a + 2);
    const __m128d s0 = _mm_mul_pd(v0, v0), s1 = _mm_mul_pd(v1, v1);
    return _mm_mul_pd(_mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1)), scale);
}

// kLargestPeak < power ? kLargestPeak : power, narrowed: minpd returns its second operand
// unless the first is smaller.
inline __m128 narrowedTwo(__m128d power, __m128d largest)
{
    return _mm_cvtpd_ps(_mm_min_pd(largest, power));
}
} // namespace

void windowedFast(const double* ring, int writePos, int n, const double* window, double* out)
{
    const int older = n - writePos;
    multiply(ring + writePos, window, older, out);
    multiply(ring, window + older, writePos, out + older);
}

float peaksFast(const double* a, int bins, const double& scale, const float& decay,
                const float& floor, double* power, float* peaks)
{
    const __m128d scaleV = _mm_set1_pd(scale), largest = _mm_set1_pd(kLargestPeak);
    const __m128 decayV = _mm_set1_ps(decay), floorV = _mm_set1_ps(floor);
    __m128 maximumV = _mm_set1_ps(kEmptyMaximum);
    int k = 0;
    for (; k + 4 <= bins; k += 4)
    {
        const __m128d p01 = powerOfTwo(a + 2 * k, scaleV);
        const __m128d p23 = powerOfTwo(a + 2 * k + 4, scaleV);
        _mm_storeu_pd(power + k, p01);
        _mm_storeu_pd(power + k + 2, p23);
        const __m128 p = _mm_movelh_ps(narrowedTwo(p01, largest), narrowedTwo(p23, largest));
        const __m128 decayed = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(peaks + k), decayV), floorV);
        // p > decayed ? p : decayed, then peak > maximum ? peak : maximum.
        const __m128 peak = _mm_max_ps(p, decayed);
        _mm_storeu_ps(peaks + k, peak);
        maximumV = _mm_max_ps(peak, maximumV);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, maximumV);
    float maximum = kEmptyMaximum;
    for (float lane : lanes)
        if (lane > maximum)
            maximum = lane;
    return peaksFrom(k, a, bins, scale, decay, floor, power, peaks, maximum);
}

#else

void windowedFast(const double* ring, int writePos, int n, const double* window, double* out)
{
    windowedPlain(ring, writePos, n, window, out);
}

float peaksFast(const double* a, int bins, const double& scale, const float& decay,
                const float& floor, double* power, float* peaks)
{
    return peaksFrom(0, a, bins, scale, decay, floor, power, peaks, kEmptyMaximum);
}

#endif
} // namespace bwAnalyzerFrame
