// The render path: transparency, stereo coding, channel switches, clip stages, the matching
// delay and its latency, the analyser taps, empty blocks and the switch out of mono.
#include "coreTestSupport.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// Left and right are drawn alternately from one seeded generator, so the channels differ and a
// swap or an unwanted sum would show. The same length, amplitude and seed give the same block
// again, which the tests comparing two renders rely on.
StereoBuffer noise(int frames, float amplitude, unsigned seed = 1)
{
    StereoBuffer audio(frames);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    for (int i = 0; i < frames; ++i)
    {
        audio.left[i] = dist(rng);
        audio.right[i] = dist(rng);
    }
    return audio;
}

// Each test starts with a new effect. Tests that loop over cases usually assign another one to
// fx_, so that no parameter, filter state or delay content of one case reaches the next.
class CoreRenderPath : public ::testing::Test
{
protected:
    std::unique_ptr<bwKQ> fx_ = makeEffect();
};

TEST_F(CoreRenderPath, TransparentWithEveryBandBypassed)
{
    struct Case
    {
        int stereoMode;
        // Left-right has to be exact. Mid-side codes and decodes each sample, which may round:
        // floats just below 0.5 are about 3e-8 apart, so 1e-7 allows roughly three such steps.
        float tolerance; // absolute, for samples of amplitude 0.5
    };
    for (Case c : {Case{kStereoLR, 0.0f}, Case{kStereoMS, 1e-7f}})
    {
        SCOPED_TRACE(c.stereoMode);
        fx_ = makeEffect();
        makeTransparent(*fx_);
        setReal(*fx_, kStereoMode, static_cast<float>(c.stereoMode));
        const StereoBuffer input = noise(3000, 0.5f);
        // Rendering overwrites its buffer, so the input is kept apart as the reference.
        StereoBuffer output = input;
        render(*fx_, output, 256);
        for (int i = 0; i < input.frames(); ++i)
        {
            ASSERT_NEAR(output.left[i], input.left[i], c.tolerance) << i;
            ASSERT_NEAR(output.right[i], input.right[i], c.tolerance) << i;
        }
    }
}

TEST_F(CoreRenderPath, MonoModeAveragesAndCopiesToBothOutputs)
{
    makeTransparent(*fx_);
    setReal(*fx_, kStereoMode, kStereoMono);
    // The channel count follows the parameter at once, before any block has been rendered.
    EXPECT_EQ(fx_->numProcessChannelsNow(), 1);
    const StereoBuffer input = noise(2000, 0.5f);
    StereoBuffer output = input;
    render(*fx_, output);
    for (int i = 0; i < input.frames(); ++i)
    {
        // The comparison below is exact, so the mean is formed in double and rounded to float
        // once. For example, 0.5 and 0.25 must give 0.375 on both outputs.
        const float expected =
            static_cast<float>((double(input.left[i]) + double(input.right[i])) * 0.5);
        ASSERT_EQ(output.left[i], expected) << i;
        ASSERT_EQ(output.right[i], expected) << i;
    }
}

TEST_F(CoreRenderPath, MonoHostProcessesOneChannel)
{
    // The one-channel format is set before Initialize, and both channel counts are read after it.
    setFormat(*fx_, 44100.0, 1);
    ASSERT_EQ(fx_->Initialize(), noErr);
    EXPECT_EQ(fx_->numIoChannelsNow(), 1);
    EXPECT_EQ(fx_->numProcessChannelsNow(), 1);
    makeTransparent(*fx_);
    // Mid-side asks for the host's channel count, which is one.
    setReal(*fx_, kStereoMode, kStereoMS);
    EXPECT_EQ(fx_->numProcessChannelsNow(), 1);
    const StereoBuffer input = noise(2000, 0.5f);
    std::vector<float> audio = input.left;
    renderMono(*fx_, audio);
    // The buffer was processed in place, so equality with the untouched left input means every
    // sample passed unchanged.
    EXPECT_EQ(audio, input.left);
}

