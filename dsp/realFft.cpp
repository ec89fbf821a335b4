// Split-radix real FFT on caller-owned tables: the plain form, the table builders and the
// choice of form. The tree of stages and kernels is in realFftTree.h, the vector forms in
// realFftSse2.cpp and realFftAvx.cpp.
//
// The complex stage works on interleaved points (a[2p] real, a[2p+1] imaginary part).
//
// Twiddle table layout (w, nw entries): a main table of nw/2 entries followed by halved
// sub-tables, the one for size s (a fresh table of s entries would hold the same values)
// starting at w[nw - s]. A sub-table of s entries, h = s/2, d = (pi/4)/h, holds
//   [0] 1, [1] cos(pi/4), [2] 0.5/cos(2d), [3] 0.5/cos(6d)    (h > 4)
//   [2] cos(2d), [3] sin(2d)                                  (h = 4)
//   [j..j+3] cos(jd), sin(jd), cos(3jd), -sin(3jd)            j = 4, 8, ... below h
// Each stage reads its twiddles from the sub-table its block size calls for, so one table
// serves every size up to 4 nw with bit-identical results.

#include "realFft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "realFftSimd.h"
#include "realFftTree.h"

#include "bwMathConstants.h"

namespace
{

// ---- One point of a split-radix stage -------------------------------------------------------
// q is the quarter length in doubles, j the index (in doubles) of point p of the first quarter.
// (w1r, w1i) and (w3r, w3i) are the twiddles of the second and the fourth output quarter.

struct Point
{
    double r, i;
};

// Stores y times (wr + i wi) at p.
inline void storeTimes(double* p, Point y, double wr, double wi)
{
    p[0] = wr * y.r - wi * y.i;
    p[1] = wr * y.i + wi * y.r;
}

inline void store(double* p, Point y)
{
    p[0] = y.r;
    p[1] = y.i;
}

// Quarters 2 and 3 of a first-form point before their twiddles.
struct FirstRest
{
    Point y1, y3;
};

// What every first-form point shares: stores (z0 + z2) +- (z1 + z3) in quarters 0 and 1 at p0
// and returns d1 + i d3 and d1 - i d3 (d1 = z0 - z2, d3 = z1 - z3).
inline FirstRest splitFirstSums(double* p0, int q)
{
    double* p1 = p0 + q;
    const double* p2 = p1 + q;
    const double* p3 = p2 + q;
    const double x0r = p0[0] + p2[0], x0i = p0[1] + p2[1];
    const double x1r = p0[0] - p2[0], x1i = p0[1] - p2[1];
    const double x2r = p1[0] + p3[0], x2i = p1[1] + p3[1];
    const double x3r = p1[0] - p3[0], x3i = p1[1] - p3[1];
    p0[0] = x0r + x2r;
    p0[1] = x0i + x2i;
    p1[0] = x0r - x2r;
    p1[1] = x0i - x2i;
    return {{x1r - x3i, x1i + x3r}, {x1r + x3i, x1i - x3r}};
}

// First form: quarters (z0 + z2) +- (z1 + z3) untwiddled, (d1 +- i d3) times W^p and W^3p.
inline void splitFirst(double* a, int q, int j, double w1r, double w1i, double w3r, double w3i)
{
    double* p2 = a + j + 2 * q;
    const FirstRest y = splitFirstSums(a + j, q);
    storeTimes(p2, y.y1, w1r, w1i);
    storeTimes(p2 + q, y.y3, w3r, w3i);
}

// First form at p = 0 (all twiddles 1).
inline void splitFirst0(double* a, int q)
{
    double* p2 = a + 2 * q;
    const FirstRest y = splitFirstSums(a, q);
    store(p2, y.y1);
    store(p2 + q, y.y3);
}

// First form at p = M/8: W^p = e^(i pi/4), W^3p = e^(3i pi/4); c = cos(pi/4).
inline void splitFirstMid(double* a, int q, int j, double c)
{
    double* p2 = a + j + 2 * q;
    double* p3 = p2 + q;
    const FirstRest y = splitFirstSums(a + j, q);
    p2[0] = c * (y.y1.r - y.y1.i);
    p2[1] = c * (y.y1.i + y.y1.r);
    p3[0] = -c * (y.y3.r + y.y3.i);
    p3[1] = c * (y.y3.r - y.y3.i);
}

// Second form: with x0,1 = z0 +- i z2 and x2,3 = z1 +- i z3 (w = e^(i pi/4), c = cos(pi/4)),
// quarters (x0 +- w x2) times V^p and (x1 +- i w x3) times V^3p; untwiddled at p = 0 (V^0 = 1).
template <bool Twiddled>
inline void splitSecondAt(double* p0, int q, double c, double v1r, double v1i, double v3r,
                          double v3i)
{
    double* p1 = p0 + q;
    double* p2 = p1 + q;
    double* p3 = p2 + q;
    const double x0r = p0[0] - p2[1], x0i = p0[1] + p2[0];
    const double x1r = p0[0] + p2[1], x1i = p0[1] - p2[0];
    const double x2r = p1[0] - p3[1], x2i = p1[1] + p3[0];
    const double x3r = p1[0] + p3[1], x3i = p1[1] - p3[0];
    const double ur = c * (x2r - x2i), ui = c * (x2i + x2r);  // w x2
    const double vr = -c * (x3i + x3r), vi = c * (x3r - x3i); // i w x3
    const Point y0 = {x0r + ur, x0i + ui}, y1 = {x0r - ur, x0i - ui};
    const Point y2 = {x1r + vr, x1i + vi}, y3 = {x1r - vr, x1i - vi};
    if constexpr (Twiddled)
    {
        storeTimes(p0, y0, v1r, v1i);
        storeTimes(p1, y1, v1r, v1i);
        storeTimes(p2, y2, v3r, v3i);
        storeTimes(p3, y3, v3r, v3i);
    }
    else
    {
        store(p0, y0);
        store(p1, y1);
        store(p2, y2);
        store(p3, y3);
    }
}

inline void splitSecond(double* a, int q, int j, double c, double v1r, double v1i, double v3r,
                        double v3i)
{
    splitSecondAt<true>(a + j, q, c, v1r, v1i, v3r, v3i);
}

inline void splitSecond0(double* a, int q, double c)
{
    splitSecondAt<false>(a, q, c, 1.0, 0.0, 1.0, 0.0);
}

// ---- Two-point transforms (the last step of the 8-point kernels) ----------------------------

inline void dft2First(double* a)
{
    const double xr = a[0] - a[2], xi = a[1] - a[3];
    a[0] += a[2];
    a[1] += a[3];
    a[2] = xr;
    a[3] = xi;
}

// Odd transform of two points: (z0 + i z1, z0 - i z1).
inline void dft2Second(double* a)
{
    const double xr = a[0] + a[3], xi = a[1] - a[2];
    a[0] -= a[3];
    a[1] += a[2];
    a[2] = xr;
    a[3] = xi;
}

// ---- Fixed kernels ---------------------------------------------------------------------------

// 8 points, first form; c = cos(pi/4).
void fftKernel8(double* a, double c)
{
    splitFirst0(a, 4);
    splitFirstMid(a, 4, 2, c);
    dft2First(a);
    dft2Second(a + 4);
    dft2First(a + 8);
    dft2First(a + 12);
}

// 8 points, second form; w is the sub-table of 8 entries (cos(pi/4), cos(pi/8), sin(pi/8)).
void fftKernel8b(double* a, const double* w)
{
    const double c = w[1], c8 = w[2], s8 = w[3];
    splitSecond0(a, 4, c);
    splitSecond(a, 4, 2, c, c8, s8, s8, c8);
    dft2First(a);
    dft2Second(a + 4);
    dft2First(a + 8);
    dft2Second(a + 12);
}

// 16 points, first form; w is the sub-table of 8 entries.
void fftKernel16(double* a, const double* w)
{
    const double c = w[1], c8 = w[2], s8 = w[3];
    splitFirst0(a, 8);
    splitFirst(a, 8, 2, c8, s8, s8, c8);
    splitFirstMid(a, 8, 4, c);
    splitFirst(a, 8, 6, s8, c8, -c8, -s8);
    splitFirst0(a, 2);
    splitSecond0(a + 8, 2, c);
    splitFirst0(a + 16, 2);
    splitFirst0(a + 24, 2);
}

// 16 points, second form; w is the sub-table of 32 entries (angles of pi/16 steps).
void fftKernel16b(double* a, const double* w)
{
    const double c = w[1];
    splitSecond0(a, 8, c);
    splitSecond(a, 8, 2, c, w[4], w[5], w[6], -w[7]);
    splitSecond(a, 8, 4, c, w[8], w[9], w[10], -w[11]);
    splitSecond(a, 8, 6, c, w[12], w[13], w[14], -w[15]);
    splitFirst0(a, 2);
    splitSecond0(a + 8, 2, c);
    splitFirst0(a + 16, 2);
    splitSecond0(a + 24, 2, c);
}

// ---- Stages ---------------------------------------------------------------------------------

// The first stage over the whole block of n doubles, first form, with the sub-table of n/4
// entries. That table holds the twiddles of the even points only; the odd ones are
// interpolated, cos((a + b)/2) = (cos a + cos b) / (2 cos((a - b)/2)), with the stored
// 0.5/cos factors.
void fftFirstStageForward(int n, double* a, const double* w)
{
    const int q = n >> 2;      // quarter, doubles
    const int eighth = n >> 4; // M/8 in points, M = n/2
    const double c = w[1], csc1 = w[2], csc3 = w[3];
    splitFirst0(a, q);
    // Twiddles of the previous even point; (cos, sin, cos 3, -sin 3) as stored.
    double e1r = 1.0, e1i = 0.0, e3r = 1.0, e3i = 0.0;
    for (int p = 1; p < eighth; ++p)
    {
        double w1r, w1i, w3r, w3i;
        if ((p & 1) == 0)
        {
            const double* t = w + 2 * p;
            w1r = t[0];
            w1i = t[1];
            w3r = t[2];
            w3i = t[3];
            e1r = w1r;
            e1i = w1i;
            e3r = w3r;
            e3i = w3i;
        }
        else
        {
            double n1r, n1i, n3r, n3i;
            if (p + 1 == eighth)
            {
                n1r = c;
                n1i = c;
                n3r = -c;
                n3i = -c;
            }
            else
            {
                const double* t = w + 2 * (p + 1);
                n1r = t[0];
                n1i = t[1];
                n3r = t[2];
                n3i = t[3];
            }
            w1r = csc1 * (e1r + n1r);
            w1i = csc1 * (e1i + n1i);
            w3r = csc3 * (e3r + n3r);
            w3i = csc3 * (e3i + n3i);
        }
        // w3i is -sin(3 theta). The mirrored point M/4 - p has W = (sin, cos) and
        // W^3 = (-sin 3 theta, -cos 3 theta).
        splitFirst(a, q, 2 * p, w1r, w1i, w3r, -w3i);
        splitFirst(a, q, q - 2 * p, w1i, w1r, w3i, -w3r);
    }
    splitFirstMid(a, q, 2 * eighth, c);
}

// A middle stage over m doubles, first form; w is the sub-table of m/2 entries, which holds
// W^p and W^3p directly for p below M/8 (M = m/2 points).
void fftMiddleStage1(int m, double* a, const double* w)
{
    const int q = m >> 2;
    const int eighth = m >> 4;
    splitFirst0(a, q);
    for (int p = 1; p < eighth; ++p)
    {
        const double* t = w + 4 * p;
        const double w1r = t[0], w1i = t[1], w3r = t[2], w3i = t[3];
        splitFirst(a, q, 2 * p, w1r, w1i, w3r, -w3i);
        splitFirst(a, q, q - 2 * p, w1i, w1r, w3i, -w3r);
    }
    splitFirstMid(a, q, 2 * eighth, w[1]);
}

// A middle stage over m doubles, second form; w is the sub-table of m entries, which holds
// V^p and V^3p for every p below M/4.
void fftMiddleStage2(int m, double* a, const double* w)
{
    const int q = m >> 2;
    const int quarter = m >> 3;
    const double c = w[1];
    splitSecond0(a, q, c);
    for (int p = 1; p < quarter; ++p)
    {
        const double* t = w + 4 * p;
        splitSecond(a, q, 2 * p, c, t[0], t[1], t[2], -t[3]);
    }
}

inline void swapPoints(double* a, int i, int r)
{
    double* x = a + 2 * i;
    double* y = a + 2 * r;
    const double tr = x[0], ti = x[1];
    x[0] = y[0];
    x[1] = y[1];
    y[0] = tr;
    y[1] = ti;
}

// Permutes the n/2 points of a (n > 32) from bit-reversed to natural order.
void fftBitReverse(int n, const int* ip, double* a)
{
    bitReverseByPoints(a, BitReverseLayout(n, ip), swapPoints);
}

// The plain stages and kernels, for the tree.
struct PlainStages
{
    static void first(int n, double* a, const double* w) { fftFirstStageForward(n, a, w); }
    static void middle1(int m, double* a, const double* w) { fftMiddleStage1(m, a, w); }
    static void middle2(int m, double* a, const double* w) { fftMiddleStage2(m, a, w); }
    static void kernel8(double* a, double c) { fftKernel8(a, c); }
    static void kernel8b(double* a, const double* w) { fftKernel8b(a, w); }
    static void kernel16(double* a, const double* w) { fftKernel16(a, w); }
    static void kernel16b(double* a, const double* w) { fftKernel16b(a, w); }
};

// Fixed bit reversal of 16 points.
void fftBitReverse16(double* a)
{
    swapPoints(a, 1, 8);
    swapPoints(a, 2, 4);
    swapPoints(a, 3, 12);
    swapPoints(a, 5, 10);
    swapPoints(a, 7, 14);
    swapPoints(a, 11, 13);
}

// Bit-reversal index table for a twiddle table of nw entries (nw > 8), at ip[2] on.
void makeBitReverseTable(int nw, int* ip)
{
    ip[2] = 0;
    ip[3] = 16;
    int m = 2;
    for (int l = nw; l > 32; l >>= 2)
    {
        const int m2 = m << 1;
        const int q = m2 << 3;
        for (int j = m; j < m2; ++j)
        {
            const int p = ip[j] << 2;
            ip[m + j] = p;
            ip[m2 + j] = p + q;
        }
        m = m2;
    }
}

// Turns the complex transform of the n/2 points x[2p] + i x[2p+1] into the transform of the n
// real samples (bins 1 .. n/4 - 1 and their mirrors; bin n/4 is already right). c is the
// cosine table of nc entries.
void realPostProcess(int n, double* a, int nc, const double* c)
{
    const int ks = 2 * nc / (n >> 1);
    int kk = 0;
    for (int k = 1; k < (n >> 2); ++k)
    {
        const int j = 2 * k;
        const int m = n - j;
        kk += ks;
        const double wr = 0.5 - c[nc - kk];
        const double wi = c[kk];
        const double xr = a[j] - a[m];
        const double xi = a[j + 1] + a[m + 1];
        const double yr = wr * xr - wi * xi;
        const double yi = wr * xi + wi * xr;
        a[j] -= yr;
        a[j + 1] -= yi;
        a[m] += yr;
        a[m + 1] -= yi;
    }
}

} // namespace

