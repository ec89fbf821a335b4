// The Audio Unit effect bridge through the AudioUnit C calls: channel configurations and
// initialisation, the render bridge, bypass, the silence rule, in-place processing, scheduled
// parameters, latency and tail, and the effect-instance property.
#include "hostTestUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

using Channels = std::vector<std::vector<float>>;

std::vector<float> ramp(std::size_t n, float start = 1.0f)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<float>(i);
    return v;
}

std::vector<std::pair<int, int>> channelTable(AudioUnit unit)
{
    UInt32 size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    std::vector<AUChannelInfo> table(size / sizeof(AUChannelInfo));
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels,
                                   kAudioUnitScope_Global, 0, table.data(), &size),
              noErr);
    std::vector<std::pair<int, int>> out;
    for (const auto& t : table)
        out.emplace_back(t.inChannels, t.outChannels);
    return out;
}

// Calls the render bridge directly with no input buffers for 16 frames into two outputs that
// held 5; returns what they hold afterwards.
Channels renderWithoutInput(HostTestUnit& unit)
{
    AudioBufferList noInput{};
    noInput.mNumberBuffers = 0;
    Channels written(2, std::vector<float>(16, 5.0f));
    std::vector<unsigned char> storage(AudioBufferListSizeForBuffers(2));
    auto* outputs = reinterpret_cast<AudioBufferList*>(storage.data());
    outputs->mNumberBuffers = 2;
    for (UInt32 c = 0; c < 2; ++c)
        outputs->mBuffers[c] = AudioBuffer{1, 16 * 4, written[c].data()};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(unit.effect->ProcessBufferLists(flags, noInput, *outputs, 16), noErr);
    return written;
}

// ---- Channel configurations and initialisation ----

TEST(HostChannels, TheEffectOffersMonoAndStereoAndRefusesTheRest)
{
    const struct
    {
        UInt32 in, out;
        OSStatus status;
    } cases[] = {{1, 1, noErr},
                 {1, 2, noErr},
                 {2, 2, noErr},
                 {2, 1, kAudioUnitErr_FormatNotSupported},
                 {2, 4, kAudioUnitErr_FormatNotSupported}};
    for (const auto& c : cases)
    {
        HostTestUnit unit(c.in, c.out);
        EXPECT_EQ(channelTable(unit.unit),
                  (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 2}}));
        EXPECT_EQ(unit.initialize(), c.status) << "(" << c.in << "," << c.out << ")";
    }
}

TEST(HostChannels, TableFollowsTheEffectsChannelCounts)
{
    using Table = std::vector<std::pair<int, int>>;
    const struct
    {
        VstInt32 inputs, outputs;
        bool mono;
        Table table;
    } cases[] = {
        {1, 1, false, {{1, 1}}},
        {1, 1, true, {{1, 1}}},
        {1, 2, false, {{1, 2}}},
        {1, 2, true, {{1, 1}, {1, 2}}},
        {2, 2, false, {{2, 2}}},
        {2, 2, true, {{1, 1}, {1, 2}, {2, 2}}},
        {4, 2, false, {{1, 1}, {1, 2}, {2, 2}}},
        {4, 2, true, {{1, 1}, {1, 2}, {2, 2}}},
    };
    for (const auto& c : cases)
    {
        HostTestUnit unit;
        unit.effect->setNumInputs(c.inputs);
        unit.effect->setNumOutputs(c.outputs);
        unit.effect->setSupportsMono(c.mono);
        EXPECT_EQ(channelTable(unit.unit), c.table)
            << c.inputs << "x" << c.outputs << " mono " << c.mono;
    }
    // Any other pair has no table of its own, so nothing can be initialised.
    HostTestUnit unit(2, 2);
    unit.effect->setNumInputs(3);
    EXPECT_NE(unit.initialize(), noErr);
}