TEST_F(CoreRenderPath, ChannelSwitchesChooseTheChannelsABandActsOn)
{
    // Band 0 is the master gain: +6 dB once its ramp has run.
    const double factor = std::pow(10.0, 6.0 * 0.05000000074505806);
    struct Case
    {
        // The two switches are the band's channel 1 and channel 2 settings; the two "scaled" flags
        // say which outputs must carry the gain.
        int stereoMode;
        bool on1, on2;
        bool leftScaled, rightScaled;
    };
    // The last case is the odd one: in mono both switches are off and the gain still reaches both
    // outputs, so the switches have no say there.
    const Case cases[] = {
        {kStereoLR, true, true, true, true},     {kStereoLR, true, false, true, false},
        {kStereoLR, false, true, false, true},   {kStereoLR, false, false, false, false},
        {kStereoMono, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stereoMode << c.on1 << c.on2);
        fx_ = makeEffect();
        makeTransparent(*fx_);
        // makeTransparent has bypassed every band, so band 0 has to be switched back on after it,
        // not before.
        setReal(*fx_, bandParam(0, kBandBypass), 0.0f);
        setReal(*fx_, bandParam(0, kBandGain), 6.0f);
        setReal(*fx_, bandParam(0, kBandOnCh1), c.on1 ? 1.0f : 0.0f);
        setReal(*fx_, bandParam(0, kBandOnCh2), c.on2 ? 1.0f : 0.0f);
        setReal(*fx_, kStereoMode, static_cast<float>(c.stereoMode));
        StereoBuffer audio(1024);
        std::fill(audio.left.begin(), audio.left.end(), 0.25f);
        // Different levels left and right reveal a gain that lands on the wrong channel. In mono
        // both are 0.25, so the average is 0.25 too and the expected value stays simple.
        std::fill(audio.right.begin(), audio.right.end(),
                  c.stereoMode == kStereoMono ? 0.25f : 0.125f);
        render(*fx_, audio);
        // Only the last of the 1024 samples is read, because the earlier ones may still lie on the
        // gain ramp. The factor is about 1.9953, so a scaled left ends near 0.4988 and a scaled
        // right near 0.2494, or 0.4988 in mono.
        const float left = audio.left.back(), right = audio.right.back();
        const double inRight = c.stereoMode == kStereoMono ? 0.25 : 0.125;
        EXPECT_NEAR(left, c.leftScaled ? 0.25 * factor : 0.25, 1e-6);
        EXPECT_NEAR(right, c.rightScaled ? inRight * factor : inRight, 1e-6);
    }
}

TEST_F(CoreRenderPath, BothClipStagesKeepAnInputOfAmplitudeFourInsideUnity)
{
    for (int clip : {kClipHard, kClipSoft, kClipAsym})
    {
        // The indexes 0, 1 and 2 select 1x, 2x and 4x. A filter that follows a clipper can
        // overshoot the clip level, so the limit has to be checked at each factor and not just at
        // 1x.
        for (int oversample : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << "clip " << clip << " oversample " << oversample);
            fx_ = makeEffect();
            setReal(*fx_, kClipType, static_cast<float>(clip));
            setReal(*fx_, kOversample, static_cast<float>(oversample));
            StereoBuffer audio(8192);
            for (int i = 0; i < audio.frames(); ++i)
            {
                audio.left[i] =
                    4.0f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
                // The inverted copy gives the two channels opposite polarity at every moment, so
                // an asymmetric curve meets both signs from the first half-cycle on.
                audio.right[i] = -audio.left[i];
            }
            render(*fx_, audio);
            for (int i = 0; i < audio.frames(); ++i)
            {
                // The limit holds from the first sample on; there is no settling time to skip.
                ASSERT_LE(std::fabs(audio.left[i]), 1.0f) << i;
                ASSERT_LE(std::fabs(audio.right[i]), 1.0f) << i;
            }
        }
    }
}

