// The equaliser driven as an Audio Unit, the way hosts drive it: blocks of any length up to the
// host's maximum, bypass while a latency is announced, and input flagged silent while the
// effect still rings.
#include "coreTestSupport.h"

#include "bwClipper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace
{

using Channels = TestAudioUnit::Channels;

constexpr double kRate = 44100.0;

// A stereo signal: independent noise on both channels, or a constant.
Channels noiseInput(std::size_t frames, float amplitude, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Channels in(2, std::vector<float>(frames));
    for (auto& channel : in)
        for (float& x : channel)
            x = dist(rng);
    return in;
}

Channels constantInput(std::size_t frames, float value)
{
    return Channels(2, std::vector<float>(frames, value));
}

void loadFactoryPreset(EqualiserUnit& unit, SInt32 number)
{
    const AUPreset preset{number, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_PresentPreset,
                                   kAudioUnitScope_Global, 0, &preset, sizeof preset),
              noErr);
}

void tenPeakingBandsCutting3dB(EqualiserUnit& unit)
{
    setReal(*unit.effect, kNumFilters, 10.0f);
    for (int k = 0; k < 10; ++k)
    {
        setReal(*unit.effect, bandParam(k, kBandType), kFilterTypePeaking);
        setReal(*unit.effect, bandParam(k, kBandGain), -3.0f);
    }
}

void setBypass(EqualiserUnit& unit, bool on)
{
    const UInt32 value = on ? 1 : 0;
    ASSERT_EQ(AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &value, sizeof value),
              noErr);
}

float largestDifference(const Channels& a, const Channels& b, std::size_t from = 0)
{
    float largest = 0.0f;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = from; i < a[c].size(); ++i)
            largest = std::max(largest, std::fabs(a[c][i] - b[c][i]));
    return largest;
}

// ---- Block lengths ----

struct BlockCase
{
    const char* name;
    std::function<void(EqualiserUnit&)> setUp;
    std::function<Channels(std::size_t)> input;
};

// Renders `frames` frames with block lengths cycling through `blocks`, the host's maximum 4096.
Channels renderWithBlocks(const BlockCase& c, const std::vector<UInt32>& blocks, std::size_t frames)
{
    EqualiserUnit unit;
    EXPECT_EQ(unit.setMaximumFrames(4096), noErr);
    EXPECT_EQ(unit.initialize(), noErr);
    c.setUp(unit);
    unit.input = c.input(frames);
    Channels out;
    EXPECT_EQ(unit.renderBlocks(frames, blocks, out), noErr);
    return out;
}

// A block longer than any before reaches a unit prepared for the host's maximum: it resets
// nothing, so the output is the same sample for sample whatever the block lengths.
TEST(CoreHostedBlocks, AnySequenceOfBlockLengthsGivesTheOutputOfASteadyOne)
{
    const BlockCase cases[] = {
        {"ten peaking bands at -3 dB, DC", tenPeakingBandsCutting3dB,
         [](std::size_t n) { return constantInput(n, 1.0f); }},
        {"factory preset 6, noise", [](EqualiserUnit& u) { loadFactoryPreset(u, 6); },
         [](std::size_t n) { return noiseInput(n, 0.5f); }},
    };
    std::vector<UInt32> growing(10, 512);
    growing.insert(growing.end(), {4096, 64, 1500});
    std::vector<UInt32> smallThenLonger(20, 64);
    smallThenLonger.push_back(1025);
    const std::size_t frames = static_cast<std::size_t>(3 * kRate);
    for (const BlockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Channels steady = renderWithBlocks(c, {512}, frames);
        for (const auto& blocks : {growing, smallThenLonger})
        {
            const Channels varied = renderWithBlocks(c, blocks, frames);
            EXPECT_EQ(largestDifference(varied, steady), 0.0f);
            EXPECT_TRUE(varied == steady);
        }
    }
}

