// The chain kernel for AVX-512: eight lanes per register, so four sections of both channels, or
// eight sections of one channel, per register. Only this source is compiled for AVX-512 (F, DQ
// and VL, never a fused multiply-add: the build turns contraction off); the chain calls it only
// on a CPU that runs AVX-512. The fill and drain steps keep their idle lanes through the mask
// registers, so they cost what an inner step costs.
#include "bwFilterChainKernel.h"

#if BW_CHAIN_VECTOR_KERNELS
#if !defined(__AVX512F__) || !defined(__AVX512DQ__)
#error "this source is compiled with -mavx512f -mavx512dq"
#endif

#include <immintrin.h>

#include "bwFilterChainSkewed.h"

namespace
{
struct Avx512
{
    using V = __m512d;
    static constexpr int W = 8;
    static V load(const double* p) { return _mm512_load_pd(p); }
    static void store(double* p, V v) { _mm512_store_pd(p, v); }
    static V set1(double v) { return _mm512_set1_pd(v); }
    static V gather(double* const* p, int word)
    {
        return _mm512_set_pd(p[7][word], p[6][word], p[5][word], p[4][word], p[3][word], p[2][word],
                             p[1][word], p[0][word]);
    }
    static V zero() { return _mm512_setzero_pd(); }
    static bool zeros(V v) { return _mm512_cmp_pd_mask(v, zero(), _CMP_EQ_OQ) == 0xff; }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    template <unsigned M> static V addKeep(V old, V a, V b)
    {
        if constexpr (M == 0xff)
            return add(a, b);
        else
            return _mm512_mask_add_pd(old, static_cast<__mmask8>(M), a, b);
    }
    template <unsigned M> static V subKeep(V old, V a, V b)
    {
        if constexpr (M == 0xff)
            return sub(a, b);
        else
            return _mm512_mask_sub_pd(old, static_cast<__mmask8>(M), a, b);
    }
    static V select(__mmask8 mask, V a, V b) { return _mm512_mask_blend_pd(mask, b, a); }
    static __mmask8 valid(const double* order, double t, double tn)
    {
        const V o = load(order);
        return _mm512_cmp_pd_mask(o, set1(t), _CMP_LE_OQ) &
               _mm512_cmp_pd_mask(o, set1(tn), _CMP_GT_OQ);
    }
    // The two lanes 2H, 2H + 1.
    template <int H> static __m128d pair(V v) { return _mm512_extractf64x2_pd(v, H); }
};

// Lanes: four sections of both channels per register, channel a in the even lanes.
struct Avx512Stereo : Avx512
{
    static constexpr int C = 2;
    static V input(const double* a, const double* b, int t)
    {
        return _mm512_zextpd128_pd512(_mm_loadh_pd(_mm_load_sd(a + t), b + t));
    }
    static V enter(V x, V last)
    {
        const __m512i index = _mm512_set_epi64(13, 12, 11, 10, 9, 8, 1, 0);
        return _mm512_permutex2var_pd(x, index, last);
    }
    template <int P> static void put(V y, double* a, double* b, int i)
    {
        const __m128d h = pair<P>(y);
        _mm_storel_pd(a + i, h);
        _mm_storeh_pd(b + i, h);
    }
};

// Lanes: eight sections of one channel per register.
struct Avx512Mono : Avx512
{
    static constexpr int C = 1;
    static V input(const double* a, const double*, int t)
    {
        return _mm512_zextpd128_pd512(_mm_load_sd(a + t));
    }
    static V enter(V x, V last)
    {
        const __m512i index = _mm512_set_epi64(14, 13, 12, 11, 10, 9, 8, 0);
        return _mm512_permutex2var_pd(x, index, last);
    }
    template <int P> static void put(V y, double* a, double*, int i)
    {
        const __m128d h = pair<P / 2>(y);
        if constexpr (P % 2 == 0)
            _mm_storel_pd(a + i, h);
        else
            _mm_storeh_pd(a + i, h);
    }
};
} // namespace

bool bwChainRunAvx512(const bwChainGroup& group, int frames)
{
    if (group.channels == 2)
        return bwRunSkewedChain<Avx512Stereo, kChainAvx512PairRegisters>(group, frames);
    else
        return bwRunSkewedChain<Avx512Mono, kChainAvx512Registers>(group, frames);
}

#endif