// The effect is prepared for the host's largest block when the unit is initialised, and again
// when the host changes that largest block before initialising.
TEST(HostChannels, InitialisePreparesTheLargestBlockAndResumesAtTheOutputRate)
{
    HostTestUnit unit(2, 2, 48000.0);
    unit.effect->recordCalls = true;
    ASSERT_EQ(unit.setMaximumFrames(8192), noErr);
    EXPECT_EQ(unit.effect->calls, (std::vector<std::string>{"setBlockSize 8192"}));
    unit.effect->calls.clear();
    ASSERT_EQ(unit.initialize(), noErr);
    EXPECT_EQ(unit.effect->calls,
              (std::vector<std::string>{"setBlockSize 8192", "setSampleRate 48000", "resume"}));
    EXPECT_EQ(unit.effect->sampleRate(), 48000.0f);
    // Initialised, the largest block cannot change; a second initialise of an initialised unit
    // does nothing; reset is suspend + resume.
    unit.effect->calls.clear();
    EXPECT_EQ(unit.setMaximumFrames(512), kAudioUnitErr_Initialized);
    EXPECT_EQ(unit.initialize(), noErr);
    EXPECT_EQ(AudioUnitReset(unit.unit, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(unit.effect->calls, (std::vector<std::string>{"suspend", "resume"}));
}

TEST(HostChannels, FormatChangesReachSetSampleRateAndAreRefusedWhileInitialised)
{
    HostTestUnit unit;
    unit.effect->recordCalls = true;
    ASSERT_EQ(hostSetFormat(unit.unit, kAudioUnitScope_Input, 2, 96000.0), noErr);
    EXPECT_EQ(unit.effect->calls, (std::vector<std::string>{"setSampleRate 44100"}));
    ASSERT_EQ(hostSetFormat(unit.unit, kAudioUnitScope_Output, 2, 96000.0), noErr);
    EXPECT_EQ(unit.effect->calls.back(), "setSampleRate 96000");
    ASSERT_EQ(unit.initialize(), noErr);
    EXPECT_NE(hostSetFormat(unit.unit, kAudioUnitScope_Output, 2, 48000.0), noErr);
}

// ---- The render bridge ----

TEST(HostRender, RendersThroughTheEffect)
{
    HostTestUnit unit(2, 2);
    ASSERT_EQ(unit.initialize(), noErr);
    unit.input = {ramp(64), ramp(64, 100.0f)};
    Channels out;
    ASSERT_EQ(unit.render(64, out), noErr);
    // Gain 0.5 normalised is x1.
    EXPECT_EQ(out[0], ramp(64));
    EXPECT_EQ(out[1], ramp(64, 100.0f));
    EXPECT_EQ(unit.effect->processCalls.load(), 1);
}

TEST(HostRender, WithoutAnInputConnectionRenderFails)
{
    HostTestUnit unit(2, 2);
    AURenderCallbackStruct none{nullptr, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &none, sizeof none),
              noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    Channels out;
    EXPECT_EQ(unit.render(64, out), kAudioUnitErr_NoConnection);
    EXPECT_EQ(unit.effect->processCalls.load(), 0);
}

// A block longer than any before, up to the host's maximum, reaches the effect as it is: the
// effect was prepared for it at initialisation, so nothing is suspended, resized or resumed on
// the render thread. Longer blocks are refused.
TEST(HostRender, BlocksUpToTheMaximumReachTheEffectWithoutAReset)
{
    HostTestUnit unit(2, 2);
    ASSERT_EQ(unit.setMaximumFrames(4096), noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    unit.effect->recordCalls = true;
    Channels out;
    for (UInt32 frames : {64u, 4096u, 512u, 1500u})
        ASSERT_EQ(unit.render(frames, out), noErr) << frames;
    EXPECT_TRUE(unit.effect->calls.empty());
    EXPECT_EQ(unit.effect->processCalls.load(), 4);
    EXPECT_EQ(unit.effect->blockSize(), 4096);
    EXPECT_EQ(unit.render(4097, out), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(unit.effect->processCalls.load(), 4);
}

TEST(HostRender, BypassCopiesTheInputToEveryOutputWithoutTheEffect)
{
    HostTestUnit unit(1, 2);
    const UInt32 on = 1;
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &on, sizeof on),
              noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    // Bypass survives initialisation and reads back as 1.
    UInt32 value = 0, size = sizeof value;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &value, &size),
              noErr);
    EXPECT_EQ(value, 1u);
    unit.effect->setParameter(hostTestEffect::kGain, 1.0f); // would double the signal
    unit.input = {ramp(32)};
    Channels out;
    ASSERT_EQ(unit.render(32, out), noErr);
    EXPECT_EQ(out[0], ramp(32));
    EXPECT_EQ(out[1], ramp(32));
    EXPECT_EQ(unit.effect->processCalls.load(), 0);

    // Without input buffers every output is zeroed.
    EXPECT_EQ(renderWithoutInput(unit), Channels(2, std::vector<float>(16, 0.0f)));
    EXPECT_EQ(unit.effect->processCalls.load(), 0);
}

// An effect that bypasses itself (setBypass answers true) keeps being called while bypassed,
// so that it can keep its latency; it is told when bypass begins and ends.
TEST(HostRender, AnEffectThatBypassesItselfKeepsBeingCalled)
{
    HostTestUnit unit(2, 2);
    unit.effect->bypassesItself = true;
    ASSERT_EQ(unit.initialize(), noErr);
    ASSERT_EQ(
        AudioUnitSetParameter(unit.unit, hostTestEffect::kGain, kAudioUnitScope_Global, 0, 1.0f, 0),
        noErr); // doubles the signal when not bypassed
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, hostTestEffect::kDelay, kAudioUnitScope_Global, 0,
                                    1.0f, 0),
              noErr); // 64 samples
    unit.effect->recordCalls = true;
    const UInt32 on = 1, off = 0;
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &on, sizeof on),
              noErr);
    unit.input = {ramp(256), ramp(256)};
    Channels out;
    ASSERT_EQ(unit.render(128, out), noErr);
    EXPECT_EQ(unit.effect->processCalls.load(), 1);
    EXPECT_EQ(out[0][63], 0.0f);
    EXPECT_EQ(out[0][64], 1.0f); // the input, one latency later, without the gain
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &off, sizeof off),
              noErr);
    ASSERT_EQ(unit.render(128, out), noErr);
    EXPECT_EQ(out[0][0], 2.0f * 65.0f);
    EXPECT_EQ(unit.effect->calls, (std::vector<std::string>{"setBypass 1", "setBypass 0"}));

    // Without input buffers the bypassed outputs are zeroed, as for any bypass.
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &on, sizeof on),
              noErr);
    EXPECT_EQ(renderWithoutInput(unit), Channels(2, std::vector<float>(16, 0.0f)));
}

