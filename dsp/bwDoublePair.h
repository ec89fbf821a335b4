// bwDoublePair: two doubles worked on side by side, one per channel, in one SSE2 register.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The arithmetic of each lane is exactly the double arithmetic of the plain code (one IEEE
// operation per operator, nothing fused or reordered), so a loop over pairs gives each channel
// the samples of the plain loop bit for bit. Without SSE2 the same type holds two plain doubles.
struct bwDoublePair
{
#if defined(__SSE2__)
    __m128d v;

    bwDoublePair() = default;
    // Both lanes x.
    bwDoublePair(double x) : v(_mm_set1_pd(x)) {}
    // Lane 0 a, lane 1 b.
    bwDoublePair(double a, double b) : v(_mm_set_pd(b, a)) {}
    explicit bwDoublePair(__m128d x) : v(x) {}
    // Lane 0 p[0], lane 1 p[1].
    static bwDoublePair load(const double* p)
    {
        return bwDoublePair(_mm_loadu_pd(p));
    }

    // Lane 0 to a, lane 1 to b.
    void store(double& a, double& b) const
    {
        _mm_storel_pd(&a, v);
        _mm_storeh_pd(&b, v);
    }
    // Lane 0 to p[0], lane 1 to p[1].
    void storeTo(double* p) const
    {
        _mm_storeu_pd(p, v);
    }

    friend bwDoublePair operator+(bwDoublePair a, bwDoublePair b)
    {
        return bwDoublePair(_mm_add_pd(a.v, b.v));
    }
    friend bwDoublePair operator-(bwDoublePair a, bwDoublePair b)
    {
        return bwDoublePair(_mm_sub_pd(a.v, b.v));
    }
    friend bwDoublePair operator*(bwDoublePair a, bwDoublePair b)
    {
        return bwDoublePair(_mm_mul_pd(a.v, b.v));
    }
#else
    double lane0, lane1;

    bwDoublePair() = default;
    bwDoublePair(double x) : lane0(x), lane1(x) {}
    bwDoublePair(double a, double b) : lane0(a), lane1(b) {}
    static bwDoublePair load(const double* p)
    {
        return {p[0], p[1]};
    }

    void store(double& a, double& b) const
    {
        a = lane0;
        b = lane1;
    }
    void storeTo(double* p) const
    {
        store(p[0], p[1]);
    }

    friend bwDoublePair operator+(bwDoublePair a, bwDoublePair b)
    {
        return {a.lane0 + b.lane0, a.lane1 + b.lane1};
    }
    friend bwDoublePair operator-(bwDoublePair a, bwDoublePair b)
    {
        return {a.lane0 - b.lane0, a.lane1 - b.lane1};
    }
    friend bwDoublePair operator*(bwDoublePair a, bwDoublePair b)
    {
        return {a.lane0 * b.lane0, a.lane1 * b.lane1};
    }
#endif
};
