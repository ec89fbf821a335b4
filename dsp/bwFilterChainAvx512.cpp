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

#include <array>
#include <type_traits>
#include <utility>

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
    // The even lanes' state pairs in the quarters of one vector, the odd lanes' in another, so
    // that unpacking pairs them.
    template <int Odd> static V statePairs(double* const* p)
    {
        V v = _mm512_zextpd128_pd512(_mm_loadu_pd(p[Odd]));
        v = _mm512_insertf64x2(v, _mm_loadu_pd(p[2 + Odd]), 1);
        v = _mm512_insertf64x2(v, _mm_loadu_pd(p[4 + Odd]), 2);
        return _mm512_insertf64x2(v, _mm_loadu_pd(p[6 + Odd]), 3);
    }
    static void loadStates(double* const* p, V& s1, V& s2)
    {
        const V a = statePairs<0>(p), b = statePairs<1>(p);
        s1 = _mm512_maskz_unpacklo_pd(0xff, a, b);
        s2 = _mm512_maskz_unpackhi_pd(0xff, a, b);
    }
    template <int Odd> static void putStatePairs(double* const* p, V v)
    {
        _mm_storeu_pd(p[Odd], _mm512_extractf64x2_pd(v, 0));
        _mm_storeu_pd(p[2 + Odd], _mm512_extractf64x2_pd(v, 1));
        _mm_storeu_pd(p[4 + Odd], _mm512_extractf64x2_pd(v, 2));
        _mm_storeu_pd(p[6 + Odd], _mm512_extractf64x2_pd(v, 3));
    }
    static void storeStates(double* const* p, V s1, V s2)
    {
        putStatePairs<0>(p, _mm512_maskz_unpacklo_pd(0xff, s1, s2));
        putStatePairs<1>(p, _mm512_maskz_unpackhi_pd(0xff, s1, s2));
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

// ---- the conveyor ----------------------------------------------------------------------------
//
// One channel's whole run of sections in units of eight consecutive ones: lane k of unit u is
// section 8u + k, which at step t works on sample t - 8u - k, so a lane takes the output of the
// lane below it from the step before, and lane 0 that of the unit below's lane 7. A block of n
// frames keeps K = ceil(n / 8) + 1 units in registers, in slots 0 .. K - 1 from the oldest up.
// Every eight steps (a period) the unit in slot 0 has finished the block and leaves, the others
// move down a slot, and the next unit enters slot K - 1. So a unit fills and drains only against
// its own eight lanes while the others keep the step busy: in each step one slot fills (the lanes
// that have reached the block), one or two drain (those that have not left it), and the slots
// between them do inner steps. Which lanes of a slot work depends only on the slot, the step within
// the period and n, so the masks are set once per block.
//
// The first K - 1 periods fill the conveyor: only the slots from the first unit up hold units, and
// the first unit's lane 0 takes the channel's samples. The last K periods empty it: the slots
// above the last unit stay empty, and the last real section's lane gives the output.
template <int K> struct Conveyor
{
    using V = Avx512::V;
    static constexpr int kTop = K - 1;

    struct Slots
    {
        V s1[K], s2[K], y[K];
    };

    // What every period of one block reads.
    struct Block
    {
        const bwChainLanes* units;
        double* x;
        int n;
        int last;        // the last real section: its sample t - last is the block's output
        __m512i outLane; // that section's lane in the last unit
        __mmask8 drain0[8], drain1[8];
        V nan; // x - x of the states that left: NaN once one was not finite
    };

    template <int... P, class F>
    [[gnu::always_inline]] static inline void forEach(std::integer_sequence<int, P...>,
                                                      [[maybe_unused]] F f)
    {
        (f(std::integral_constant<int, P>{}), ...);
    }

    // Slot P's step at t (step phi of its period), the slot below still holding its output from
    // the step before; with kInject the slot takes the channel's sample t at lane 0 instead.
    template <int P, bool kInject>
    [[gnu::always_inline]] static inline void slotStep(Slots& c, const Block& b,
                                                       const bwChainLanes& l, int t, int phi)
    {
        V below;
        if constexpr (kInject)
            below = _mm512_set1_pd(b.x[t < b.n ? t : b.n - 1]);
        else if constexpr (P == 0)
            below = c.y[0]; // lane 0 of slot 0 never works
        else
            below = c.y[P - 1];
        // (The mask only keeps the compiler from warning about the plain form's undefined source.)
        const V x = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(c.y[P]),
                                                                  _mm512_castpd_si512(below), 7));
        const bwChainSectionStep<Avx512> p(l, x, c.s1[P], Avx512::set1(kChainFlush));
        if constexpr (P != kTop && P > 1)
        {
            c.s1[P] = Avx512::add(p.p1, c.s2[P]);
            c.s2[P] = Avx512::sub(p.p2b, p.p2a);
        }
        else
        {
            __mmask8 m = 0xff;
            if constexpr (P == kTop)
                m = static_cast<__mmask8>((2u << phi) - 1u);
            if constexpr (P == 0)
                m &= b.drain0[phi];
            else if constexpr (P == 1)
                m &= b.drain1[phi];
            const V s1 = _mm512_mask_add_pd(c.s1[P], m, p.p1, c.s2[P]);
            c.s2[P] = _mm512_mask_sub_pd(c.s2[P], m, p.p2b, p.p2a);
            c.s1[P] = s1;
        }
        c.y[P] = p.y;
    }

    // One period (steps t0 .. t0 + 7) of slots Lo .. Hi, slot p holding unit first + p; slot Lo
    // takes the samples when kInject, slot Hi gives the output when kOutput.
    template <int Lo, int Hi, bool kInject, bool kOutput>
    [[gnu::always_inline]] static inline void period(Slots& c, const Block& b, int first, int t0)
    {
        for (int phi = 0; phi < 8; ++phi)
        {
            const int t = t0 + phi;
            // The coefficients are read where they are used, every step: hoisted out of the
            // period they would take more registers than there are, and be copied every period.
            const bwChainLanes* units = b.units + first;
            asm("" : "+r"(units));
            // From the top down, so each slot still finds the output of the one below.
            forEach(std::make_integer_sequence<int, Hi - Lo + 1>{},
                    [&](auto i)
                    {
                        constexpr int P = Hi - decltype(i)::value;
                        slotStep<P, kInject && P == Lo>(c, b, units[P], t, phi);
                    });
            if constexpr (kOutput)
            {
                const int i = t - b.last;
                if (static_cast<unsigned>(i) < static_cast<unsigned>(b.n))
                    b.x[i] =
                        _mm512_cvtsd_f64(_mm512_maskz_permutexvar_pd(0xff, b.outLane, c.y[Hi]));
            }
        }
    }

    [[gnu::always_inline]] static inline void enter(Slots& c, const bwChainLanes& l)
    {
        Avx512::loadStates(l.state, c.s1[kTop], c.s2[kTop]);
        c.y[kTop] = Avx512::zero();
    }

    [[gnu::always_inline]] static inline void leave(const Slots& c, Block& b, const bwChainLanes& l)
    {
        Avx512::storeStates(l.state, c.s1[0], c.s2[0]);
        b.nan = bwChainNotFinite<Avx512>(b.nan, c.s1[0], c.s2[0]);
    }

    // Slots Lo .. Hi move down by one.
    template <int Lo, int Hi> [[gnu::always_inline]] static inline void shift(Slots& c)
    {
        forEach(std::make_integer_sequence<int, Hi - Lo + 1>{},
                [&](auto i)
                {
                    constexpr int P = Lo + decltype(i)::value;
                    if constexpr (P > 0)
                    {
                        c.s1[P - 1] = c.s1[P];
                        c.s2[P - 1] = c.s2[P];
                        c.y[P - 1] = c.y[P];
                    }
                });
    }

    // Filling period B: slots K - 1 - B .. K - 1 hold units 0 .. B.
    template <int B> [[gnu::always_inline]] static inline void fill(Slots& c, Block& b)
    {
        if constexpr (B < kTop)
        {
            period<kTop - B, kTop, true, false>(c, b, B - kTop, 8 * B);
            shift<kTop - B, kTop>(c);
            enter(c, b.units[B + 1]);
            fill<B + 1>(c, b);
        }
    }

    // Emptying period E of a run of m units: slots 0 .. K - 1 - E hold units m - K + E .. m - 1.
    template <int E> [[gnu::always_inline]] static inline void empty(Slots& c, Block& b, int m)
    {
        if constexpr (E < K)
        {
            const int first = m - K + E;
            period<0, kTop - E, false, true>(c, b, first, 8 * (m - 1 + E));
            leave(c, b, b.units[first]);
            shift<1, kTop - E>(c);
            empty<E + 1>(c, b, m);
        }
    }

    // Slots and block are locals whose addresses never escape, so that they live in registers.
    static bool run(const bwChainConveyor& g, int n)
    {
        Block b{
            g.units, g.x,           n, g.sections - 1, _mm512_set1_epi64((g.sections - 1) % 8), {},
            {},      Avx512::zero()};
        // Lane k of slot p works at step phi while 0 <= 8 (K - 1 - p) + phi - k < n.
        for (int phi = 0; phi < 8; ++phi)
            for (int k = 0; k < 8; ++k)
            {
                const int at0 = 8 * (K - 1) + phi - k, at1 = 8 * (K - 2) + phi - k;
                b.drain0[phi] |= static_cast<__mmask8>((at0 >= 0 && at0 < n ? 1u : 0u) << k);
                b.drain1[phi] |= static_cast<__mmask8>((at1 >= 0 && at1 < n ? 1u : 0u) << k);
            }
        const int m = g.unitCount;
        Slots c;
        forEach(std::make_integer_sequence<int, K>{},
                [&](auto i)
                {
                    constexpr int P = decltype(i)::value;
                    c.s1[P] = c.s2[P] = c.y[P] = Avx512::zero();
                });
        enter(c, b.units[0]);
        fill<0>(c, b);
        for (int u = K; u < m; ++u)
        {
            period<0, kTop, false, false>(c, b, u - K, 8 * (u - 1));
            leave(c, b, b.units[u - K]);
            shift<1, kTop>(c);
            enter(c, b.units[u]);
        }
        empty<0>(c, b, m);
        return Avx512::zeros(b.nan);
    }
};

template <int... K> constexpr auto conveyorsFor(std::integer_sequence<int, K...>)
{
    return std::array<bool (*)(const bwChainConveyor&, int), sizeof...(K)>{
        &Conveyor<K + 2>::run...};
}
} // namespace

bool bwChainRunConveyor(const bwChainConveyor& conveyor, int frames)
{
    // Two slots for blocks of up to 8 frames, one more for every 8 beyond.
    static constexpr auto kRuns =
        conveyorsFor(std::make_integer_sequence<int, kChainConveyorMostFrames / 8>{});
    return kRuns[static_cast<size_t>((frames + 7) / 8 - 1)](conveyor, frames);
}

bool bwChainRunAvx512(const bwChainGroup& group, int frames)
{
    if (group.channels == 2)
        return bwRunSkewedChain<Avx512Stereo, kChainAvx512PairRegisters>(group, frames);
    else
        return bwRunSkewedChain<Avx512Mono, kChainAvx512Registers>(group, frames);
}

#endif