// (1,2) with in-place processing on must not make both outputs one buffer.
TEST(HostRender, InPlaceIsAdoptedOnlyForEqualChannelCounts)
{
    const UInt32 on = 1;
    {
        HostTestUnit unit(1, 2);
        ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_InPlaceProcessing,
                                       kAudioUnitScope_Global, 0, &on, sizeof on),
                  noErr);
        ASSERT_EQ(unit.initialize(), noErr);
        unit.input = {ramp(16)};
        Channels out;
        ASSERT_EQ(unit.render(16, out), noErr);
        EXPECT_NE(unit.effect->lastOutputs[0], unit.effect->lastOutputs[1]);
        EXPECT_EQ(unit.effect->lastInputs[0], unit.effect->lastInputs[1]);
        EXPECT_EQ(out[0], ramp(16));
        EXPECT_EQ(out[1], ramp(16));
    }
    {
        HostTestUnit unit(2, 2);
        ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_InPlaceProcessing,
                                       kAudioUnitScope_Global, 0, &on, sizeof on),
                  noErr);
        ASSERT_EQ(unit.initialize(), noErr);
        unit.input = {ramp(16), ramp(16, 50.0f)};
        Channels out;
        ASSERT_EQ(unit.render(16, out), noErr);
        EXPECT_EQ(unit.effect->lastInputs[0], unit.effect->lastOutputs[0]);
        EXPECT_EQ(unit.effect->lastInputs[1], unit.effect->lastOutputs[1]);
        EXPECT_EQ(out[1], ramp(16, 50.0f));
    }
}

TEST(HostRender, MonoSidesArePassedAsTwoIdenticalPointers)
{
    HostTestUnit unit(1, 1);
    ASSERT_EQ(unit.initialize(), noErr);
    unit.input = {ramp(8)};
    Channels out;
    ASSERT_EQ(unit.render(8, out), noErr);
    EXPECT_EQ(unit.effect->lastInputs[0], unit.effect->lastInputs[1]);
    EXPECT_EQ(unit.effect->lastOutputs[0], unit.effect->lastOutputs[1]);
    EXPECT_EQ(out[0], ramp(8));
}

