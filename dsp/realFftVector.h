// realFftVector: the code that realFft's vector forms share, written once over the width of a
// vector of points.
//
// Included only by realFftSse2.cpp and realFftAvx.cpp, each of which compiles it for its own
// instruction set; everything here has internal linkage, so the two compilations never meet
// at link time. It includes nothing but the SSE2 intrinsics and realFftTree.h (which includes
// nothing), so that the AVX unit can switch its target before including it without compiling
// any shared inline code of a library for AVX.
//
// A point vector P holds interleaved complex points (real part, imaginary part, ...): Point1
// here holds one, the AVX unit's Point2 two neighbours. Every operation below works lane by
// lane, and each lane does exactly what the plain form (realFft.cpp) does for its point, in
// the same order. The identities used:
//   a - b == a + (-b) and (-a) b == -(a b) exactly, and + and * commute exactly;
//   so i z = (-z.i, z.r) and (wr + i wi) y = (wr, wr) y + (-wi, wi) swap(y), lane by lane, are
//   the plain form's (wr y.r - wi y.i, wr y.i + wi y.r).
// A twiddle of 1 is never multiplied: the plain form stores such outputs unmultiplied (1 x y
// - 0 x y' may differ from y in the sign of a zero), and so do these.
#pragma once

#include <emmintrin.h>

#include "realFftTree.h"

// The helpers are small and sit in the innermost loops: always inlined, whatever the
// compiler's size heuristics say.
#if defined(__GNUC__)
#define BW_FFT_INLINE inline __attribute__((always_inline))
#else
#define BW_FFT_INLINE inline
#endif

namespace
{

// ---- One complex point per 128-bit vector ---------------------------------------------------

struct Point1
{
    __m128d v;