// The counterpart of the clipping test: with clipping off, nothing else in the chain may limit a
// sample of 4, and it passes exactly.
TEST_F(CoreRenderPath, WithoutClippingLoudSamplesPass)
{
    makeTransparent(*fx_);
    StereoBuffer audio(64);
    std::fill(audio.left.begin(), audio.left.end(), 4.0f);
    render(*fx_, audio);
    EXPECT_EQ(audio.left.back(), 4.0f);
}

// The delay is 2048 shifted left by the "FFT Res" index: 0 gives 2048, 1 gives 4096 and 3 gives
// 16384. One effect serves all cases, so the delay first grows and then shrinks while in use.
TEST_F(CoreRenderPath, MatchingDelayDelaysAnImpulseByHalfTheAnalysisSize)
{
    makeTransparent(*fx_);
    struct Case
    {
        int fftRes;
        int delay;
    };
    for (Case c : {Case{1, 4096}, Case{3, 16384}, Case{0, 2048}})
    {
        SCOPED_TRACE(c.fftRes);
        setReal(*fx_, kFftRes, static_cast<float>(c.fftRes));
        setReal(*fx_, kMatchFftDelay, 1.0f);
        EXPECT_DOUBLE_EQ(fx_->GetLatency(), c.delay / 44100.0);
        // The buffer starts as zeros and is 3000 frames longer than the delay. With a delay of
        // 4096 the impulses at 100 and 700 leave at 4196 and 4796 of 7096 frames, and the silence
        // behind them fills the delay before the next case changes its size.
        StereoBuffer audio(c.delay + 3000);
        audio.left[100] = 1.0f;
        audio.right[700] = -0.5f;
        render(*fx_, audio, 512);
        for (int i = 0; i < audio.frames(); ++i)
        {
            ASSERT_EQ(audio.left[i], i == 100 + c.delay ? 1.0f : 0.0f) << i;
            ASSERT_EQ(audio.right[i], i == 700 + c.delay ? -0.5f : 0.0f) << i;
        }
    }
    // Switching the delay off must take effect at once: the latency reads zero and an impulse
    // leaves at the index where it entered.
    setReal(*fx_, kMatchFftDelay, 0.0f);
    EXPECT_EQ(fx_->GetLatency(), 0.0);
    StereoBuffer audio(16);
    audio.left[3] = 1.0f;
    render(*fx_, audio);
    EXPECT_EQ(audio.left[3], 1.0f);
}

TEST_F(CoreRenderPath, EmptyBlocksChangeNothing)
{
    makeTransparent(*fx_);
    // Oversampling and the matching delay both carry history from block to block, so an empty call
    // that moved or cleared that history would alter the samples that follow.
    setReal(*fx_, kOversample, 1.0f);
    setReal(*fx_, kMatchFftDelay, 1.0f);
    StereoBuffer reference = noise(6000, 0.5f);
    StereoBuffer withEmpty = reference;
    {
        // The reference comes from a second effect with the same settings that never sees an empty
        // block.
        auto other = makeEffect();
        makeTransparent(*other);
        setReal(*other, kOversample, 1.0f);
        setReal(*other, kMatchFftDelay, 1.0f);
        render(*other, reference, 500);
    }
    // 6000 frames are exactly twelve blocks of 500, so the fixed length never runs past the
    // buffers.
    for (int start = 0; start < withEmpty.frames(); start += 500)
    {
        float* channels[2] = {withEmpty.left.data() + start, withEmpty.right.data() + start};
        fx_->processReplacing(channels, channels, 0);
        fx_->processReplacing(channels, channels, 500);
        // A negative count must count as empty too; any state it disturbed would show in the next
        // block of 500.
        fx_->processReplacing(channels, channels, -3);
    }
    EXPECT_EQ(withEmpty.left, reference.left);
    EXPECT_EQ(withEmpty.right, reference.right);
}

