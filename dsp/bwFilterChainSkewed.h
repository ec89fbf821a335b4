// bwFilterChainSkewed: the skewed chain kernel, written once for every vector width. Included
// only by the kernel sources, each with its own vector traits in an unnamed namespace, so every
// instantiation stays inside the source (and instruction set) it was compiled for.
//
// A group of S sections of C channels runs in R registers of W lanes, K = W / C sections per
// register: section s lies in register s mod R at position s / R (lanes position * C ..
// position * C + C - 1, one per channel). At step t section s works on sample t - s, so its
// input is what section s - 1 gave at step t - 1: for register j > 0 that is register j - 1 at
// the same positions, and register 0 takes the channels' sample t at position 0 and register
// R - 1 moved up by one position. Only that one move crosses lanes; all registers of a step are
// independent. A lane does its section's own arithmetic in its own order (no fused multiply-add,
// no reassociation), so each recursion gives exactly the samples of the plain section loop. At
// the block's ends a lane whose sample lies outside the block keeps its state; its output only
// ever feeds lanes that are idle as well.
//
// Traits T provide: V (the vector), W, C, load, store, set1, add, sub, mul, zero,
// select(mask, a, b), valid(order, t, t - n) (the lanes whose sample t - s lies in the block),
// input(a, b, t) (the channels' sample t, where enter takes it from), enter(x, last) (register
// 0's input: x at position 0, last moved up by one position) and put<P>(y, a, b, i) (the
// channels' lanes at position P into sample i).
#pragma once

#include <utility>

#include "bwFilterChainKernel.h"

template <class T, int R, int S> struct bwSkewedChain
{
    using V = typename T::V;
    // Where the last section's output lies.
    static constexpr int kOutRegister = (S - 1) % R;
    static constexpr int kOutPosition = (S - 1) / R;

    struct Registers
    {
        V s1[R], s2[R], y[R];
    };

    // One section step of register j on input x; masked, lanes outside the block keep their
    // state.
    template <bool kMasked>
    [[gnu::always_inline]] static inline void section(const bwChainLanes& l, Registers& r, int j,
                                                      V x, V flush, double t, double tn)
    {
        const V y = T::sub(T::add(T::add(T::mul(T::load(l.b0), x), r.s1[j]), flush), flush);
        const V s1 = T::add(T::sub(T::mul(T::load(l.b1), x), T::mul(T::load(l.a1), y)), r.s2[j]);
        const V s2 = T::sub(T::mul(T::load(l.b2), x), T::mul(T::load(l.a2), y));
        if constexpr (kMasked)
        {
            const V live = T::valid(l.order, t, tn);
            r.s1[j] = T::select(live, s1, r.s1[j]);
            r.s2[j] = T::select(live, s2, r.s2[j]);
        }
        else
        {
            r.s1[j] = s1;
            r.s2[j] = s2;
        }
        r.y[j] = y;
    }

    // One step of every register: from the top down, so each register still finds the output
    // of the register below from the step before.
    template <bool kMasked>
    [[gnu::always_inline]] static inline void step(const bwChainLanes* lanes, Registers& r, V x,
                                                   double t, double tn)
    {
        const V flush = T::set1(kChainFlush);
        const V in0 = T::enter(x, r.y[R - 1]);
#pragma GCC unroll 8
        for (int j = R - 1; j > 0; --j)
            section<kMasked>(lanes[j], r, j, r.y[j - 1], flush, t, tn);
        section<kMasked>(lanes[0], r, 0, in0, flush, t, tn);
    }

    static V gather(const bwChainLanes& l, int word)
    {
        alignas(32) double v[T::W];
        for (int i = 0; i < T::W; ++i)
            v[i] = l.state[i] ? l.state[i][word] : 0.0;
        return T::load(v);
    }

    static void scatter(const bwChainLanes& l, int word, V x)
    {
        alignas(32) double v[T::W];
        T::store(v, x);
        for (int i = 0; i < T::W; ++i)
            if (l.state[i])
                l.state[i][word] = v[i];
    }

    // A masked step at t: reads sample t while it lies in the block, writes the last section's
    // sample t - (S - 1) while that does.
    [[gnu::noinline]] static void edgeStep(const bwChainGroup& g, Registers& r, int t, int n)
    {
        const V x = t < n ? T::input(g.a, g.b, t) : T::zero();
        step<true>(g.lanes, r, x, static_cast<double>(t), static_cast<double>(t - n));
        const int i = t - (S - 1);
        if (i >= 0 && i < n)
            T::template put<kOutPosition>(r.y[kOutRegister], g.a, g.b, i);
    }

    static void run(const bwChainGroup& g, int n)
    {
        Registers r;
        for (int j = 0; j < R; ++j)
        {
            r.s1[j] = gather(g.lanes[j], 0);
            r.s2[j] = gather(g.lanes[j], 1);
            r.y[j] = T::zero();
        }
        int t = 0;
        for (; t < S - 1; ++t)
            edgeStep(g, r, t, n);
        if (t < n)
        {
            // A copy whose address never escapes, so that it lives in registers.
            Registers m = r;
            double* const a = g.a;
            double* const b = g.b;
            for (; t < n; ++t)
            {
                step<false>(g.lanes, m, T::input(a, b, t), 0.0, 0.0);
                T::template put<kOutPosition>(m.y[kOutRegister], a, b, t - (S - 1));
            }
            r = m;
        }
        for (; t < n + S - 1; ++t)
            edgeStep(g, r, t, n);
        for (int j = 0; j < R; ++j)
        {
            scatter(g.lanes[j], 0, r.s1[j]);
            scatter(g.lanes[j], 1, r.s2[j]);
        }
    }
};

// The instantiations for every group size: entry S - 1 runs S sections in ceil(S / K) registers.
// A plain array, so that no library code is instantiated here.
template <class T, class Indices> struct bwSkewedChainRuns;
template <class T, int... I> struct bwSkewedChainRuns<T, std::integer_sequence<int, I...>>
{
    static constexpr int kPositions = T::W / T::C;
    static constexpr void (*runs[])(const bwChainGroup&,
                                    int) = {&bwSkewedChain<T, I / kPositions + 1, I + 1>::run...};
};

// Runs a group of up to RMax registers (its registers field must be ceil(sections / K)).
template <class T, int RMax> void bwRunSkewedChain(const bwChainGroup& g, int n)
{
    using Runs = bwSkewedChainRuns<T, std::make_integer_sequence<int, RMax*(T::W / T::C)>>;
    Runs::runs[g.sections - 1](g, n);
}