    static Point1 load(const double* p) { return {_mm_loadu_pd(p)}; }
    static Point1 splat(double x) { return {_mm_set1_pd(x)}; }
    void store(double* p) const { _mm_storeu_pd(p, v); }
};

BW_FFT_INLINE Point1 operator+(Point1 a, Point1 b)
{
    return {_mm_add_pd(a.v, b.v)};
}
BW_FFT_INLINE Point1 operator-(Point1 a, Point1 b)
{
    return {_mm_sub_pd(a.v, b.v)};
}
BW_FFT_INLINE Point1 operator*(Point1 a, Point1 b)
{
    return {_mm_mul_pd(a.v, b.v)};
}
// (im, re)
BW_FFT_INLINE Point1 swapParts(Point1 a)
{
    return {_mm_shuffle_pd(a.v, a.v, 1)};
}
// (-re, im) and (re, -im): sign flips, exact.
BW_FFT_INLINE Point1 negateRe(Point1 a)
{
    return {_mm_xor_pd(a.v, _mm_set_pd(0.0, -0.0))};
}
BW_FFT_INLINE Point1 negateIm(Point1 a)
{
    return {_mm_xor_pd(a.v, _mm_set_pd(-0.0, 0.0))};
}
// (re, re) and (im, im)
BW_FFT_INLINE Point1 dupRe(Point1 a)
{
    return {_mm_unpacklo_pd(a.v, a.v)};
}
BW_FFT_INLINE Point1 dupIm(Point1 a)
{
    return {_mm_unpackhi_pd(a.v, a.v)};
}

// ---- Width-independent point arithmetic -----------------------------------------------------

// A twiddle (wr + i wi) as the multiplication needs it: r = (wr, wr), i = (-wi, wi).
template <class P> struct Twiddle
{
    P r, i;
};

// From vectors holding (x, y) per point, the twiddles x + i y, x - i y, y + i x and y - i x.
template <class P> BW_FFT_INLINE Twiddle<P> twiddleOf(P xy)
{
    return {dupRe(xy), negateRe(dupIm(xy))};
}
template <class P> BW_FFT_INLINE Twiddle<P> twiddleConjOf(P xy)
{
    return {dupRe(xy), negateIm(dupIm(xy))};
}
template <class P> BW_FFT_INLINE Twiddle<P> twiddleSwappedOf(P xy)
{
    return {dupIm(xy), negateRe(dupRe(xy))};
}
template <class P> BW_FFT_INLINE Twiddle<P> twiddleSwappedConjOf(P xy)
{
    return {dupIm(xy), negateIm(dupRe(xy))};
}

// y times the twiddle: (wr y.r - wi y.i, wr y.i + wi y.r).
template <class P> BW_FFT_INLINE P times(P y, Twiddle<P> w)
{
    return w.r * y + w.i * swapParts(y);
}

// i z = (-z.i, z.r)
template <class P> BW_FFT_INLINE P timesI(P z)
{
    return negateRe(swapParts(z));
}

// (z.r - z.i, z.i + z.r) times c: the plain form's c (z.r - z.i), c (z.i + z.r).
template <class P> BW_FFT_INLINE P timesEighth(P z, P c)
{
    return c * (z + timesI(z));
}

// (z.i + z.r, z.r - z.i) times (-c, c): the plain form's -c (z.r + z.i), c (z.r - z.i) (and
// -c (z.i + z.r), c (z.r - z.i) of the second form), with the sums commuted where they differ.
template <class P> BW_FFT_INLINE P timesThreeEighths(P z, P negC)
{
    return negC * (swapParts(z) + negateIm(z));
}

// ---- One point of a split-radix stage ---------------------------------------------------------
// q is the quarter length in doubles, p0 the first quarter's point (or points).

// Stores (z0 + z2) +- (z1 + z3) in quarters 0 and 1 and returns d1 + i d3 and d1 - i d3.
template <class P> BW_FFT_INLINE void splitFirstSums(double* p0, int q, P& y1, P& y3)
{
    const P z0 = P::load(p0), z1 = P::load(p0 + q), z2 = P::load(p0 + 2 * q),
            z3 = P::load(p0 + 3 * q);
    const P x0 = z0 + z2, x1 = z0 - z2, x2 = z1 + z3, x3 = z1 - z3;
    (x0 + x2).store(p0);
    (x0 - x2).store(p0 + q);
    const P ix3 = timesI(x3);
    y1 = x1 + ix3;
    y3 = x1 - ix3;
}

template <class P> BW_FFT_INLINE void splitFirst(double* p0, int q, Twiddle<P> w1, Twiddle<P> w3)
{
    P y1, y3;
    splitFirstSums(p0, q, y1, y3);
    times(y1, w1).store(p0 + 2 * q);
    times(y3, w3).store(p0 + 3 * q);
}

template <class P> BW_FFT_INLINE void splitFirst0(double* p0, int q)
{
    P y1, y3;
    splitFirstSums(p0, q, y1, y3);
    y1.store(p0 + 2 * q);
    y3.store(p0 + 3 * q);
}

// At p = M/8: twiddles e^(i pi/4) and e^(3i pi/4).
template <class P> BW_FFT_INLINE void splitFirstMid(double* p0, int q, double c)
{
    P y1, y3;
    splitFirstSums(p0, q, y1, y3);
    timesEighth(y1, P::splat(c)).store(p0 + 2 * q);
    timesThreeEighths(y3, negateRe(P::splat(c))).store(p0 + 3 * q);
}

// Second form: x0,1 = z0 +- i z2, x2,3 = z1 +- i z3; quarters (x0 +- w x2) and (x1 +- i w x3),
// times V^p and V^3p when twiddled.
template <class P, bool Twiddled>
BW_FFT_INLINE void splitSecondAt(double* p0, int q, double c, Twiddle<P> v1, Twiddle<P> v3)
{
    double* p1 = p0 + q;
    double* p2 = p1 + q;
    double* p3 = p2 + q;
    const P z0 = P::load(p0), z1 = P::load(p1), z2 = P::load(p2), z3 = P::load(p3);
    const P iz2 = timesI(z2), iz3 = timesI(z3);
    const P x0 = z0 + iz2, x1 = z0 - iz2, x2 = z1 + iz3, x3 = z1 - iz3;
    const P u = timesEighth(x2, P::splat(c));
    const P v = timesThreeEighths(x3, negateRe(P::splat(c)));
    const P y0 = x0 + u, y1 = x0 - u, y2 = x1 + v, y3 = x1 - v;
    if constexpr (Twiddled)
    {
        times(y0, v1).store(p0);
        times(y1, v1).store(p1);
        times(y2, v3).store(p2);
        times(y3, v3).store(p3);
    }
    else
    {
        y0.store(p0);
        y1.store(p1);
        y2.store(p2);
        y3.store(p3);
    }
}

template <class P>
BW_FFT_INLINE void splitSecond(double* p0, int q, double c, Twiddle<P> v1, Twiddle<P> v3)
{
    splitSecondAt<P, true>(p0, q, c, v1, v3);
}

template <class P> BW_FFT_INLINE void splitSecond0(double* p0, int q, double c)
{
    const Twiddle<P> none = {P::splat(1.0), P::splat(0.0)};
    splitSecondAt<P, false>(p0, q, c, none, none);
}

// A first-form point p with its stored twiddles t01 = (cos, sin) and t23 = (cos 3, -sin 3)
// (per point), and its mirror M/4 - p (mirror01, mirror23: the same values for the points of
// the mirror's vector): W^p = t01, W^3p = conj t23; the mirror takes (sin, cos) and
// (-sin 3, -cos 3).
template <class P>
BW_FFT_INLINE void splitFirstWithMirror(double* a, int q, int j, int mirrorJ, P t01, P t23,
                                        P mirror01, P mirror23)
{
    splitFirst(a + j, q, twiddleOf(t01), twiddleConjOf(t23));
    splitFirst(a + mirrorJ, q, twiddleSwappedOf(mirror01), twiddleSwappedConjOf(mirror23));
}

// ---- Two-point transforms and the fixed kernels (one point per vector) ------------------------

BW_FFT_INLINE void dft2First(double* a)
{
    const Point1 z0 = Point1::load(a), z1 = Point1::load(a + 2);
    (z0 + z1).store(a);
    (z0 - z1).store(a + 2);
}

// (z0 + i z1, z0 - i z1)
BW_FFT_INLINE void dft2Second(double* a)
{
    const Point1 z0 = Point1::load(a), iz1 = timesI(Point1::load(a + 2));
    (z0 + iz1).store(a);
    (z0 - iz1).store(a + 2);
}

// Twiddle wr + i wi for one point.
BW_FFT_INLINE Twiddle<Point1> twiddle1(double wr, double wi)
{
    return {Point1::splat(wr), {_mm_set_pd(wi, -wi)}};
}

// 8 points, first form; c = cos(pi/4).
inline void fftKernel8(double* a, double c)
{
    splitFirst0<Point1>(a, 4);
    splitFirstMid<Point1>(a + 2, 4, c);
    dft2First(a);
    dft2Second(a + 4);
    dft2First(a + 8);
    dft2First(a + 12);
}

// 8 points, second form; w is the sub-table of 8 entries.
inline void fftKernel8b(double* a, const double* w)
{
    const double c = w[1], c8 = w[2], s8 = w[3];
    splitSecond0<Point1>(a, 4, c);
    splitSecond<Point1>(a + 2, 4, c, twiddle1(c8, s8), twiddle1(s8, c8));
    dft2First(a);
    dft2Second(a + 4);
    dft2First(a + 8);
    dft2Second(a + 12);
}

// 16 points, first form; w is the sub-table of 8 entries.
inline void fftKernel16(double* a, const double* w)
{
    const double c = w[1], c8 = w[2], s8 = w[3];
    splitFirst0<Point1>(a, 8);
    splitFirst<Point1>(a + 2, 8, twiddle1(c8, s8), twiddle1(s8, c8));
    splitFirstMid<Point1>(a + 4, 8, c);
    splitFirst<Point1>(a + 6, 8, twiddle1(s8, c8), twiddle1(-c8, -s8));
    splitFirst0<Point1>(a, 2);
    splitSecond0<Point1>(a + 8, 2, c);
    splitFirst0<Point1>(a + 16, 2);
    splitFirst0<Point1>(a + 24, 2);
}

// 16 points, second form; w is the sub-table of 32 entries.
inline void fftKernel16b(double* a, const double* w)
{
    const double c = w[1];
    splitSecond0<Point1>(a, 8, c);
    splitSecond<Point1>(a + 2, 8, c, twiddle1(w[4], w[5]), twiddle1(w[6], -w[7]));
    splitSecond<Point1>(a + 4, 8, c, twiddle1(w[8], w[9]), twiddle1(w[10], -w[11]));
    splitSecond<Point1>(a + 6, 8, c, twiddle1(w[12], w[13]), twiddle1(w[14], -w[15]));
    splitFirst0<Point1>(a, 2);
    splitSecond0<Point1>(a + 8, 2, c);
    splitFirst0<Point1>(a + 16, 2);
    splitSecond0<Point1>(a + 24, 2, c);
}

// ---- Stages, one point per vector (also the odd points the wider form leaves) -----------------

// The stored twiddles (cos, sin) and (cos 3, -sin 3) of the first stage's point p: the table's
// entries for even p, interpolated for odd p from the neighbours e (p - 1) and n (p + 1) with
// the stored 0.5/cos factors (csc1, csc3), as in the plain form.
struct FirstStageTwiddles
{
    Point1 t01, t23;
};

BW_FFT_INLINE FirstStageTwiddles interpolated(Point1 csc1, Point1 csc3, FirstStageTwiddles e,
                                              FirstStageTwiddles n)
{
    return {csc1 * (e.t01 + n.t01), csc3 * (e.t23 + n.t23)};
}

// The first-form points p0 .. p1-1 of a middle stage (and their mirrors), twiddles at w + 4p.
inline void middle1Points(double* a, int q, const double* w, int p0, int p1)
{
    for (int p = p0; p < p1; ++p)
    {
        const Point1 t01 = Point1::load(w + 4 * p), t23 = Point1::load(w + 4 * p + 2);
        splitFirstWithMirror(a, q, 2 * p, q - 2 * p, t01, t23, t01, t23);
    }
}

// The second-form points p0 .. p1-1 of a middle stage, twiddles at w + 4p.
inline void middle2Points(double* a, int q, const double* w, double c, int p0, int p1)
{
    for (int p = p0; p < p1; ++p)
    {
        const Point1 t01 = Point1::load(w + 4 * p), t23 = Point1::load(w + 4 * p + 2);
        splitSecond(a + 2 * p, q, c, twiddleOf(t01), twiddleConjOf(t23));
    }
}

// One point per vector throughout.
struct Stages1
{
    static void first(int n, double* a, const double* w)
    {
        const int q = n >> 2;
        const int eighth = n >> 4;
        const double c = w[1];
        const Point1 csc1 = Point1::splat(w[2]), csc3 = Point1::splat(w[3]);
        splitFirst0<Point1>(a, q);
        // Points in odd-even pairs: the odd one interpolated between its even neighbours.
        FirstStageTwiddles e = {{_mm_set_pd(0.0, 1.0)}, {_mm_set_pd(0.0, 1.0)}};
        for (int p = 1; p < eighth; p += 2)
        {
            const FirstStageTwiddles n =
                p + 1 == eighth
                    ? FirstStageTwiddles{Point1::splat(c), Point1::splat(-c)}
                    : FirstStageTwiddles{Point1::load(w + 2 * p + 2), Point1::load(w + 2 * p + 4)};
            const FirstStageTwiddles odd = interpolated(csc1, csc3, e, n);
            splitFirstWithMirror(a, q, 2 * p, q - 2 * p, odd.t01, odd.t23, odd.t01, odd.t23);
            if (p + 1 < eighth)
                splitFirstWithMirror(a, q, 2 * p + 2, q - 2 * p - 2, n.t01, n.t23, n.t01, n.t23);
            e = n;
        }
        splitFirstMid<Point1>(a + 2 * eighth, q, c);
    }

