// The chain kernel for SSE2, the x86-64 baseline: two lanes per register, so one section of
// both channels, or two sections of one channel, per register.
#include "bwFilterChainKernel.h"

#if BW_CHAIN_VECTOR_KERNELS

#include <emmintrin.h>

#include "bwFilterChainSkewed.h"

namespace
{
struct Sse2
{
    using V = __m128d;
    static constexpr int W = 2;
    // Needs p on a 16-byte boundary, as store does; loadStates and storeStates use the unaligned
    // forms, so state pairs may sit at any double.
    static V load(const double* p) { return _mm_load_pd(p); }
    static void store(double* p, V v) { _mm_store_pd(p, v); }
    static V set1(double v) { return _mm_set1_pd(v); }
    // Transposes two pairs: p[0] = {1, 2} and p[1] = {3, 4} give s1 = {1, 3} and s2 = {2, 4}.
    // storeStates applies the same unpacking, which is its own inverse.
    static void loadStates(double* const* p, V& s1, V& s2)
    {
        const V a = _mm_loadu_pd(p[0]), b = _mm_loadu_pd(p[1]);
        s1 = _mm_unpacklo_pd(a, b);
        s2 = _mm_unpackhi_pd(a, b);
    }
    static void storeStates(double* const* p, V s1, V s2)
    {
        _mm_storeu_pd(p[0], _mm_unpacklo_pd(s1, s2));
        _mm_storeu_pd(p[1], _mm_unpackhi_pd(s1, s2));
    }
    static V zero() { return _mm_setzero_pd(); }
    // True only when both lanes compare equal to zero; -0.0 counts as zero, NaN does not.
    static bool zeros(V v) { return _mm_movemask_pd(_mm_cmpeq_pd(v, zero())) == 3; }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    // Blends bit by bit, so each mask lane must be all ones (takes a) or all zeros (takes b).
    static V select(V mask, V a, V b)
    {
        return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
    }
    // The lanes of bit mask M as a selection mask.
    template <unsigned M> static V lanes()
    {
        // _mm_set_epi64x takes the high lane first, so bit 0 of M governs the low lane: M = 1
        // selects only that one.
        return _mm_castsi128_pd(_mm_set_epi64x(M & 2 ? -1 : 0, M & 1 ? -1 : 0));
    }
    // Lanes outside M keep old bit for bit; with both lanes selected the blend is skipped.
    template <unsigned M> static V addKeep(V old, V a, V b)
    {
        if constexpr (M == 3)
            return add(a, b);
        else
            return select(lanes<M>(), add(a, b), old);
    }
    template <unsigned M> static V subKeep(V old, V a, V b)
    {
        if constexpr (M == 3)
            return sub(a, b);
        else
            return select(lanes<M>(), sub(a, b), old);
    }
    // Selects the lanes with tn < order <= t: for t = 5 and tn = 3, orders 4 and 5 pass and 3 does
    // not.
    static V valid(const double* order, double t, double tn)
    {
        const V o = load(order);
        return _mm_and_pd(_mm_cmple_pd(o, set1(t)), _mm_cmpgt_pd(o, set1(tn)));
    }
};

// Lanes: one section of both channels per register.
struct Sse2Stereo : Sse2
{
    static constexpr int C = 2;
    static V input(const double* a, const double* b, int t)
    {
        return _mm_loadh_pd(_mm_load_sd(a + t), b + t);
    }
    static V enter(V x, V) { return x; }
    template <int P> static void put(V y, double* a, double* b, int i)
    {
        _mm_storel_pd(a + i, y);
        _mm_storeh_pd(b + i, y);
    }
};

// Lanes: two sections of one channel per register.
struct Sse2Mono : Sse2
{
    static constexpr int C = 1;
    static V input(const double* a, const double*, int t) { return _mm_load_sd(a + t); }
    // Moves the low lane of last up beside the new sample: x = {5, 0} and last = {7, 9} give {5,
    // 7}.
    static V enter(V x, V last) { return _mm_unpacklo_pd(x, last); }
    // P names the lane that is written, 0 the low and any other value the high.
    template <int P> static void put(V y, double* a, double*, int i)
    {
        if constexpr (P == 0)
            _mm_storel_pd(a + i, y);
        else
            _mm_storeh_pd(a + i, y);
    }
};
} // namespace

bool bwChainRunSse2(const bwChainGroup& group, int frames)
{
    // Every channel count other than 2 takes the mono path, which never touches the second
    // channel's pointer.
    if (group.channels == 2)
        return bwRunSkewedChain<Sse2Stereo, kChainSse2Registers>(group, frames);
    else
        return bwRunSkewedChain<Sse2Mono, kChainSse2Registers>(group, frames);
}

#endif