TEST_F(CoreRenderPath, LeavingMonoStartsTheSecondOversamplerFromSilence)
{
    makeTransparent(*fx_);
    setReal(*fx_, kOversample, 1.0f); // 2x: the decimator of channel 2 holds what it heard
    StereoBuffer loud(5000);
    std::fill(loud.right.begin(), loud.right.end(), 0.75f);
    render(*fx_, loud);
    // Mono processes one channel, so the quiet block does not flush what the second channel's
    // oversampler heard. If that history survived, it would sound at the start of the next
    // left-right block.
    setReal(*fx_, kStereoMode, kStereoMono);
    StereoBuffer quiet(1000);
    render(*fx_, quiet);
    setReal(*fx_, kStereoMode, kStereoLR);
    StereoBuffer after(4096);
    render(*fx_, after);
    for (int i = 0; i < after.frames(); ++i)
        ASSERT_EQ(after.right[i], 0.0f) << i;
}

// A change of the stereo mode while the matching delay runs: what the delay holds was coded by
// the blocks that wrote it, and it plays on re-coded for the blocks that read it, so the output
// stays the input delayed by the latency. Where mono processing writes or reads a sample, that
// sample is the mono fold of the input, on both outputs.
TEST_F(CoreRenderPath, TheMatchingDelayPlaysOnAcrossAStereoModeChange)
{
    // The delay of 16384 belongs to "FFT Res" index 3. The switch falls at 17408, which is 34
    // blocks of 512; it must be a multiple of the block length or the loop below would never meet
    // it. The total of 35840 is 70 whole blocks.
    constexpr int kDelay = 16384, kSwitch = kDelay + 1024, kFrames = kSwitch + kDelay + 2048;
    struct Case
    {
        int from, to;
        bool twoSignals; // a different signal on the right channel
    };
    // Six ordered pairs of different modes, each with equal and with different channels, make
    // twelve cases. Equal channels have a mono fold identical to the input, so only the cases with
    // two signals can tell folded samples from unfolded ones.
    std::vector<Case> cases;
    for (bool two : {false, true})
        for (int from : {kStereoLR, kStereoMS, kStereoMono})
            for (int to : {kStereoLR, kStereoMS, kStereoMono})
                if (from != to)
                    cases.push_back({from, to, two});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to << " two " << c.twoSignals);
        fx_ = makeEffect();
        makeTransparent(*fx_);
        setReal(*fx_, kFftRes, 3.0f);
        setReal(*fx_, kMatchFftDelay, 1.0f);
        setReal(*fx_, kStereoMode, static_cast<float>(c.from));
        StereoBuffer input(kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            input.left[i] = 0.3f * static_cast<float>(std::sin(0.01 * i));
            input.right[i] =
                c.twoSignals ? 0.2f * static_cast<float>(std::sin(0.037 * i + 1.0)) : input.left[i];
        }
        StereoBuffer output = input;
        for (int start = 0; start < kFrames; start += 512)
        {
            // The mode changes between two blocks while the delay is full of samples written under
            // the old mode.
            if (start == kSwitch)
                setReal(*fx_, kStereoMode, static_cast<float>(c.to));
            float* channels[2] = {output.left.data() + start, output.right.data() + start};
            fx_->processReplacing(channels, channels, std::min(512, kFrames - start));
        }
        double worst[2] = {0.0, 0.0};
        for (int i = kDelay; i < kFrames; ++i)
        {
            const int j = i - kDelay;
            // Output i was written at j = i - 16384. Up to 17407 a sample is written and read in
            // the old mode, from 17408 to 33791 written in the old and read in the new, and from
            // 33792 on both in the new. From left-right to mono, the fold is therefore expected
            // from output 17408 on.
            const bool fold = (j < kSwitch ? c.from : c.to) == kStereoMono ||
                              (i < kSwitch ? c.from : c.to) == kStereoMono;
            const double mono = (static_cast<double>(input.left[j]) + input.right[j]) * 0.5;
            worst[0] = std::max(worst[0], std::abs(output.left[i] - (fold ? mono : input.left[j])));
            worst[1] =
                std::max(worst[1], std::abs(output.right[i] - (fold ? mono : input.right[j])));
        }
        EXPECT_LE(worst[0], 1e-7);
        EXPECT_LE(worst[1], 1e-7);
    }
}

