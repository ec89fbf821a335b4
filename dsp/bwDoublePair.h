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

    double first() const
    {
        return _mm_cvtsd_f64(v);
    }
    double second() const
    {
        return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    }
    // Lane 0 to a, lane 1 to b.
    void store(double& a, double& b) const
    {
        _mm_storel_pd(&a, v);
        _mm_storeh_pd(&b, v);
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
    double a_, b_;

    bwDoublePair() = default;
    bwDoublePair(double x) : a_(x), b_(x) {}
    bwDoublePair(double a, double b) : a_(a), b_(b) {}

    double first() const
    {
        return a_;
    }
    double second() const
    {
        return b_;
    }
    void store(double& a, double& b) const
    {
        a = a_;
        b = b_;
    }

    friend bwDoublePair operator+(bwDoublePair a, bwDoublePair b)
    {
        return {a.a_ + b.a_, a.b_ + b.b_};
    }
    friend bwDoublePair operator-(bwDoublePair a, bwDoublePair b)
    {
        return {a.a_ - b.a_, a.b_ - b.b_};
    }
    friend bwDoublePair operator*(bwDoublePair a, bwDoublePair b)
    {
        return {a.a_ * b.a_, a.b_ * b.b_};
    }
#endif
};
