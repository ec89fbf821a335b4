// The chain kernel for AVX: four lanes per register, so two sections of both channels, or four
// sections of one channel, per register. Only this source is compiled for AVX (no FMA); the
// chain calls it only on a CPU that runs AVX.
#include "bwFilterChainKernel.h"

#if BW_CHAIN_VECTOR_KERNELS
#if !defined(__AVX__)
#error "this source is compiled with -mavx"
#endif

#include <immintrin.h>

#include "bwFilterChainSkewed.h"

namespace
{
struct Avx
{
    using V = __m256d;
    static constexpr int W = 4;
    static V load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, V v) { _mm256_store_pd(p, v); }
    static V set1(double v) { return _mm256_set1_pd(v); }
    // Lanes 0 and 2 (1 and 3) in the halves of one vector, so that unpacking pairs them.
    static void loadStates(double* const* p, V& s1, V& s2)
    {
        const V a =
            _mm256_insertf128_pd(_mm256_zextpd128_pd256(_mm_loadu_pd(p[0])), _mm_loadu_pd(p[2]), 1);
        const V b =
            _mm256_insertf128_pd(_mm256_zextpd128_pd256(_mm_loadu_pd(p[1])), _mm_loadu_pd(p[3]), 1);
        s1 = _mm256_unpacklo_pd(a, b);
        s2 = _mm256_unpackhi_pd(a, b);
    }
    static void storeStates(double* const* p, V s1, V s2)
    {
        const V a = _mm256_unpacklo_pd(s1, s2), b = _mm256_unpackhi_pd(s1, s2);
        _mm_storeu_pd(p[0], _mm256_castpd256_pd128(a));
        _mm_storeu_pd(p[2], _mm256_extractf128_pd(a, 1));
        _mm_storeu_pd(p[1], _mm256_castpd256_pd128(b));
        _mm_storeu_pd(p[3], _mm256_extractf128_pd(b, 1));
    }
    static V zero() { return _mm256_setzero_pd(); }
    static bool zeros(V v)
    {
        return _mm256_movemask_pd(_mm256_cmp_pd(v, zero(), _CMP_EQ_OQ)) == 15;
    }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    template <unsigned M> static V addKeep(V old, V a, V b)
    {
        if constexpr (M == 15)
            return add(a, b);
        else
            return _mm256_blend_pd(old, add(a, b), M);
    }
    template <unsigned M> static V subKeep(V old, V a, V b)
    {
        if constexpr (M == 15)
            return sub(a, b);
        else
            return _mm256_blend_pd(old, sub(a, b), M);
    }
    static V valid(const double* order, double t, double tn)
    {
        const V o = load(order);
        return _mm256_and_pd(_mm256_cmp_pd(o, set1(t), _CMP_LE_OQ),
                             _mm256_cmp_pd(o, set1(tn), _CMP_GT_OQ));
    }
    // The two lanes of half H.
    template <int H> static __m128d half(V v)
    {
        if constexpr (H == 0)
            return _mm256_castpd256_pd128(v);
        else
            return _mm256_extractf128_pd(v, 1);
    }
};

// Lanes: two sections of both channels per register, one in each half.
struct AvxStereo : Avx
{
    static constexpr int C = 2;
    static V input(const double* a, const double* b, int t)
    {
        return _mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(a + t), b + t));
    }
    static V enter(V x, V last) { return _mm256_insertf128_pd(x, half<0>(last), 1); }
    template <int P> static void put(V y, double* a, double* b, int i)
    {
        const __m128d h = half<P>(y);
        _mm_storel_pd(a + i, h);
        _mm_storeh_pd(b + i, h);
    }
};

// Lanes: four sections of one channel per register.
struct AvxMono : Avx
{
    static constexpr int C = 1;
    static V input(const double* a, const double*, int t)
    {
        return _mm256_castpd128_pd256(_mm_load_sd(a + t));
    }
    // {x, last[0], last[1], last[2]}, by halves: a move across the halves of a register costs
    // several times an in-half one on CPUs that split 256-bit operations.
    static V enter(V x, V last)
    {
        const __m128d low = half<0>(last);
        const __m128d high = _mm_shuffle_pd(low, half<1>(last), 1);
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(half<0>(x), low)), high,
                                    1);
    }
    template <int P> static void put(V y, double* a, double*, int i)
    {
        const __m128d h = half<P / 2>(y);
        if constexpr (P % 2 == 0)
            _mm_storel_pd(a + i, h);
        else
            _mm_storeh_pd(a + i, h);
    }
};
} // namespace

bool bwChainRunAvx(const bwChainGroup& group, int frames)
{
    if (group.channels == 2)
        return bwRunSkewedChain<AvxStereo, kChainAvxRegisters>(group, frames);
    else
        return bwRunSkewedChain<AvxMono, kChainAvxRegisters>(group, frames);
}

#endif