TEST_F(CoreRenderPath, AnalysersAreFedOnlyWhileTheEditorIsOpen)
{
    const StereoBuffer input = noise(44100 / 2, 0.5f);
    struct Case
    {
        float editorOpen;
        int position;
        bool fed;
    };
    // Feeding needs both an open editor and a position other than off; each of the three unfed
    // cases lacks at least one of them.
    for (Case c : {Case{0.0f, kFftOut, false}, Case{0.0f, kFftIn, false},
                   Case{1.0f, kFftOff, false}, Case{1.0f, kFftIn, true}, Case{1.0f, kFftOut, true}})
    {
        SCOPED_TRACE(testing::Message() << c.editorOpen << " " << c.position);
        fx_ = makeEffect();
        setReal(*fx_, kFftPosition, static_cast<float>(c.position));
        fx_->setParameter(kEditorOpen, c.editorOpen);
        StereoBuffer audio = input;
        render(*fx_, audio);
        EXPECT_EQ(fx_->getParameter(kNewAnalyzerFrame), c.fed ? 1.0f : 0.0f);
        // Comparing two truth values checks both directions: a fed analyser must show energy and
        // an unfed one must not.
        EXPECT_EQ(fx_->getAnalyzer(0)->peak(100) > 1e-10f, c.fed);
    }
}

TEST_F(CoreRenderPath, AnalyserOneIsFedOnlyInTheBothChannelsView)
{
    StereoBuffer input = noise(44100 / 2, 0.5f);
    for (int view : {kViewSum, kViewBoth, kViewFirst, kViewSecond})
    {
        fx_ = makeEffect();
        setReal(*fx_, kViewMode, static_cast<float>(view));
        // With the editor closed neither analyser would be fed, and the view could make no
        // difference.
        fx_->setParameter(kEditorOpen, 1.0f);
        StereoBuffer audio = input;
        render(*fx_, audio);
        EXPECT_GT(fx_->getAnalyzer(0)->peak(100), 1e-10f) << view;
        EXPECT_EQ(fx_->getAnalyzer(1)->peak(100) > 1e-10f, view == kViewBoth) << view;
    }
    // An index outside 0 and 1 yields null rather than a neighbouring analyser, so callers that
    // compute the index have to check the result.
    EXPECT_EQ(fx_->getAnalyzer(2), nullptr);
    EXPECT_EQ(fx_->getAnalyzer(-1), nullptr);
}

TEST_F(CoreRenderPath, TheNewFrameFlagIsRaisedOnceUntilCleared)
{
    fx_->setParameter(kEditorOpen, 1.0f);
    // Empties the notices gathered so far, so that the one found after the render must come from
    // the render.
    drainEditor(*fx_);
    StereoBuffer audio = noise(44100, 0.5f);
    render(*fx_, audio);
    EXPECT_EQ(fx_->getParameter(kNewAnalyzerFrame), 1.0f);
    EXPECT_EQ(hostStorage(*fx_, kNewAnalyzerFrame), 1.0f);
    // This drain also removes the notice, which is why the second one below can only find a newly
    // posted one.
    EXPECT_TRUE(drainEditor(*fx_).parameters.count(kNewAnalyzerFrame));
    // Further frames while the flag is up change nothing.
    StereoBuffer more = noise(44100, 0.5f, 2);
    render(*fx_, more);
    EXPECT_FALSE(drainEditor(*fx_).parameters.count(kNewAnalyzerFrame));
}

TEST_F(CoreRenderPath, AnFftPositionThatIsNotANumberFeedsNoAnalyser)
{
    fx_->setParameter(kEditorOpen, 1.0f);
    // setParameter takes the raw value, so the NaN goes in directly. The editor is open, so the
    // position alone decides that nothing is fed.
    fx_->setParameter(kFftPosition, NAN);
    StereoBuffer audio = noise(44100, 0.5f);
    render(*fx_, audio);
    EXPECT_EQ(fx_->getParameter(kNewAnalyzerFrame), 0.0f);
}

