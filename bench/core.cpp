// Real-time factor of the equaliser: CPU seconds spent per second of stereo audio at 48 kHz,
// in blocks of 512 frames, through processReplacing (conversion, stereo coding, oversampling,
// bands, clip stages, analysers and delay as configured). The counter "rtf" is that factor;
// 0.01 means one per cent of one core.
#include <benchmark/benchmark.h>

#include "bwKQ.h"

#include <memory>
#include <vector>

namespace
{

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

std::unique_ptr<bwKQ> makeEffectAt48k()
{
    auto fx = std::make_unique<bwKQ>(nullptr);
    const CAStreamBasicDescription format(kRate, 2);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    {
        const CAStreamBasicDescription previous = fx->GetStreamFormat(scope, 0);
        fx->ChangeStreamFormat(scope, 0, previous, format);
    }
    fx->resume();
    return fx;
}

void setReal(bwKQ& fx, int index, float real)
{
    fx.setParameter(index, fx.toNormalized(index, real));
}

// Bands 1 .. bands of the given type spread over the spectrum, band 0 the master gain.
void addBands(bwKQ& fx, int bands, int type, int stackIndex)
{
    for (int k = 1; k <= bands; ++k)
    {
        setReal(fx, bandParam(k, kBandType), static_cast<float>(type));
        setReal(fx, bandParam(k, kBandFreq), 40.0f * static_cast<float>(k) * 3.0f);
        setReal(fx, bandParam(k, kBandGain), (k % 2 ? 3.0f : -3.0f));
        setReal(fx, bandParam(k, kBandStack), static_cast<float>(stackIndex));
    }
    setReal(fx, kNumFilters, static_cast<float>(bands + 1));
}

void runBlocks(benchmark::State& state, bwKQ& fx)
{
    std::vector<float> left(kFrames), right(kFrames);
    uint32_t seed = 1;
    for (int i = 0; i < kFrames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        right[i] = -left[i] * 0.5f;
    }
    std::vector<float> l(kFrames), r(kFrames);
    for (int warm = 0; warm < 200; ++warm)
    {
        l = left;
        r = right;
        float* ch[2] = {l.data(), r.data()};
        fx.processReplacing(ch, ch, kFrames);
    }
    // The copy of the input (two times 512 floats) is timed too; it is small beside the block.
    for (auto _ : state)
    {
        l = left;
        r = right;
        float* ch[2] = {l.data(), r.data()};
        fx.processReplacing(ch, ch, kFrames);
        benchmark::DoNotOptimize(l.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(kFrames / kRate, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

// 8 peaking bands, stereo, analysers fed after the filters; argument: oversampling mode.
void BM_EightPeakingBands(benchmark::State& state)
{
    auto fx = makeEffectAt48k();
    addBands(*fx, 8, 1, 0);
    setReal(*fx, kOversample, static_cast<float>(state.range(0)));
    setReal(*fx, kFftPosition, kFftOut);
    fx->setParameter(kEditorOpen, 1.0f);
    runBlocks(state, *fx);
}
BENCHMARK(BM_EightPeakingBands)->ArgName("oversample")->Arg(0)->Arg(1)->Arg(2);

// The heaviest chain: 63 bands of four sections each at 4x, soft clipping, analysers fed.
void BM_SixtyThreeBandsFourSections4x(benchmark::State& state)
{
    auto fx = makeEffectAt48k();
    addBands(*fx, 62, 1, 3);
    setReal(*fx, bandParam(0, kBandType), 1.0f);
    setReal(*fx, bandParam(0, kBandStack), 3.0f);
    setReal(*fx, kOversample, 2.0f);
    setReal(*fx, kClipType, 2.0f);
    fx->setParameter(kEditorOpen, 1.0f);
    runBlocks(state, *fx);
}
BENCHMARK(BM_SixtyThreeBandsFourSections4x);

// The kernels of BM_BandStageKernels that this CPU runs.
std::vector<int64_t> kernelsOfThisCpu()
{
    std::vector<int64_t> k{0, 2};
    if (bwFilterChain::avxAvailable())
        k.push_back(3);
    if (bwFilterChain::avx512Available())
        k.push_back(4);
    k.push_back(5);
    return k;
}

// The whole effect with each kernel of the band stage, in one run; kernel 0 runs the bands one
// processBlock after another, as the stage did before its steady bands were fused. Arguments:
// the configuration (0 to 2: eight peaking bands at 1x, 2x, 4x, analysers fed after the
// filters; 3: 63 bands of four sections at 4x, both analysers at 32768 samples, soft clipping)
// and the kernel (bwFilterChain::Kernel: 0 band by band, 2 SSE2, 3 AVX, 4 AVX-512, 5 each group
// by its shape, the default).
void BM_BandStageKernels(benchmark::State& state)
{
    const int config = static_cast<int>(state.range(0));
    bwFilterChain::limitKernel(static_cast<bwFilterChain::Kernel>(state.range(1)));
    auto fx = makeEffectAt48k();
    bwFilterChain::limitKernel(bwFilterChain::Kernel::kByShape);
    if (config < 3)
    {
        addBands(*fx, 8, 1, 0);
        setReal(*fx, kOversample, static_cast<float>(config));
        setReal(*fx, kFftPosition, kFftOut);
    }
    else
    {
        addBands(*fx, 62, 1, 3);
        setReal(*fx, bandParam(0, kBandType), 1.0f);
        setReal(*fx, bandParam(0, kBandStack), 3.0f);
        setReal(*fx, kOversample, 2.0f);
        setReal(*fx, kClipType, 2.0f);
        setReal(*fx, kFftRes, 3.0f);
        setReal(*fx, kViewMode, 1.0f);
    }
    fx->setParameter(kEditorOpen, 1.0f);
    runBlocks(state, *fx);
}
BENCHMARK(BM_BandStageKernels)
    ->ArgNames({"config", "kernel"})
    ->ArgsProduct({{0, 1, 2, 3}, kernelsOfThisCpu()});

} // namespace

BENCHMARK_MAIN();