// ---- The silence rule ----

class HostSilence : public ::testing::Test
{
protected:
    HostTestUnit unit_{2, 2};
    Channels out_;
    AudioUnitRenderActionFlags flags_ = 0;

    void SetUp() override
    {
        unit_.effect->tailSeconds = 0.0;
        ASSERT_EQ(unit_.initialize(), noErr);
    }
};

TEST_F(HostSilence, SilenceBeforeAnySoundIsSkippedWithZeroedOutputAndTheFlagKept)
{
    unit_.flagInputSilent = true;
    ASSERT_EQ(unit_.render(64, out_, &flags_), noErr);
    EXPECT_EQ(unit_.effect->processCalls.load(), 0);
    EXPECT_TRUE(flags_ & kAudioUnitRenderAction_OutputIsSilence);
    EXPECT_EQ(out_[0], std::vector<float>(64, 0.0f));
    EXPECT_EQ(out_[1], std::vector<float>(64, 0.0f));
}

// With a delay of 64 samples reported as latency, the sound of the last block keeps coming out
// of the silent blocks after it. Silent blocks are processed and unflagged until the output that
// belongs to the silent input (from one latency after the sound on) has stayed below -120 dBFS
// for a whole block; the reported tail (here 100 samples) plays no part.
TEST_F(HostSilence, ASilentInputIsSkippedOnceTheOutputHasDecayed)
{
    unit_.effect->tailSeconds = 100.0 / 44100.0;
    ASSERT_EQ(AudioUnitSetParameter(unit_.unit, hostTestEffect::kDelay, kAudioUnitScope_Global, 0,
                                    1.0f, 0),
              noErr);
    double latency = 0;
    UInt32 size = sizeof latency;
    ASSERT_EQ(AudioUnitGetProperty(unit_.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global,
                                   0, &latency, &size),
              noErr);
    EXPECT_DOUBLE_EQ(latency, 64.0 / 44100.0);

    unit_.input = {std::vector<float>(256, 1.0f), std::vector<float>(256, 1.0f)};
    ASSERT_EQ(unit_.render(256, out_, &flags_), noErr);
    EXPECT_EQ(out_[0][63], 0.0f); // still inside the delay
    EXPECT_EQ(out_[0][64], 1.0f);

    unit_.flagInputSilent = true;
    int processed = unit_.effect->processCalls.load();
    std::vector<float> heard;
    for (int block = 0; block < 4; ++block)
    {
        flags_ = 0;
        ASSERT_EQ(unit_.render(256, out_, &flags_), noErr);
        const bool skipped = unit_.effect->processCalls.load() == processed;
        processed = unit_.effect->processCalls.load();
        // Block 0 lets out the delayed sound, block 1 is silent output, then skipping starts.
        EXPECT_EQ(skipped, block >= 2) << "block " << block;
        EXPECT_EQ(static_cast<bool>(flags_ & kAudioUnitRenderAction_OutputIsSilence), skipped)
            << "block " << block;
        heard.insert(heard.end(), out_[0].begin(), out_[0].end());
    }
    // The last 64 samples of sound arrive in the first silent block.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 1.0f), 64);
    EXPECT_EQ(heard[63], 1.0f);
    EXPECT_EQ(heard[64], 0.0f);
}

// The decay is judged over a whole block, and over at least 256 frames: a few quiet samples in
// a tiny block (a slice of a scheduled parameter, say) do not end the ring-out.
TEST_F(HostSilence, ShortQuietBlocksDoNotEndTheRingOutEarly)
{
    unit_.input = {std::vector<float>(32, 1.0f), std::vector<float>(32, 1.0f)};
    ASSERT_EQ(unit_.render(32, out_, &flags_), noErr);
    unit_.flagInputSilent = true;
    for (int block = 0; block < 12; ++block)
    {
        const int before = unit_.effect->processCalls.load();
        flags_ = 0;
        ASSERT_EQ(unit_.render(32, out_, &flags_), noErr);
        const bool skipped = unit_.effect->processCalls.load() == before;
        // Eight quiet blocks of 32 frames make the 256 frames.
        EXPECT_EQ(skipped, block >= 8) << "block " << block;
    }
}