TEST_F(CoreRenderPath, NoParameterValueMakesASampleNonFinite)
{
    // Besides NaN, the infinities and huge values, 2 and -1 lie just outside the normalised range
    // of 0 to 1.
    const float values[] = {NAN, INFINITY, -INFINITY, 1e9f, -1e9f, 2.0f, -1.0f};
    setReal(*fx_, kNumFilters, 4.0f);
    for (int k = 1; k < 4; ++k)
        setReal(*fx_, bandParam(k, kBandType), static_cast<float>(k * 3));
    fx_->setParameter(kEditorOpen, 1.0f);
    for (int index = 0; index < 16 + 4 * 10; ++index)
    {
        // The band count is left out so that the four bands set up above stay in use for every
        // other parameter.
        if (index == kNumFilters)
            continue;
        for (float v : values)
        {
            SCOPED_TRACE(testing::Message() << "parameter " << index << " value " << v);
            // Text printed while the odd value is in force is swallowed. Googletest allows one
            // stdout capture at a time, so it is closed before the assertions, which may leave the
            // test early.
            testing::internal::CaptureStdout();
            fx_->setParameter(index, v);
            StereoBuffer audio = noise(700, 0.5f, index);
            render(*fx_, audio, 350);
            testing::internal::GetCapturedStdout();
            for (int i = 0; i < audio.frames(); ++i)
                ASSERT_TRUE(std::isfinite(audio.left[i]) && std::isfinite(audio.right[i])) << i;
            // Back to the default, so each value is tried alone. The effect itself is kept, so a
            // non-finite state left behind would still show in later renders.
            fx_->setParameter(index, fx_->getParameterDefault(index));
        }
    }
}

// A NaN or infinite input sample is taken as silence: the render is the one with 0 there, bit
// for bit, through every band type, the clipper and the delay, at every oversampling factor.
TEST_F(CoreRenderPath, NonFiniteInputSamplesAreTakenAsSilence)
{
    // The right channel gets its bad samples one frame later and in reverse order. Thus frame 700
    // is bad on the left only, 701 on both sides and 702 on the right only.
    const int spots[] = {5, 700, 701, 2047, 3000};
    const float bad[] = {NAN, INFINITY, -INFINITY, NAN, INFINITY};
    for (int oversample : {0, 1, 2})
    {
        SCOPED_TRACE(testing::Message() << "oversample " << oversample);
        // Both buffers come from the same seed, so they differ only at the spots overwritten
        // below.
        StereoBuffer rendered[2] = {noise(6000, 0.5f), noise(6000, 0.5f)};
        for (int withBadSamples : {0, 1})
        {
            fx_ = makeEffect();
            setReal(*fx_, kOversample, static_cast<float>(oversample));
            setReal(*fx_, kNumFilters, 10.0f);
            for (int k = 0; k < 10; ++k)
                setReal(*fx_, bandParam(k, kBandType), static_cast<float>(k));
            setReal(*fx_, kClipType, kClipSoft);
            // Index 0 gives the 2048-frame delay. The last bad sample, at 3001, is then due at
            // 5049, inside the 6000 frames; with 4096 it would fall beyond the end and go
            // untested.
            setReal(*fx_, kFftRes, 0.0f);
            setReal(*fx_, kMatchFftDelay, 1.0f);
            fx_->setParameter(kEditorOpen, 1.0f);
            StereoBuffer& audio = rendered[withBadSamples];
            for (int i = 0; i < 5; ++i)
            {
                audio.left[spots[i]] = withBadSamples ? bad[i] : 0.0f;
                audio.right[spots[i] + 1] = withBadSamples ? bad[4 - i] : 0.0f;
            }
            render(*fx_, audio, 1000);
        }
        // NaN is unequal even to itself, so a NaN in either render fails this comparison as well.
        EXPECT_TRUE(rendered[0].left == rendered[1].left);
        EXPECT_TRUE(rendered[0].right == rendered[1].right);
        EXPECT_TRUE(std::isfinite(rendered[1].left[3000]));
    }
}