TEST(CoreHostedBlocks, BlocksOverTheMaximumAreRefused)
{
    EqualiserUnit unit;
    ASSERT_EQ(unit.setMaximumFrames(1024), noErr);
    ASSERT_EQ(unit.initialize(), noErr);
    unit.input = constantInput(2048, 0.5f);
    Channels out;
    EXPECT_EQ(unit.render(1025, out), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(unit.render(1024, out), noErr);
}

// ---- Bypass ----

// With "Match FFT Delay" on the unit announces half the analysis size as latency; while
// bypassed it plays the input that much later. When bypass ends, the delay plays on from the
// bypassed input, never from the moment bypass began: in left-right processing that is the
// input itself, in mid-side the input through the coding, in mono the average of the channels.
TEST(CoreHostedBypass, BypassKeepsTheAnnouncedLatencyAndReplaysNothingStale)
{
    struct Case
    {
        bool matchDelay;
        int stereoMode;
        int latency;     // samples
        float tolerance; // after bypass ends, absolute
    };
    const Case cases[] = {{true, kStereoLR, 4096, 0.0f},
                          {true, kStereoMS, 4096, 1e-7f},
                          {true, kStereoMono, 4096, 0.0f},
                          {false, kStereoLR, 0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "latency " << c.latency << " stereo " << c.stereoMode);
        EqualiserUnit unit;
        ASSERT_EQ(unit.initialize(), noErr);
        setReal(*unit.effect, kMatchFftDelay, c.matchDelay ? 1.0f : 0.0f);
        setReal(*unit.effect, kStereoMode, static_cast<float>(c.stereoMode));
        Float64 latency = -1;
        UInt32 size = sizeof latency;
        ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_Latency,
                                       kAudioUnitScope_Global, 0, &latency, &size),
                  noErr);
        EXPECT_DOUBLE_EQ(latency, c.latency / kRate);

        const std::size_t bypassOn = 3 * 4096, bypassOff = 6 * 4096, frames = 9 * 4096;
        unit.input = noiseInput(frames, 0.5f);
        const Channels& in = unit.input;
        Channels out(2);
        for (std::size_t done = 0; done < frames; done += 512)
        {
            if (done == bypassOn || done == bypassOff)
                setBypass(unit, done == bypassOn);
            Channels block;
            ASSERT_EQ(unit.render(512, block), noErr);
            for (int ch = 0; ch < 2; ++ch)
                out[ch].insert(out[ch].end(), block[ch].begin(), block[ch].end());
        }
        // While bypassed, the input delayed by the latency, exactly.
        int mismatches = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = bypassOn; i < bypassOff; ++i)
                mismatches += out[ch][i] != in[ch][i - c.latency];
        EXPECT_EQ(mismatches, 0);
        // For one latency after bypass: the input that went in while bypassed.
        float largest = 0.0f;
        for (std::size_t i = bypassOff; i < bypassOff + c.latency; ++i)
        {
            const std::size_t t = i - c.latency;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float expected =
                    c.stereoMode == kStereoMono
                        ? static_cast<float>((double(in[0][t]) + double(in[1][t])) * 0.5)
                        : in[ch][t];
                largest = std::max(largest, std::fabs(out[ch][i] - expected));
            }
        }
        EXPECT_LE(largest, c.tolerance);
    }
}

// ---- The silence rule ----

// A resonant preset rings for seconds after its input ends. Flagging the silent input does not
// cut that ring-out short: the output follows the unflagged render until it has decayed below
// -120 dBFS, and only then is skipped, as exact silence flagged silent. With clipping on, the
// clipper's slow bias leaves a residue of about -94 dBFS after its DC blocker: that output never
// decays, so its silent input is never skipped.
TEST(CoreHostedSilence, AFlaggedSilentInputLetsTheRingOutDecayFirst)
{
    struct Case
    {
        SInt32 preset;
        bool clipping;
        bool decays;
    };
    const std::size_t sound = static_cast<std::size_t>(0.25 * kRate);
    const std::size_t frames = static_cast<std::size_t>(8 * kRate);
    for (const Case c : {Case{4, false, true}, Case{5, false, true}, Case{5, true, false}})
    {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << " clipping " << c.clipping);
        Channels rendered[2];
        std::size_t firstSkipped = 0;
        for (const bool flagged : {false, true})
        {
            EqualiserUnit unit;
            ASSERT_EQ(unit.initialize(), noErr);
            loadFactoryPreset(unit, c.preset);
            if (!c.clipping)
                setReal(*unit.effect, kClipType, kClipOff);
            unit.input = noiseInput(sound, 0.5f);
            unit.flagSilenceAfterInput = flagged;
            Channels& out = rendered[flagged];
            out.assign(2, {});
            for (std::size_t done = 0; done < frames; done += 512)
            {
                Channels block;
                AudioUnitRenderActionFlags flags = 0;
                ASSERT_EQ(unit.render(512, block, &flags), noErr);
                const bool skipped = flags & kAudioUnitRenderAction_OutputIsSilence;
                if (skipped && !firstSkipped)
                    firstSkipped = done;
                // Once skipped, every later silent block is skipped too.
                EXPECT_EQ(skipped, firstSkipped != 0 && done >= firstSkipped) << done;
                for (int ch = 0; ch < 2; ++ch)
                    out[ch].insert(out[ch].end(), block[ch].begin(), block[ch].end());
            }
        }
        EXPECT_LE(largestDifference(rendered[true], rendered[false]), 1e-3f); // -60 dB
        // The ring-out lasts beyond the tail time (0.5 s).
        float late = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = sound + static_cast<std::size_t>(0.5 * kRate);
                 i < sound + static_cast<std::size_t>(kRate); ++i)
                late = std::max(late, std::fabs(rendered[false][ch][i]));
        EXPECT_GT(late, 1e-3f);
        if (!c.decays)
        {
            EXPECT_EQ(firstSkipped, 0u);
            EXPECT_TRUE(rendered[true] == rendered[false]);
            continue;
        }
        // Skipping starts once the ring has decayed, well before the end of the render, and
        // from then on the flagged output is exact silence.
        ASSERT_GT(firstSkipped, sound);
        EXPECT_LT(firstSkipped, frames - static_cast<std::size_t>(kRate));
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = firstSkipped; i < frames; ++i)
                ASSERT_EQ(rendered[true][ch][i], 0.0f) << i;
    }
}

} // namespace