    static void middle1(int m, double* a, const double* w)
    {
        const int q = m >> 2;
        const int eighth = m >> 4;
        splitFirst0<Point1>(a, q);
        middle1Points(a, q, w, 1, eighth);
        splitFirstMid<Point1>(a + 2 * eighth, q, w[1]);
    }

    static void middle2(int m, double* a, const double* w)
    {
        const int q = m >> 2;
        const double c = w[1];
        splitSecond0<Point1>(a, q, c);
        middle2Points(a, q, w, c, 1, m >> 3);
    }
};

// The stages S with the fixed kernels, for the tree.
template <class S> struct WithKernels : S
{
    static void kernel8(double* a, double c) { fftKernel8(a, c); }
    static void kernel8b(double* a, const double* w) { fftKernel8b(a, w); }
    static void kernel16(double* a, const double* w) { fftKernel16(a, w); }
    static void kernel16b(double* a, const double* w) { fftKernel16b(a, w); }
};

// ---- Bit reversal ---------------------------------------------------------------------------

inline void swapPoints(double* a, int i, int r)
{
    const Point1 x = Point1::load(a + 2 * i), y = Point1::load(a + 2 * r);
    y.store(a + 2 * i);
    x.store(a + 2 * r);
}

BW_FFT_INLINE void swapTwo(double* x, double* y)
{
    const Point1 t = Point1::load(x);
    Point1::load(y).store(x);
    t.store(y);
}

// Tiles of 4 x 4 points with their rows `stride` doubles apart: point (s, u) of one tile and
// point (rev2(u), rev2(s)) of its image trade places.
constexpr int kRev2[4] = {0, 2, 1, 3};

BW_FFT_INLINE void swapTiles(double* x, double* y, int stride)
{
#pragma GCC unroll 4
    for (int s = 0; s < 4; ++s)
#pragma GCC unroll 4
        for (int u = 0; u < 4; ++u)
            swapTwo(x + s * stride + 2 * u, y + kRev2[u] * stride + 2 * kRev2[s]);
}

// A tile that is its own image: the six pairs that trade places ((s, u) = (rev2(u), rev2(s))
// for the other four points).
BW_FFT_INLINE void swapWithinTile(double* x, int stride)
{
    const auto at = [&](int s, int u) { return x + s * stride + 2 * u; };
    swapTwo(at(0, 1), at(2, 0));
    swapTwo(at(0, 2), at(1, 0));
    swapTwo(at(0, 3), at(3, 0));
    swapTwo(at(1, 1), at(2, 2));
    swapTwo(at(1, 3), at(3, 2));
    swapTwo(at(2, 3), at(3, 1));
}

// Swaps every point J C K with rev(K) rev(C) rev(J) in tiles of 4 x 4 points: the rows
// J = A + s m/4 (s = 0..3) and the columns K = 4B + u (u = 0..3) of one value of C go to the
// rows rev(4B) + rev2(u) m/4 and the columns 4 rev(4A) + rev2(s) of rev(C), so that a tile's
// four rows and its image's four rows are each one run of four points (a cache line). Slab by
// slab (one C and its reverse), the points swapped stay within a few kilobytes. Needs m >= 4
// (n >= 256).
inline void bitReverseTiled(double* a, const BitReverseLayout& L)
{
    const int m4 = L.m >> 2;
    const int stride = 2 * m4 * L.rowStride; // doubles between the rows of a tile
    for (int c = 0; c < L.middle; ++c)
    {
        const int rc = L.revMiddle(c);
        if (rc < c)
            continue;
        for (int ta = 0; ta < m4; ++ta)
        {
            const int ra = L.rev(4 * ta);
            for (int tb = 0; tb < m4; ++tb)
            {
                const int rb = L.rev(4 * tb);
                double* x = a + 2 * L.index(ta, c, 4 * tb);
                if (rc != c)
                    swapTiles(x, a + 2 * L.index(rb, rc, 4 * ra), stride);
                else if (rb > ta)
                    swapTiles(x, a + 2 * L.index(rb, c, 4 * ra), stride);
                else if (rb == ta)
                    swapWithinTile(x, stride);
                // rb < ta: done from the image tile.
            }
        }
    }
}

inline void bitReverse(int n, const int* ip, double* a)
{
    const BitReverseLayout layout(n, ip);
    if (layout.m >= 4)
        bitReverseTiled(a, layout);
    else
        bitReverseByPoints(a, layout, swapPoints);
}

// ---- Real post-processing -----------------------------------------------------------------------

// Bins k0 .. k1-1 of the post-processing, one per vector; c is the cosine table of nc entries
// and ks its step.
inline void postProcessPoints(int n, double* a, int nc, const double* c, int ks, int k0, int k1)
{
    const Point1 half = Point1::splat(0.5);
    for (int k = k0; k < k1; ++k)
    {
        const int j = 2 * k, m = n - j, kk = k * ks;
        const Point1 wr = half - Point1::splat(c[nc - kk]);
        const Twiddle<Point1> wk = {wr, {_mm_set_pd(c[kk], -c[kk])}};
        const Point1 x = Point1::load(a + j), y = Point1::load(a + m);
        const Point1 d = times(x + negateRe(y), wk); // (a[j] - a[m], a[j+1] + a[m+1]) w
        (x - d).store(a + j);
        (y + negateIm(d)).store(a + m);
    }
}

inline void finalStep(double* a)
{
    const double t = a[0] - a[1];
    a[0] += a[1];
    a[1] = t;
}

// The whole vector form after the tables: complex stage, bit reversal, post-processing.
template <class S, class Post>
inline void transformWith(int n, double* a, const int* ip, int nw, const double* w, int nc)
{
    FftTree<WithKernels<S>>::stagesBeforeBitReversal(n, a, nw, w);
    bitReverse(n, ip, a);
    Post::run(n, a, nc, w + nw, 2 * nc / (n >> 1));
    finalStep(a);
}

// With the tables of the block's own size (cosine step 1), bins k and k + 1 read their
// cosines with one load each: c[k], c[k + 1] and c[nc - k - 1], c[nc - k].
inline void postProcessPairs(int n, double* a, int nc, const double* c)
{
    const Point1 half = Point1::splat(0.5);
    const int end = n >> 2;
    int k = 1;
    for (; k + 1 < end; k += 2)
    {
        const int j = 2 * k, m = n - j;
        const Point1 wi = Point1::load(c + k);
        const Point1 wr = half - Point1::load(c + nc - k - 1); // (wr of k + 1, wr of k)
        const Twiddle<Point1> w0 = {dupIm(wr), negateRe(dupRe(wi))};
        const Twiddle<Point1> w1 = {dupRe(wr), negateRe(dupIm(wi))};
        const Point1 x0 = Point1::load(a + j), y0 = Point1::load(a + m);
        const Point1 x1 = Point1::load(a + j + 2), y1 = Point1::load(a + m - 2);
        const Point1 d0 = times(x0 + negateRe(y0), w0), d1 = times(x1 + negateRe(y1), w1);
        (x0 - d0).store(a + j);
        (y0 + negateIm(d0)).store(a + m);
        (x1 - d1).store(a + j + 2);
        (y1 + negateIm(d1)).store(a + m - 2);
    }
    postProcessPoints(n, a, nc, c, 1, k, end);
}

struct Post1
{
    static void run(int n, double* a, int nc, const double* c, int ks)
    {
        if (ks == 1)
            postProcessPairs(n, a, nc, c);
        else
            postProcessPoints(n, a, nc, c, ks, 1, n >> 2);
    }
};

} // namespace