// Gains beyond what doubles hold overflow inside the chain. A stage that overflows starts again
// from silence at the end of the block, so the output stays finite rather than NaN for good,
// and the effect plays again once the gains are reasonable.
TEST_F(CoreRenderPath, AnOverflowingChainGivesSilenceAndRecovers)
{
    for (int oversample : {0, 2})
    {
        SCOPED_TRACE(testing::Message() << "oversample " << oversample);
        fx_ = makeEffect();
        setReal(*fx_, kOversample, static_cast<float>(oversample));
        for (int k = 0; k < kMaxBandsInUse; ++k)
        {
            // All bands peak at the frequency of the test tone, where their gains multiply in
            // full. 63 bands at 40 dB alone come to 2520 dB, a factor of 10^126, which a double
            // still holds; going past its limit of about 1.8e308 takes the raised stack setting.
            setReal(*fx_, bandParam(k, kBandType), kFilterTypePeaking);
            setReal(*fx_, bandParam(k, kBandFreq), 1000.0f);
            setReal(*fx_, bandParam(k, kBandGain), 40.0f);
            setReal(*fx_, bandParam(k, kBandStack), 3.0f);
        }
        setReal(*fx_, kNumFilters, static_cast<float>(kMaxBandsInUse));
        auto sine = [](int frames)
        {
            StereoBuffer b(frames);
            for (int i = 0; i < frames; ++i)
                b.left[i] = b.right[i] =
                    0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
            return b;
        };
        StereoBuffer loud = sine(8192);
        render(*fx_, loud);
        for (int i = 0; i < loud.frames(); ++i)
            ASSERT_TRUE(std::isfinite(loud.left[i]) && std::isfinite(loud.right[i])) << i;

        for (int k = 0; k < kMaxBandsInUse; ++k)
            setReal(*fx_, bandParam(k, kBandGain), 0.0f);
        // The early bands' huge but finite state takes a few tenths of a second to die away.
        StereoBuffer after = sine(44100);
        render(*fx_, after);
        float peak = 0.0f;
        // Only the last quarter second is judged, about 250 cycles of the tone. At 0 dB a peaking
        // band passes its input, so the peak should be near 0.5: the lower bound catches a chain
        // that stayed silent, the upper one leftovers of the huge state.
        for (int i = 33075; i < after.frames(); ++i)
            peak = std::max(peak, std::fabs(after.left[i]));
        EXPECT_GT(peak, 0.4f);
        EXPECT_LT(peak, 0.55f);
    }
}

} // namespace

// 63 bands at +40 dB make the output enormous; the analysers' held peaks stay finite.
TEST_F(CoreRenderPath, AnalyserPeaksStayFiniteAtExtremeGains)
{
    // The bands' gains multiply to 10^126 at 1 kHz, within a double but far above the largest
    // float of about 3.4e38.
    setReal(*fx_, kNumFilters, static_cast<float>(kMaxBandsInUse));
    for (int k = 0; k < kMaxBandsInUse; ++k)
    {
        setReal(*fx_, bandParam(k, kBandType), kFilterTypePeaking);
        setReal(*fx_, bandParam(k, kBandFreq), 1000.0f);
        setReal(*fx_, bandParam(k, kBandGain), 40.0f);
    }
    // The open editor and the output position are both needed: an analyser that is not fed would
    // pass the check below without having seen the loud signal.
    fx_->setParameter(kEditorOpen, 1.0f);
    setReal(*fx_, kFftPosition, kFftOut);
    StereoBuffer audio(44100);
    for (int i = 0; i < audio.frames(); ++i)
        audio.left[i] = audio.right[i] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
    render(*fx_, audio);
    const bwAnalyzer* analyzer = fx_->getAnalyzer(0);
    for (int k = 0; k < analyzer->fftSize() / 2; ++k)
        ASSERT_TRUE(std::isfinite(analyzer->peak(k))) << k;
}
