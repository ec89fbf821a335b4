// The effect object's life cycle: a new effect's state, sample-rate changes, initialisation,
// tail and version.
#include "coreTestSupport.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"
#include "bwFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Builds new effects, changes their rate, channel format or parameter values, and reads back what
// followed. State flows from the stored parameters to the live filters, clippers and analyzers, so
// the checks look at both sides. A live filter is read between lockFilters and unlockFilters with
// the same tag. Order matters: a format is set before Initialize or resume, which carry it over
// into the channel counts and the filters.
TEST(CoreLifeCycle, ANewEffectStartsWithProgramZero)
{
    auto fx = makeEffect();
    EXPECT_EQ(fx->getProgram(), 0);
    char name[29] = "";
    fx->getProgramName(name);
    EXPECT_STREQ(name, "Init");
    EXPECT_EQ(fx->numLiveFilters(), 1);
    char filterName[32] = "";
    fx->getFilterName(0, filterName);
    EXPECT_STREQ(filterName, "Master Gain");
    EXPECT_EQ(fx->oversamplingFactor(), 2);
    EXPECT_EQ(fx->getAnalyzer(0)->fftSize(), 8192);
    EXPECT_EQ(fx->getAnalyzer(1)->fftSize(), 8192);
    EXPECT_EQ(fx->getParameterReal(kClipType), 0.0f);
    EXPECT_EQ(fx->getParameterReal(kStereoMode), 0.0f);
    EXPECT_EQ(fx->numProcessChannelsNow(), 2);
    EXPECT_EQ(fx->numIoChannelsNow(), 2);
    EXPECT_EQ(fx->requestedDelayLength(), 0);
    EXPECT_EQ(fx->GetLatency(), 0.0);
    // The clipper object holds the hard type while the Clip Type parameter stands at 0, whose text
    // is "Off", so the object's type must not be read as the parameter's value.
    EXPECT_EQ(fx->outputClipperForTest().type(), kClipHard);
    EXPECT_EQ(fx->outputClipperForTest().amplitude(), 0.0);
    EXPECT_EQ(fx->oversampledClipperForTest().amplitude(), 0.05);
    EXPECT_TRUE(fx->supportsMono());
    EXPECT_EQ(fx->editor(), nullptr);
    const char* names[8] = {
        "Init",         "MS Spread",        "50Hz Hum Removal", "60Hz Hum Removal",
        "C Major Reso", "Black Penta Reso", "Master EQ",        "96dB Bandpass"};
    CFArrayRef presets = nullptr;
    ASSERT_EQ(fx->GetPresets(&presets), noErr);
    // This has to be a fatal check: CFArrayGetValueAtIndex below may not be called with an index
    // past the end.
    ASSERT_EQ(CFArrayGetCount(presets), 8);
    for (int p = 0; p < 8; ++p)
    {
        char text[29] = "";
        EXPECT_TRUE(fx->getProgramNameIndexed(0, p, text));
        EXPECT_STREQ(text, names[p]);
        // The host's preset list carries the same names.
        char presetName[64] = "";
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, p));
        CFStringGetCString(preset->presetName, presetName, sizeof presetName,
                           kCFStringEncodingMacRoman);
        EXPECT_STREQ(presetName, names[p]);
    }
    // The caller owns the array from GetPresets. The names were copied into local buffers, so
    // nothing refers to it after the release.
    CFRelease(presets);
    // Every parameter is at its default.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(fx->getParameter(i), fx->getParameterDefault(i)) << i;
}

TEST(CoreLifeCycle, ASampleRateChangeReratesEverythingAndKeepsTheValues)
{
    auto fx = makeEffect();
    setReal(*fx, kNumFilters, 3.0f);
    setReal(*fx, bandParam(1, kBandType), 1.0f);
    setReal(*fx, bandParam(2, kBandFreq), 3000.0f);
    float reals[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        reals[i] = fx->getParameterReal(i);
    fx->setSampleRate(48000.0f);
    // The tolerance is relative, so a parameter whose real value was 0 must come back as exactly
    // 0.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(fx->getParameterReal(i), reals[i], std::fabs(reals[i]) * 2e-6f) << i;
    // The top of the frequency ranges is 0.48 times the rate: 0.48 x 48000 = 23040.
    for (int index : {int(kFreqRangeLow), int(kFreqRangeHigh), bandParam(0, kBandFreq),
                      bandParam(63, kBandFreq)})
        EXPECT_NEAR(fx->toNormalized(index, 23040.0f), 1.0f, 1e-6f) << index;
    // This default follows the rate as well: 48000 / 2.1 = 22857.14, where 44100 / 2.1 gives
    // 21000.
    EXPECT_NEAR(fx->getParameterDefaultReal(kFreqRangeHigh), 22857.14f, 0.02f);
    // Filters run at the oversampled rate, here 2 x 48000 = 96000. Three exist because the filter
    // count was set to 3 above.
    fx->lockFilters("test");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(fx->liveFilter(k)->sampleRate(), 96000.0) << k;
    fx->unlockFilters("test");
    EXPECT_DOUBLE_EQ(fx->outputClipperForTest().increment(), M_PI / 4 / 48000.0);
    EXPECT_DOUBLE_EQ(fx->oversampledClipperForTest().increment(), M_PI / 4 / 96000.0);
    // The hop is a twentieth of a second: 48000 / 20 = 2400 samples.
    EXPECT_EQ(fx->getAnalyzer(0)->hop(), 2400);
    // Rates that are no rates are ignored.
    for (float bad : {0.0f, -44100.0f, NAN, INFINITY})
        fx->setSampleRate(bad);
    EXPECT_EQ(fx->sampleRate(), 48000.0f);
}

TEST(CoreLifeCycle, InitializeTakesTheChannelCountsFromTheOutput)
{
    struct Case
    {
        int channels;
        int stereoMode;
        int io, processing;
    };
    // Mono processing of a stereo unit keeps two channels at the input and output but processes
    // one. A one-channel unit stays at one even with a two-channel stereo mode.
    for (Case c : {Case{1, kStereoLR, 1, 1}, Case{2, kStereoLR, 2, 2}, Case{2, kStereoMono, 2, 1},
                   Case{1, kStereoMS, 1, 1}})
    {
        auto fx = makeEffect();
        setFormat(*fx, 44100.0, c.channels);
        setReal(*fx, kStereoMode, static_cast<float>(c.stereoMode));
        ASSERT_EQ(fx->Initialize(), noErr);
        EXPECT_EQ(fx->numIoChannelsNow(), c.io);
        EXPECT_EQ(fx->numProcessChannelsNow(), c.processing);
    }
}

TEST(CoreLifeCycle, TailIsHalfASecond)
{
    auto fx = makeEffect();
    // Half of 44100, the rate of a new effect. The next check shows that setting the format alone,
    // without Initialize, moves the tail.
    EXPECT_EQ(fx->getGetTailSize(), 22050);
    setFormat(*fx, 96000.0, 2);
    EXPECT_EQ(fx->getGetTailSize(), 48000);
    EXPECT_EQ(fx->getVendorVersion(), 0x00010302);
}

TEST(CoreLifeCycle, ConstructedAtAnotherRate)
{
    // A unit whose format changes before it is initialised builds its filters at the new rate
    // with the next resume.
    auto fx = makeEffect();
    setFormat(*fx, 96000.0, 2);
    fx->resume();
    fx->lockFilters("test");
    // 96000 times the default oversampling factor of 2.
    EXPECT_EQ(fx->liveFilter(0)->sampleRate(), 192000.0);
    fx->unlockFilters("test");
}

} // namespace