int realFftWorkEntries(int n)
{
    return static_cast<int>(std::sqrt(static_cast<float>(n / 2))) + 3;
}

void makeTwiddleTable(int nw, int* ip, double* w)
{
    ip[0] = nw;
    ip[1] = 1;
    if (nw <= 2)
        return;
    int h = nw >> 1;
    const double d = kQuarterPi / h;
    const double c4 = std::cos(d * h);
    w[0] = 1.0;
    w[1] = c4;
    if (h == 4)
    {
        w[2] = std::cos(d * 2);
        w[3] = std::sin(d * 2);
    }
    else if (h > 4)
    {
        makeBitReverseTable(nw, ip);
        w[2] = 0.5 / std::cos(d * 2);
        w[3] = 0.5 / std::cos(d * 6);
        const double d3 = 3.0 * d;
        for (int j = 4; j < h; j += 4)
        {
            w[j] = std::cos(d * j);
            w[j + 1] = std::sin(d * j);
            w[j + 2] = std::cos(d3 * j);
            w[j + 3] = -std::sin(d3 * j);
        }
    }
    // Halved sub-tables behind the main one, each holding what a fresh table of its size would.
    int b0 = 0;
    while (h > 2)
    {
        const int b1 = b0 + h;
        h >>= 1;
        w[b1] = 1.0;
        w[b1 + 1] = c4;
        if (h == 4)
        {
            w[b1 + 2] = w[b0 + 4];
            w[b1 + 3] = w[b0 + 5];
        }
        else if (h > 4)
        {
            w[b1 + 2] = 0.5 / w[b0 + 4];
            w[b1 + 3] = 0.5 / w[b0 + 6];
            for (int j = 4; j < h; j += 4)
            {
                w[b1 + j] = w[b0 + 2 * j];
                w[b1 + j + 1] = w[b0 + 2 * j + 1];
                w[b1 + j + 2] = w[b0 + 2 * j + 2];
                w[b1 + j + 3] = w[b0 + 2 * j + 3];
            }
        }
        b0 = b1;
    }
}

