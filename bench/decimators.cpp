// The 2x and 4x converters of two channels beside a plainly written two-channel SSE2 form (the
// anchor), measured side by side in one run: every iteration times one block of 1024 base-rate
// frames of a stereo signal through bwOversampler::downsamplePair (or upsamplePair), through
// the anchor, through downsampleBlock (upsampleBlock) once per channel, and through the plain
// form (the virtual downsample or upsample per frame). Figures are ns per base-rate sample and
// channel; each "_ratio" is that figure over the anchor's.
#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bwOversampler.h"

namespace
{
constexpr int kFrames = 1024;

using Clock = std::chrono::steady_clock;

template <class F> double timed(F f)
{
    const Clock::time_point start = Clock::now();
    f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// ---- the anchor: the decimator and the hold of two channels, one per lane ---------------------

template <int N> struct AnchorState
{
    __m128d s[N];
};

// Per frame F oversampled samples of both channels through the order-N decimator, the state
// of both in N registers; the first output of each group, flushed, is kept.
template <int N, int F>
void anchorDecimate(AnchorState<N>& state, const double* b, const double* a, const double* in0,
                    const double* in1, double* out0, double* out1, int frames)
{
    __m128d s[N];
    for (int k = 0; k < N; ++k)
        s[k] = state.s[k];
    __m128d bv[N + 1], av[N + 1];
    for (int k = 0; k <= N; ++k)
    {
        bv[k] = _mm_set1_pd(b[k]);
        av[k] = _mm_set1_pd(a[k]);
    }
    const __m128d flush = _mm_set1_pd(1e-18);
    for (int i = 0; i < frames; ++i)
    {
        __m128d first = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int f = 0; f < F; ++f)
        {
            const __m128d x = _mm_set_pd(in1[i * F + f], in0[i * F + f]);
            const __m128d y =
                _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(bv[0], x), s[0]), flush), flush);
#pragma GCC unroll 16
            for (int k = 0; k < N - 1; ++k)
                s[k] = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(bv[k + 1], x), _mm_mul_pd(av[k + 1], y)),
                                  s[k + 1]);
            s[N - 1] = _mm_sub_pd(_mm_mul_pd(bv[N], x), _mm_mul_pd(av[N], y));
            if (f == 0)
                first = y;
        }
        const __m128d out = _mm_sub_pd(_mm_add_pd(first, flush), flush);
        _mm_storel_pd(out0 + i, out);
        _mm_storeh_pd(out1 + i, out);
    }
    for (int k = 0; k < N; ++k)
        state.s[k] = s[k];
}

// Each sample of both channels F times.
template <int F>
void anchorHold(const double* in0, const double* in1, double* out0, double* out1, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        const __m128d x = _mm_set1_pd(in0[i]);
        const __m128d y = _mm_set1_pd(in1[i]);
        for (int f = 0; f < F; f += 2)
        {
            _mm_storeu_pd(out0 + i * F + f, x);
            _mm_storeu_pd(out1 + i * F + f, y);
        }
    }
}

// ---- the benchmarks
// ------------------------------------------------------------------------------

std::unique_ptr<bwOversampler> make(int factor)
{
    if (factor == 2)
        return std::make_unique<bwOversampler2IIR>();
    return std::make_unique<bwOversampler4IIR>();
}

struct Stereo
{
    std::vector<double> in0, in1, out0, out1;
    Stereo(int inLength, int outLength)
        : in0(static_cast<size_t>(inLength)), in1(in0), out0(static_cast<size_t>(outLength)),
          out1(out0)
    {
        for (size_t i = 0; i < in0.size(); ++i)
        {
            in0[i] = 0.5 * std::sin(0.01 * static_cast<double>(i));
            in1[i] = 0.4 * std::cos(0.013 * static_cast<double>(i));
        }
    }
};

// Runs the pair form, the anchor, the per-channel calls and the plain form once per
// iteration, each timed on its own, and sets the figures.
template <class Pair, class Anchor, class PerChannel, class Plain>
void sideBySide(benchmark::State& state, Pair pair, Anchor anchor, PerChannel perChannel,
                Plain plain)
{
    double ns[4] = {};
    for (auto _ : state)
    {
        ns[0] += timed(pair);
        ns[1] += timed(anchor);
        ns[2] += timed(perChannel);
        ns[3] += timed(plain);
        benchmark::ClobberMemory();
    }
    const double units = static_cast<double>(state.iterations()) * kFrames * 2;
    state.counters["pair_ns"] = ns[0] / units;
    state.counters["anchor_ns"] = ns[1] / units;
    state.counters["per_channel_ns"] = ns[2] / units;
    state.counters["plain_ns"] = ns[3] / units;
    state.counters["pair_ratio"] = ns[0] / ns[1];
    state.counters["per_channel_ratio"] = ns[2] / ns[1];
    state.counters["plain_ratio"] = ns[3] / ns[1];
}

template <int N, int F> void decimators(benchmark::State& state, const double* b, const double* a)
{
    auto first = make(F), second = make(F), one = make(F), other = make(F), p0 = make(F),
         p1 = make(F);
    AnchorState<N> anchorState{};
    Stereo x(kFrames * F, kFrames), y(x), z(x), w(x);
    sideBySide(
        state,
        [&]
        {
            bwOversampler::downsamplePair(*first, *second, x.in0.data(), x.in1.data(),
                                          x.out0.data(), x.out1.data(), kFrames);
        },
        [&]
        {
            anchorDecimate<N, F>(anchorState, b, a, y.in0.data(), y.in1.data(), y.out0.data(),
                                 y.out1.data(), kFrames);
        },
        [&]
        {
            one->downsampleBlock(z.in0.data(), z.out0.data(), kFrames);
            other->downsampleBlock(z.in1.data(), z.out1.data(), kFrames);
        },
        [&]
        {
            p0->downsampleBlockPlain(w.in0.data(), w.out0.data(), kFrames);
            p1->downsampleBlockPlain(w.in1.data(), w.out1.data(), kFrames);
        });
}

template <int F> void holds(benchmark::State& state)
{
    auto first = make(F), second = make(F);
    Stereo x(kFrames, kFrames * F), y(x), z(x), w(x);
    sideBySide(
        state,
        [&]
        {
            bwOversampler::upsamplePair(*first, *second, x.in0.data(), x.in1.data(), x.out0.data(),
                                        x.out1.data(), kFrames);
        },
        [&] { anchorHold<F>(y.in0.data(), y.in1.data(), y.out0.data(), y.out1.data(), kFrames); },
        [&]
        {
            first->upsampleBlock(z.in0.data(), z.out0.data(), kFrames);
            second->upsampleBlock(z.in1.data(), z.out1.data(), kFrames);
        },
        [&]
        {
            first->upsampleBlockPlain(w.in0.data(), w.out0.data(), kFrames);
            second->upsampleBlockPlain(w.in1.data(), w.out1.data(), kFrames);
        });
}

void BM_decimate2x(benchmark::State& state)
{
    decimators<14, 2>(state, kDecimator2xNumerator, kDecimator2xDenominator);
}
void BM_decimate4x(benchmark::State& state)
{
    decimators<16, 4>(state, kDecimator4xNumerator, kDecimator4xDenominator);
}
void BM_hold2x(benchmark::State& state)
{
    holds<2>(state);
}
void BM_hold4x(benchmark::State& state)
{
    holds<4>(state);
}

BENCHMARK(BM_decimate2x);
BENCHMARK(BM_decimate4x);
BENCHMARK(BM_hold2x);
BENCHMARK(BM_hold4x);
} // namespace

BENCHMARK_MAIN();
