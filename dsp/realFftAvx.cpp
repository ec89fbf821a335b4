// The AVX form of realFft: the first and the middle stages work on two neighbouring points per
// 256-bit vector; the fixed kernels, the odd points left over and the real post-processing
// (whose 256-bit form, with its mirrored pairs, measured slower than two 128-bit points with
// shared cosine loads) stay with one point per 128-bit vector. No fused multiply-add: each lane
// does the plain form's multiplications and additions one by one.
//
// Everything below the target switch is compiled for AVX and has internal linkage; the
// dispatch calls transformAvx only on CPUs that report AVX. The standard and intrinsic headers
// come before the switch, so no shared inline code is compiled for AVX.
#include "realFftSimd.h"

#if defined(__x86_64__)

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "realFftVector.h"

namespace
{

// ---- Two neighbouring complex points per 256-bit vector ---------------------------------------

struct Point2
{
    __m256d v;

    static Point2 load(const double* p) { return {_mm256_loadu_pd(p)}; }
    static Point2 splat(double x) { return {_mm256_set1_pd(x)}; }
    void store(double* p) const { _mm256_storeu_pd(p, v); }
};

BW_FFT_INLINE Point2 operator+(Point2 a, Point2 b)
{
    return {_mm256_add_pd(a.v, b.v)};
}
BW_FFT_INLINE Point2 operator-(Point2 a, Point2 b)
{
    return {_mm256_sub_pd(a.v, b.v)};
}
BW_FFT_INLINE Point2 operator*(Point2 a, Point2 b)
{
    return {_mm256_mul_pd(a.v, b.v)};
}
BW_FFT_INLINE Point2 swapParts(Point2 a)
{
    return {_mm256_permute_pd(a.v, 0x5)};
}
BW_FFT_INLINE Point2 negateRe(Point2 a)
{
    return {_mm256_xor_pd(a.v, _mm256_set_pd(0.0, -0.0, 0.0, -0.0))};
}
BW_FFT_INLINE Point2 negateIm(Point2 a)
{
    return {_mm256_xor_pd(a.v, _mm256_set_pd(-0.0, 0.0, -0.0, 0.0))};
}
BW_FFT_INLINE Point2 dupRe(Point2 a)
{
    return {_mm256_movedup_pd(a.v)};
}
BW_FFT_INLINE Point2 dupIm(Point2 a)
{
    return {_mm256_unpackhi_pd(a.v, a.v)};
}
// Two 128-bit halves as one vector: lo for the first point, hi for the second. (Lane-crossing
// permutes are slow on some AVX processors; half loads and inserts are not.)
BW_FFT_INLINE Point2 loadHalves(const double* lo, const double* hi)
{
    return {_mm256_loadu2_m128d(hi, lo)};
}
BW_FFT_INLINE Point2 joinHalves(__m128d lo, __m128d hi)
{
    return {_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1)};
}

// The first-form points p and p + 1 and their mirrors M/4 - p - 1 and M/4 - p, with the
// stored twiddles (cos, sin) and (cos 3, -sin 3) of p (t01, t23) and p + 1 (u01, u23).
BW_FFT_INLINE void splitFirstPair(double* a, int q, int p, __m128d t01, __m128d t23, __m128d u01,
                                  __m128d u23)
{
    splitFirstWithMirror(a, q, 2 * p, q - 2 * p - 2, joinHalves(t01, u01), joinHalves(t23, u23),
                         joinHalves(u01, t01), joinHalves(u23, t23));
}

// Pairs of points where the stages have them, single points for the odd one out.
struct Stages2
{
    static void first(int n, double* a, const double* w)
    {
        const int q = n >> 2;
        const int eighth = n >> 4;
        const double c = w[1];
        const Point1 csc1 = Point1::splat(w[2]), csc3 = Point1::splat(w[3]);
        splitFirst0<Point1>(a, q);
        // An odd point p interpolated between its even neighbours, paired with p + 1.
        FirstStageTwiddles e = {{_mm_set_pd(0.0, 1.0)}, {_mm_set_pd(0.0, 1.0)}};
        int p = 1;
        for (; p + 1 < eighth; p += 2)
        {
            const FirstStageTwiddles next = {Point1::load(w + 2 * p + 2),
                                             Point1::load(w + 2 * p + 4)};
            const FirstStageTwiddles odd = interpolated(csc1, csc3, e, next);
            splitFirstPair(a, q, p, odd.t01.v, odd.t23.v, next.t01.v, next.t23.v);
            e = next;
        }
        // The last odd point, whose upper neighbour is the middle point M/8.
        const FirstStageTwiddles last =
            interpolated(csc1, csc3, e, {Point1::splat(c), Point1::splat(-c)});
        splitFirstWithMirror(a, q, 2 * p, q - 2 * p, last.t01, last.t23, last.t01, last.t23);
        splitFirstMid<Point1>(a + 2 * eighth, q, c);
    }

    static void middle1(int m, double* a, const double* w)
    {
        const int q = m >> 2;
        const int eighth = m >> 4;
        splitFirst0<Point1>(a, q);
        int p = 1;
        for (; p + 1 < eighth; p += 2)
        {
            const double* t = w + 4 * p;
            splitFirstPair(a, q, p, _mm_loadu_pd(t), _mm_loadu_pd(t + 2), _mm_loadu_pd(t + 4),
                           _mm_loadu_pd(t + 6));
        }
        middle1Points(a, q, w, p, eighth);
        splitFirstMid<Point1>(a + 2 * eighth, q, w[1]);
    }

    static void middle2(int m, double* a, const double* w)
    {
        const int q = m >> 2;
        const int quarter = m >> 3;
        const double c = w[1];
        splitSecond0<Point1>(a, q, c);
        int p = 1;
        for (; p + 1 < quarter; p += 2)
        {
            const double* t = w + 4 * p;
            splitSecond(a + 2 * p, q, c, twiddleOf(loadHalves(t, t + 4)),
                        twiddleConjOf(loadHalves(t + 2, t + 6)));
        }
        middle2Points(a, q, w, c, p, quarter);
    }
};

} // namespace

namespace realFftSimd
{
void transformAvx(int n, double* a, const int* ip, int nw, const double* w, int nc)
{
    transformWith<Stages2, Post1>(n, a, ip, nw, w, nc);
}
} // namespace realFftSimd

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