void makeCosineTable(int nc, int* ip, double* c)
{
    ip[1] = nc;
    if (nc <= 1)
        return;
    const int h = nc >> 1;
    const double d = kQuarterPi / h;
    c[0] = std::cos(d * h);
    c[h] = 0.5 * c[0];
    for (int j = 1; j < h; ++j)
    {
        c[j] = 0.5 * std::cos(d * j);
        c[nc - j] = 0.5 * std::sin(d * j);
    }
}

void complexFftForwardCore(int n, double* a, int* ip, int nw, double* w)
{
    if (n > 32)
    {
        FftTree<PlainStages>::stagesBeforeBitReversal(n, a, nw, w);
        fftBitReverse(n, ip, a);
    }
    else if (n == 32)
    {
        fftKernel16(a, w + nw - 8);
        fftBitReverse16(a);
    }
    else if (n == 16)
    {
        fftKernel8(a, w[1]);
        swapPoints(a, 1, 4);
        swapPoints(a, 3, 6);
    }
    else if (n == 8)
    {
        // Four points: one first-form split into single points, then the bit reversal.
        splitFirst0(a, 2);
        swapPoints(a, 1, 2);
    }
    else if (n == 4)
    {
        dft2First(a);
    }
}

namespace
{
bool cpuHasAvx()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

RealFftPath choosePath()
{
    RealFftPath path = RealFftPath::plain;
    if (realFftPathAvailable(RealFftPath::avx))
        path = RealFftPath::avx;
    else if (realFftPathAvailable(RealFftPath::sse2))
        path = RealFftPath::sse2;
    const char* wanted = std::getenv("BW_FFT_PATH");
    if (wanted == nullptr)
        return path;
    if (std::strcmp(wanted, "plain") == 0)
        return RealFftPath::plain;
    if (std::strcmp(wanted, "sse2") == 0 && realFftPathAvailable(RealFftPath::sse2))
        return RealFftPath::sse2;
    return path;
}

// The plain form after the tables.
void transformPlain(int n, double* a, int* ip, int nw, double* w, int nc)
{
    if (n >= 4)
        complexFftForwardCore(n, a, ip, nw, w);
    if (n > 4)
        realPostProcess(n, a, nc, w + nw);
    const double t = a[0] - a[1];
    a[0] += a[1];
    a[1] = t;
}
} // namespace