// Scheduled events split a block into slices; every slice judges the same silent input, so the
// decay is followed across them and skipping starts when it would without events.
TEST_F(HostSilence, SlicesOfASilentBlockFollowTheDecay)
{
    ASSERT_EQ(AudioUnitSetParameter(unit_.unit, hostTestEffect::kDelay, kAudioUnitScope_Global, 0,
                                    1.0f, 0),
              noErr); // 64 samples of latency
    unit_.input = {std::vector<float>(256, 1.0f), std::vector<float>(256, 1.0f)};
    ASSERT_EQ(unit_.render(256, out_, &flags_), noErr);
    unit_.flagInputSilent = true;
    for (int block = 0; block < 4; ++block)
    {
        AudioUnitParameterEvent event{};
        event.scope = kAudioUnitScope_Global;
        event.parameter = hostTestEffect::kGain;
        event.eventType = kParameterEvent_Immediate;
        event.eventValues.immediate = {128, 0.5f};
        ASSERT_EQ(AudioUnitScheduleParameters(unit_.unit, &event, 1), noErr);
        const int before = unit_.effect->processCalls.load();
        flags_ = 0;
        ASSERT_EQ(unit_.render(256, out_, &flags_), noErr);
        const bool skipped = unit_.effect->processCalls.load() == before;
        EXPECT_EQ(skipped, block >= 2) << "block " << block;
        EXPECT_EQ(static_cast<bool>(flags_ & kAudioUnitRenderAction_OutputIsSilence), skipped)
            << "block " << block;
    }
}

TEST_F(HostSilence, SoundAfterSilenceIsProcessedAgain)
{
    unit_.flagInputSilent = true;
    ASSERT_EQ(unit_.render(16, out_, &flags_), noErr);
    unit_.flagInputSilent = false;
    unit_.input = {ramp(64), ramp(64)};
    unit_.inputPosition = 16;
    ASSERT_EQ(unit_.render(16, out_, &flags_), noErr);
    EXPECT_EQ(unit_.effect->processCalls.load(), 1);
    EXPECT_EQ(out_[0][0], 17.0f);
}

// ---- Scheduled parameters ----

TEST(HostScheduled, ScheduledValuesReachTheEffectAtTheirSlices)
{
    HostTestUnit unit(2, 2);
    ASSERT_EQ(unit.initialize(), noErr);
    unit.effect->recordCalls = true;
    AudioUnitParameterEvent events[2]{};
    events[0].scope = kAudioUnitScope_Global;
    events[0].parameter = hostTestEffect::kGain;
    events[0].eventType = kParameterEvent_Immediate;
    events[0].eventValues.immediate = {16, 1.0f}; // x2 from frame 16
    events[1].scope = kAudioUnitScope_Global;
    events[1].parameter = hostTestEffect::kMode;
    events[1].eventType = kParameterEvent_Immediate;
    events[1].eventValues.immediate = {0, 1.4f}; // index 1 of 3
    ASSERT_EQ(AudioUnitScheduleParameters(unit.unit, events, 2), noErr);
    unit.input = {std::vector<float>(64, 1.0f), std::vector<float>(64, 1.0f)};
    Channels out;
    ASSERT_EQ(unit.render(32, out), noErr);
    EXPECT_EQ(out[0][15], 1.0f);
    EXPECT_EQ(out[0][16], 2.0f);
    EXPECT_EQ(out[1][31], 2.0f);
    EXPECT_EQ(unit.effect->getParameter(hostTestEffect::kMode), 0.5f);
    EXPECT_EQ(unit.effect->processCalls.load(), 2);
    // Both slices were processed in place of one block, and the next block is whole again.
    ASSERT_EQ(unit.render(32, out), noErr);
    EXPECT_EQ(out[0], std::vector<float>(32, 2.0f));
}

