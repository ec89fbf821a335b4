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
// A block of n >= S - 1 samples runs S - 1 fill steps, n - S + 1 inner steps and S - 1 drain
// steps, all with the state in registers. Which lanes work in a fill or drain step depends only
// on the step and the lane's section, so the masks are constants: a register with no working
// lane is left out, one with every lane working runs as in an inner step, and the others keep
// their idle lanes by a merge with a constant mask, which costs an inner step no more than a
// blend (or nothing, with AVX-512 mask registers). Shorter blocks take the general masked step.
//
// Traits T provide: V (the vector), W, C, load, store, set1, add, sub, mul, zero, zeros(v) (every
// lane 0),
// loadStates(pointers, s1, s2) and storeStates(pointers, s1, s2) (the state words s1, s2 that each
// lane's pointer addresses, moved as pairs and built in registers: a vector load of lanes just
// stored one by one would wait for the stores),
// addKeep<M>(old, a, b) and subKeep<M>(old, a, b) (a + b or a - b in the lanes of bit mask M,
// old in the others), select(mask, a, b), valid(order, t, t - n) (the lanes whose sample t - s
// lies in the block), input(a, b, t) (the channels' sample t, where enter takes it from),
// enter(x, last) (register 0's input: x at position 0, last moved up by one position) and
// put<P>(y, a, b, i) (the channels' lanes at position P into sample i).
#pragma once

#include <utility>

#include "bwFilterChainKernel.h"

// One section step's arithmetic on a register of lanes on input x, in the section's own order:
// the output y = ((b0 x + s1) + flush) - flush, and the new state words s1 = p1 + s2 and
// s2 = p2b - p2a, whose sums the caller forms, merging any lanes that keep their state. Every
// kernel's step goes through it, so the order is written once.
template <class T> struct bwChainSectionStep
{
    using V = typename T::V;
    V y, p1, p2b, p2a;

    [[gnu::always_inline]] inline bwChainSectionStep(const bwChainLanes& l, V x, V s1, V flush)
        : y(T::sub(T::add(T::add(T::mul(T::load(l.b0), x), s1), flush), flush)),
          p1(T::sub(T::mul(T::load(l.b1), x), T::mul(T::load(l.a1), y))),
          p2b(T::mul(T::load(l.b2), x)), p2a(T::mul(T::load(l.a2), y))
    {
    }
};

// nan plus x - x of both state words: 0 while every word seen is finite, NaN once one is not.
template <class T>
[[gnu::always_inline]] inline typename T::V bwChainNotFinite(typename T::V nan, typename T::V s1,
                                                             typename T::V s2)
{
    return T::add(nan, T::add(T::sub(s1, s1), T::sub(s2, s2)));
}