bool realFftPathAvailable(RealFftPath path)
{
    switch (path)
    {
    case RealFftPath::plain:
        return true;
    case RealFftPath::sse2:
        return realFftSimd::built();
    case RealFftPath::avx:
        return realFftSimd::built() && cpuHasAvx();
    }
    return false;
}

RealFftPath realFftChosenPath()
{
    static const RealFftPath path = choosePath();
    return path;
}

void realFft(int n, int direction, double* a, int* fftBitReverseWork, double* fftTrigTable)
{
    realFftOn(realFftChosenPath(), n, direction, a, fftBitReverseWork, fftTrigTable);
}

void realFftOn(RealFftPath path, int n, int direction, double* a, int* fftBitReverseWork,
               double* fftTrigTable)
{
    if (direction != 1 || n < 2)
        return;
    int* ip = fftBitReverseWork;
    double* w = fftTrigTable;
    int nw = ip[0];
    if (static_cast<long long>(n) > 4LL * nw)
    {
        nw = n >> 2;
        makeTwiddleTable(nw, ip, w);
    }
    int nc = ip[1];
    if (static_cast<long long>(n) > 4LL * nc)
    {
        nc = n >> 2;
        makeCosineTable(nc, ip, w + nw);
    }
    // The vector forms take blocks from 64 doubles on; an unavailable form falls back to the
    // plain one.
    if (n < 64 || !realFftPathAvailable(path))
        path = RealFftPath::plain;
    switch (path)
    {
    case RealFftPath::avx:
        realFftSimd::transformAvx(n, a, ip, nw, w, nc);
        break;
    case RealFftPath::sse2:
        realFftSimd::transformSse2(n, a, ip, nw, w, nc);
        break;
    case RealFftPath::plain:
        transformPlain(n, a, ip, nw, w, nc);
        break;
    }
}