TEST(HostScheduled, RampsArePassedOnAtEachSliceStart)
{
    HostTestUnit unit(1, 1);
    ASSERT_EQ(unit.initialize(), noErr);
    unit.effect->recordCalls = true;
    AudioUnitParameterEvent ramp{};
    ramp.scope = kAudioUnitScope_Global;
    ramp.parameter = hostTestEffect::kGain;
    ramp.eventType = kParameterEvent_Ramped;
    ramp.eventValues.ramp = {8, 16, 0.0f, 1.0f};
    ASSERT_EQ(AudioUnitScheduleParameters(unit.unit, &ramp, 1), noErr);
    unit.input = {std::vector<float>(32, 1.0f)};
    Channels out;
    ASSERT_EQ(unit.render(32, out), noErr);
    std::vector<float> gains;
    for (const auto& [index, value] : unit.effect->parameterLog)
        if (index == hostTestEffect::kGain)
            gains.push_back(value);
    EXPECT_EQ(gains, (std::vector<float>{0.0f, 1.0f})); // at the ramp's start and at its end
    EXPECT_EQ(out[0][7], 1.0f);
    EXPECT_EQ(out[0][8], 0.0f);
    EXPECT_EQ(out[0][24], 2.0f);
}

// A slice that fails, by status or by a throw, leaves both buffer lists at the block's start
// (the base class may hand the output list to the host again) and passes on no value that
// the block did not reach.
TEST(HostScheduled, AFailingSliceRewindsTheBuffersAndForwardsNothingMore)
{
    for (const bool throwing : {false, true})
    {
        HostTestUnit unit(2, 2);
        ASSERT_EQ(unit.initialize(), noErr);
        unit.input = {std::vector<float>(256, 1.0f), std::vector<float>(256, 1.0f)};
        Channels out;
        ASSERT_EQ(unit.render(32, out), noErr);
        auto pointers = [&]
        {
            std::vector<void*> p;
            for (AUIOElement* e : {static_cast<AUIOElement*>(unit.effect->GetInput(0)),
                                   static_cast<AUIOElement*>(unit.effect->GetOutput(0))})
                for (UInt32 c = 0; c < 2; ++c)
                    p.push_back(e->GetBufferList().mBuffers[c].mData);
            return p;
        };
        const std::vector<void*> atStart = pointers();

        AudioUnitParameterEvent events[2]{};
        events[0].scope = kAudioUnitScope_Global;
        events[0].parameter = hostTestEffect::kGain;
        events[0].eventType = kParameterEvent_Immediate;
        events[0].eventValues.immediate = {16, 1.0f};
        events[1] = events[0];
        events[1].parameter = hostTestEffect::kMode;
        events[1].eventValues.immediate = {40, 2.0f}; // after the block
        ASSERT_EQ(AudioUnitScheduleParameters(unit.unit, events, 2), noErr);
        unit.effect->failProcessAfter = 1;
        unit.effect->failByThrowing = throwing;
        const int calls = unit.effect->setParameterCalls.load();
        EXPECT_EQ(unit.render(32, out), -1) << "throwing " << throwing;
        EXPECT_EQ(pointers(), atStart) << "throwing " << throwing;
        EXPECT_EQ(unit.effect->setParameterCalls.load(), calls + 1); // the gain at frame 16 only
        EXPECT_EQ(unit.effect->getParameter(hostTestEffect::kMode), 0.0f);
    }
}

// ---- Properties ----

TEST(HostProperties, LatencyTailAndTheirSizes)
{
    HostTestUnit unit;
    ASSERT_EQ(unit.initialize(), noErr);
    UInt32 size = 0;
    Boolean writable = true;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_Latency,
                                       kAudioUnitScope_Global, 0, &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(Float64));
    EXPECT_FALSE(writable);
    // A set of the latency is accepted and ignored.
    const Float64 attempt = 3.0;
    EXPECT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &attempt, sizeof attempt),
              noErr);
    Float64 latency = -1, tail = -1;
    size = sizeof latency;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &latency, &size),
              noErr);
    EXPECT_EQ(latency, 0.0);
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global,
                                   0, &tail, &size),
              noErr);
    EXPECT_DOUBLE_EQ(tail, 0.5);
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, hostTestEffect::kDelay, kAudioUnitScope_Global, 0,
                                    2.0f, 0),
              noErr);
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &latency, &size),
              noErr);
    EXPECT_DOUBLE_EQ(latency, 1000.0 / 44100.0);
}

void countLatencyChange(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope,
                        AudioUnitElement)
{
    if (id == kAudioUnitProperty_Latency)
        ++*static_cast<int*>(refCon);
}