template <class T, int R, int S> struct bwSkewedChain
{
    using V = typename T::V;
    // Where the last section's output lies.
    static constexpr int kOutRegister = (S - 1) % R;
    static constexpr int kOutPosition = (S - 1) / R;
    static constexpr unsigned kAll = (1u << T::W) - 1;

    struct Registers
    {
        V s1[R], s2[R], y[R];
    };

    // The lanes of register j whose section lies in first .. last.
    static constexpr unsigned lanesOf(int j, int first, int last)
    {
        unsigned m = 0;
        for (int i = 0; i < T::W; ++i)
        {
            const int s = i / T::C * R + j;
            m |= s >= first && s <= last ? 1u << i : 0u;
        }
        return m;
    }
    // Fill step t: the sections that have reached the block (s <= t); drain step k: those that
    // have not left it (s > k); padding lanes (s >= S) work in the drain, which no one reads.
    // A register with no real section working is left out.
    static constexpr unsigned fillLanes(int j, int t) { return lanesOf(j, 0, t); }
    static constexpr unsigned drainLanes(int j, int k)
    {
        return (lanesOf(j, k + 1, S - 1) == 0) ? 0u : lanesOf(j, k + 1, R * T::W);
    }

    // One section step of register j on input x in the lanes of M (all: an inner step).
    template <unsigned M>
    [[gnu::always_inline]] static inline void section(const bwChainLanes& l, Registers& r, int j,
                                                      V x, V flush)
    {
        if constexpr (M != 0)
        {
            const bwChainSectionStep<T> p(l, x, r.s1[j], flush);
            const V s1 = T::template addKeep<M>(r.s1[j], p.p1, r.s2[j]);
            r.s2[j] = T::template subKeep<M>(r.s2[j], p.p2b, p.p2a);
            r.s1[j] = s1;
            r.y[j] = p.y;
        }
    }

    // The lanes of register j that work in a step: kKind 0 an inner step, 1 fill step kArg,
    // 2 drain step kArg.
    template <int kKind, int kArg> static constexpr unsigned working(int j)
    {
        return kKind == 0 ? kAll : (kKind == 1 ? fillLanes(j, kArg) : drainLanes(j, kArg));
    }

    // Register j's input: register j - 1's output, or in0 for register 0.
    template <int J> [[gnu::always_inline]] static inline V inputOf(const Registers& r, V in0)
    {
        if constexpr (J == 0)
            return in0;
        else
            return r.y[J - 1];
    }

    // Register J and those below it for one step, from the top down, so each register still
    // finds the output of the register below from the step before.
    template <int kKind, int kArg, int J>
    [[gnu::always_inline]] static inline void stepFrom(const bwChainLanes* lanes, Registers& r,
                                                       V in0, V flush)
    {
        section<working<kKind, kArg>(J)>(lanes[J], r, J, inputOf<J>(r, in0), flush);
        if constexpr (J > 0)
            stepFrom<kKind, kArg, J - 1>(lanes, r, in0, flush);
    }

    // One step of every register on the channels' sample x.
    template <int kKind, int kArg>
    [[gnu::always_inline]] static inline void step(const bwChainLanes* lanes, Registers& r, V x)
    {
        stepFrom<kKind, kArg, R - 1>(lanes, r, T::enter(x, r.y[R - 1]), T::set1(kChainFlush));
    }

    // Fill steps I .. S - 2 on samples I ..
    template <int I>
    [[gnu::always_inline]] static inline void fill(const bwChainLanes* lanes, Registers& r,
                                                   const double* a, const double* b)
    {
        if constexpr (I < S - 1)
        {
            step<1, I>(lanes, r, T::input(a, b, I));
            fill<I + 1>(lanes, r, a, b);
        }
    }

    // Drain steps I .. S - 2, each writing the last section's sample n - (S - 1) + I.
    template <int I>
    [[gnu::always_inline]] static inline void drain(const bwChainLanes* lanes, Registers& r,
                                                    double* a, double* b, int n)
    {
        if constexpr (I < S - 1)
        {
            step<2, I>(lanes, r, T::zero());
            T::template put<kOutPosition>(r.y[kOutRegister], a, b, n - (S - 1) + I);
            drain<I + 1>(lanes, r, a, b, n);
        }
    }

    // The general masked step at t for blocks shorter than S - 1: reads sample t while it lies
    // in the block, writes the last section's sample t - (S - 1) while that does.
    static void edgeStep(const bwChainGroup& g, Registers& r, int t, int n)
    {
        const V x = t < n ? T::input(g.a, g.b, t) : T::zero();
        const V flush = T::set1(kChainFlush);
        const V in0 = T::enter(x, r.y[R - 1]);
        for (int j = R - 1; j >= 0; --j)
        {
            const bwChainLanes& l = g.lanes[j];
            const V in = j == 0 ? in0 : r.y[j - 1];
            const auto live = T::valid(l.order, static_cast<double>(t), static_cast<double>(t - n));
            const bwChainSectionStep<T> p(l, in, r.s1[j], flush);
            const V s1 = T::add(p.p1, r.s2[j]);
            r.s2[j] = T::select(live, T::sub(p.p2b, p.p2a), r.s2[j]);
            r.s1[j] = T::select(live, s1, r.s1[j]);
            r.y[j] = p.y;
        }
        const int i = t - (S - 1);
        if (i >= 0 && i < n)
            T::template put<kOutPosition>(r.y[kOutRegister], g.a, g.b, i);
    }

    // A block of n >= S - 1 samples: fill, inner and drain steps with the state in registers.
    static bool runLong(const bwChainGroup& g, int n)
    {
        const bwChainLanes* const lanes = g.lanes;
        double* const a = g.a;
        double* const b = g.b;
        // A local whose address never escapes, so that it lives in registers.
        Registers r = load(g);
        fill<0>(lanes, r, a, b);
        for (int t = S - 1; t < n; ++t)
        {
            step<0, 0>(lanes, r, T::input(a, b, t));
            T::template put<kOutPosition>(r.y[kOutRegister], a, b, t - (S - 1));
        }
        drain<0>(lanes, r, a, b, n);
        return keep(g, r);
    }

    // The group's states into registers, and back: every register by a constant index, so
    // that the compiler keeps them as scalars rather than as an array in memory.
    template <int... J>
    [[gnu::always_inline]] static inline Registers loadAll(const bwChainGroup& g,
                                                           std::integer_sequence<int, J...>)
    {
        Registers r;
        ((T::loadStates(g.lanes[J].state, r.s1[J], r.s2[J]), r.y[J] = T::zero()), ...);
        return r;
    }
    [[gnu::always_inline]] static inline Registers load(const bwChainGroup& g)
    {
        return loadAll(g, std::make_integer_sequence<int, R>{});
    }

    // Also tells whether every state word is finite.
    template <int... J>
    [[gnu::always_inline]] static inline bool keepAll(const bwChainGroup& g, const Registers& r,
                                                      std::integer_sequence<int, J...>)
    {
        (T::storeStates(g.lanes[J].state, r.s1[J], r.s2[J]), ...);
        V nan = T::zero();
        ((nan = bwChainNotFinite<T>(nan, r.s1[J], r.s2[J])), ...);
        return T::zeros(nan);
    }
    [[gnu::always_inline]] static inline bool keep(const bwChainGroup& g, const Registers& r)
    {
        return keepAll(g, r, std::make_integer_sequence<int, R>{});
    }

    static bool run(const bwChainGroup& g, int n)
    {
        if (n >= S - 1)
            return runLong(g, n);
        Registers r = load(g);
        for (int t = 0; t < n + S - 1; ++t)
            edgeStep(g, r, t, n);
        return keep(g, r);
    }
};

// The instantiations for every group size: entry S - 1 runs S sections in ceil(S / K) registers.
// A plain array, so that no library code is instantiated here.
template <class T, class Indices> struct bwSkewedChainRuns;
template <class T, int... I> struct bwSkewedChainRuns<T, std::integer_sequence<int, I...>>
{
    static constexpr int kPositions = T::W / T::C;
    static constexpr bool (*runs[])(const bwChainGroup&,
                                    int) = {&bwSkewedChain<T, I / kPositions + 1, I + 1>::run...};
};

// Runs a group of up to RMax registers (its registers field must be ceil(sections / K)).
template <class T, int RMax> bool bwRunSkewedChain(const bwChainGroup& g, int n)
{
    using Runs = bwSkewedChainRuns<T, std::make_integer_sequence<int, RMax*(T::W / T::C)>>;
    return Runs::runs[g.sections - 1](g, n);
}