TEST(HostProperties, ALatencyChangeIsAnnouncedToPropertyListeners)
{
    HostTestUnit unit;
    int changes = 0;
    ASSERT_EQ(AudioUnitAddPropertyListener(unit.unit, kAudioUnitProperty_Latency,
                                           &countLatencyChange, &changes),
              noErr);
    ASSERT_EQ(AudioUnitSetParameter(unit.unit, hostTestEffect::kDelay, kAudioUnitScope_Global, 0,
                                    1.0f, 0),
              noErr);
    EXPECT_EQ(changes, 1);
}

TEST(HostProperties, TheEffectInstancePropertyHoldsAFullPointerAndIsReadOnly)
{
    HostTestUnit unit;
    UInt32 size = 0;
    Boolean writable = true;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kEffectInstanceProperty, kAudioUnitScope_Global,
                                       0, &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(void*));
    EXPECT_FALSE(writable);
    void* address = nullptr;
    size = sizeof address;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0,
                                   &address, &size),
              noErr);
    EXPECT_EQ(address, static_cast<AudioEffectX*>(unit.effect));
    // A 4-byte buffer cannot take the pointer.
    UInt32 small = 0;
    size = sizeof small;
    EXPECT_NE(AudioUnitGetProperty(unit.unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0,
                                   &small, &size),
              noErr);
    EXPECT_NE(AudioUnitSetProperty(unit.unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0,
                                   &address, sizeof address),
              noErr);
}

TEST(HostProperties, InstrumentCountViewAndVersion)
{
    HostTestUnit unit;
    UInt32 count = 7, size = sizeof count;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kMusicDeviceProperty_InstrumentCount,
                                   kAudioUnitScope_Global, 0, &count, &size),
              noErr);
    EXPECT_EQ(count, 0u);
    AudioComponentDescription views[2]{};
    size = sizeof views;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_GetUIComponentList,
                                   kAudioUnitScope_Global, 0, views, &size),
              noErr);
    ASSERT_EQ(size, sizeof(AudioComponentDescription));
    EXPECT_EQ(views[0].componentType, static_cast<OSType>(kAudioUnitCarbonViewComponentType));
    EXPECT_EQ(views[0].componentSubType, 0x62774B51u);      // 'bwKQ'
    EXPECT_EQ(views[0].componentManufacturer, 0x4272576Cu); // 'BrWl'
    EXPECT_EQ(GetComponentVersion(unit.unit), 0x00010302);
}

TEST(HostProperties, TheTailIsSupportedWhileItIsLongerThanNothing)
{
    HostTestUnit unit;
    EXPECT_TRUE(unit.effect->SupportsTail());
    unit.effect->tailSeconds = 0.0;
    EXPECT_FALSE(unit.effect->SupportsTail());
}

// The icon is the resource "Icon.icns" of the living bundle with the plug-in's identifier.
TEST(HostProperties, TheIconIsFoundInThePlugInsOwnBundle)
{
    HostTestUnit unit;
    CFURLRef url = nullptr;
    UInt32 size = sizeof url;
    EXPECT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_IconLocation,
                                   kAudioUnitScope_Global, 0, &url, &size),
              kAudioUnitErr_InvalidProperty);

    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "host-icon-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = fs::path(pattern) / "Plug.component";
    fs::create_directories(root / "Contents" / "Resources");
    std::ofstream(root / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.brimwell.bwKQ</string></dict></plist>\n";
    std::ofstream(root / "Contents" / "Resources" / "Icon.icns") << "icns";
    const std::string folder = root.string();
    CFURLRef folderURL = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(folder.c_str()),
        static_cast<CFIndex>(folder.size()), true);
    CFBundleRef bundle = CFBundleCreate(nullptr, folderURL);
    CFRelease(folderURL);
    ASSERT_NE(bundle, nullptr);

    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_IconLocation,
                                   kAudioUnitScope_Global, 0, &url, &size),
              noErr);
    ASSERT_NE(url, nullptr);
    char path[1024] = "";
    ASSERT_TRUE(
        CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path));
    EXPECT_EQ(fs::canonical(path), fs::canonical(root / "Contents" / "Resources" / "Icon.icns"));
    CFRelease(url);
    CFRelease(bundle);
    fs::remove_all(pattern);
}

} // namespace
