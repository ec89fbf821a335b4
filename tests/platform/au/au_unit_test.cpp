// An Audio Unit driven only through the AudioUnit calls: initialisation, stream formats,
// properties and their sizes, rendering from a render callback, scheduled parameters, render
// notifications and property listeners.
#include "au_test_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

using namespace autest;

namespace
{

// Drives the test effect through the AudioUnit calls a host makes and checks the status codes, the
// rendered samples and the counters the unit keeps. Each test gets its own fixture, so it starts
// with a newly opened, uninitialised unit and a source with no pulls. Prepare sets the formats,
// connects the source and initialises, in that order; Render then pulls one block at a chosen
// sample time, which passes through the unit to the source's callback and back. Since the source's
// samples are computed from the time, expected output can be worked out by hand. The small logs
// further down collect what notification and property callbacks report.
class AUCalls : public ::testing::Test
{
protected:
    OpenUnit unit_;
    SignalSource source_;

    // Formats, source and initialisation for rendering with `channels` on both sides.
    void Prepare(UInt32 channels)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test body
        // carries on and may report further failures that follow from the first one.
        ASSERT_NE(unit_.get(), nullptr);
        // Formats come before AudioUnitInitialize because an initialised unit refuses a changed
        // format. The rate is left at the 48000 Hz default of SetFormats, which
        // FormatsAreFixedWhileInitialised relies on.
        ASSERT_EQ(SetFormats(unit_, channels, channels), noErr);
        ASSERT_EQ(ConnectSource(unit_, source_), noErr);
        ASSERT_EQ(AudioUnitInitialize(unit_), noErr);
    }

    // Pulls output element 0 with freshly cleared flags. A test that wants a new render must pass
    // a sample time different from the last one, since a repeated time stamp is answered with the
    // block already rendered.
    OSStatus Render(Float64 sampleTime, UInt32 frames, AudioBufferList* out)
    {
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts = SampleTime(sampleTime);
        return AudioUnitRender(unit_, &flags, &ts, 0, frames, out);
    }
};

} // namespace

TEST_F(AUCalls, InitializeCallsTheUnitOnceAndUninitializeCleansUp)
{
    ASSERT_EQ(SetFormats(unit_, 2, 2), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit_), noErr);
    // Initialising twice succeeds, but the second call must stop short of the unit's own
    // Initialize: the counter stays at 1.
    EXPECT_EQ(AudioUnitInitialize(unit_), noErr);
    EXPECT_EQ(unit_.object()->initializeCalls.load(), 1);
    EXPECT_TRUE(unit_.object()->IsInitialized());
    EXPECT_EQ(AudioUnitUninitialize(unit_), noErr);
    EXPECT_EQ(unit_.object()->cleanupCalls.load(), 1);
    EXPECT_FALSE(unit_.object()->IsInitialized());
    // The same holds the other way: uninitialising an uninitialised unit reports success without a
    // second Cleanup.
    EXPECT_EQ(AudioUnitUninitialize(unit_), noErr);
    EXPECT_EQ(unit_.object()->cleanupCalls.load(), 1);
}

TEST_F(AUCalls, InitializeRefusedForAChannelConfigurationTheUnitLacks)
{
    // Two channels in and one out match neither pair of the unit's channel table. Setting such
    // formats succeeds one scope at a time; the combination is judged when the unit is
    // initialised.
    ASSERT_EQ(SetFormats(unit_, 2, 1), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit_), kAudioUnitErr_FormatNotSupported);
    EXPECT_FALSE(unit_.object()->IsInitialized());
    // After the refusal the unit is still uninitialised, so its formats can be changed and a
    // second attempt with 1 in, 1 out goes through.
    ASSERT_EQ(SetFormats(unit_, 1, 1), noErr);
    EXPECT_EQ(AudioUnitInitialize(unit_), noErr);
}

TEST_F(AUCalls, StreamFormatsOutsideTheSupportedRangeAreRefused)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(AudioStreamBasicDescription&);
    };
    // Each entry spoils one aspect of an otherwise acceptable format, so a refusal can be put down
    // to that aspect alone.
    const Case cases[] = {
        {"interleaved", [](AudioStreamBasicDescription& f)
         { f.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved; }},
        {"integer samples", [](AudioStreamBasicDescription& f)
         { f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved; }},
        {"16 bits",
         [](AudioStreamBasicDescription& f)
         {
             f.mBitsPerChannel = 16;
             // The byte counts shrink along with the bit depth, keeping the record consistent in
             // itself. The refusal is then due to 16-bit samples and not to sizes that disagree.
             f.mBytesPerFrame = f.mBytesPerPacket = 2;
         }},
        {"big endian",
         [](AudioStreamBasicDescription& f) { f.mFormatFlags |= kAudioFormatFlagIsBigEndian; }},
        {"not PCM", [](AudioStreamBasicDescription& f) { f.mFormatID = 0x61616320; }},
        {"no channels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 0; }},
        {"9 channels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 9; }},
        {"999 Hz", [](AudioStreamBasicDescription& f) { f.mSampleRate = 999.0; }},
        {"768001 Hz", [](AudioStreamBasicDescription& f) { f.mSampleRate = 768001.0; }},
        {"NaN rate", [](AudioStreamBasicDescription& f) { f.mSampleRate = std::nan(""); }},
        {"infinite rate", [](AudioStreamBasicDescription& f)
         { f.mSampleRate = std::numeric_limits<double>::infinity(); }},
        {"two frames per packet", [](AudioStreamBasicDescription& f) { f.mFramesPerPacket = 2; }},
    };
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    {
        for (const Case& c : cases)
        {
            // Starts again from a good format for every case, so that changes do not pile up from
            // one case to the next.
            AudioStreamBasicDescription f = Format(2, 44100.0);
            c.change(f);
            EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &f,
                                           sizeof(f)),
                      kAudioUnitErr_FormatNotSupported)
                << c.what << " in scope " << scope;
        }
        // No set has succeeded in this scope yet, so the values read back are those the unit was
        // opened with: 2 channels at 44100 Hz. Had a refused record been stored, the 9-channel or
        // 999 Hz case, for example, could show up here.
        AudioStreamBasicDescription now{};
        UInt32 size = sizeof(now);
        ASSERT_EQ(
            AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &now, &size),
            noErr);
        EXPECT_EQ(now.mChannelsPerFrame, 2u) << "a refused format changes nothing";
        EXPECT_EQ(now.mSampleRate, 44100.0);
    }
    // The bounds themselves are accepted.
    for (Float64 rate : {1000.0, 768000.0})
    {
        // These values sit right beside refused ones: 1000 next to 999 Hz, 768000 next to 768001
        // Hz, 1 next to 0 channels and 8 next to 9. Both ends of each range therefore belong to
        // it.
        for (UInt32 channels : {1u, 8u})
        {
            AudioStreamBasicDescription f = Format(channels, rate);
            EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                           kAudioUnitScope_Output, 0, &f, sizeof(f)),
                      noErr);
        }
    }
}

TEST_F(AUCalls, FormatsAreFixedWhileInitialised)
{
    Prepare(2);
    // Prepare left the unit at 48000 Hz, so 96000 Hz is a real change. That matters because
    // setting an equal format is accepted even on an initialised unit.
    AudioStreamBasicDescription f = Format(2, 96000.0);
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &f, sizeof(f)),
              kAudioUnitErr_PropertyNotWritable);
    // The sample rate property reaches the same stream format by another route and has to be
    // locked in the same way.
    Float64 rate = 96000.0;
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                   &rate, sizeof(rate)),
              kAudioUnitErr_PropertyNotWritable);
    // Setting the format it already has is no change and succeeds.
    f = Format(2, 48000.0);
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, &f, sizeof(f)),
              noErr);
    UInt32 size = 0;
    // Starts as true so that the false expected below must have been written by the call.
    Boolean writable = true;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Output, 0, &size, &writable),
              noErr);
    EXPECT_FALSE(writable);
    // The slice limit is locked by initialisation too, but it answers with a different code,
    // kAudioUnitErr_Initialized, from the one the formats give.
    UInt32 frames = 512;
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &frames, sizeof(frames)),
              kAudioUnitErr_Initialized);
}

// Runs on an uninitialised unit, and the writable column holds for that state only: the stream
// format is listed as writable here, yet reports false once the unit is initialised.
TEST_F(AUCalls, PropertySizesAreThoseOfTheRecords)
{
    struct Case
    {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        // For the parameter info and value string properties the element carries a parameter id,
        // which is why the table has kGain and kMode in this column.
        AudioUnitElement element;
        UInt32 size;
        bool writable;
    };
    const Case cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, sizeof(CFPropertyListRef), true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
         sizeof(AudioStreamBasicDescription), true},
        {kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, sizeof(Float64), true},
        {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
         sizeof(AURenderCallbackStruct), true},
        {kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, sizeof(AudioUnitConnection),
         true},
        {kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
         kNumParams * sizeof(AudioUnitParameterID), false},
        {kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, kGain,
         sizeof(AudioUnitParameterInfo), false},
        {kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global, kMode,
         sizeof(CFArrayRef), false},
        {kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, sizeof(UInt32), false},
        {kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, sizeof(Float64), false},
        {kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, sizeof(Float64), false},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
         2 * sizeof(AUChannelInfo), false},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, sizeof(UInt32), true},
        {kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, sizeof(CFArrayRef), false},
        {kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, sizeof(AUPreset), true},
        {kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, sizeof(OSStatus), false},
    };
    for (const Case& c : cases)
    {
        UInt32 size = 0;
        // Seeded with the opposite of the expected answer, so a call that leaves the flag
        // untouched fails the comparison.
        Boolean writable = !c.writable;
        ASSERT_EQ(AudioUnitGetPropertyInfo(unit_, c.id, c.scope, c.element, &size, &writable),
                  noErr)
            << "property " << c.id;
        EXPECT_EQ(size, c.size) << "property " << c.id;
        EXPECT_EQ(writable != 0, c.writable) << "property " << c.id;
        // A size query through GetProperty gives the same size.
        UInt32 queried = 0;
        // A null data pointer turns the read into a size query; the size variable starts at 0 and
        // must come back filled in, not be taken as a zero-length buffer.
        EXPECT_EQ(AudioUnitGetProperty(unit_, c.id, c.scope, c.element, nullptr, &queried), noErr);
        EXPECT_EQ(queried, c.size) << "property " << c.id;
    }
    UInt32 size = 0;
    // The three refusals below tell apart an unknown property, a scope the property does not exist
    // in and an element beyond the last. The null writable pointer also shows that this output may
    // be omitted.
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit_, 9999, kAudioUnitScope_Global, 0, &size, nullptr),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              kAudioUnitErr_InvalidScope);
    // Elements count from 0 and the unit has a single output, so element 1 is the first one out of
    // range.
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Output, 1, &size, nullptr),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(
        AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_ParameterList, 9, 0, &size, nullptr),
        kAudioUnitErr_InvalidScope);
}

// The unit's own property calls, as a subclass reaches them: a built-in property that is only
// read refuses a set as not writable, whatever the scope; the render callback is set, never
// read; an unknown property is neither read nor set.
TEST_F(AUCalls, ReadOnlyAndWriteOnlyPropertiesAnswerAsSuch)
{
    // Calls the C++ methods directly instead of going through AudioUnitSetProperty, so the answers
    // come from the object itself and not from a check made in front of it.
    AUBase& unit = *unit_.object();
    // Aligned for any scalar type, so the unit may read it as whichever record a property uses.
    // Its generous size keeps a too-short buffer from being the reason for a refusal.
    alignas(std::max_align_t) unsigned char value[256] = {};
    const AudioUnitPropertyID readOnly[] = {
        kAudioUnitProperty_ParameterList,
        kAudioUnitProperty_ParameterInfo,
        kAudioUnitProperty_ParameterValueStrings,
        kAudioUnitProperty_Latency,
        kAudioUnitProperty_TailTime,
        kAudioUnitProperty_SupportedNumChannels,
        kAudioUnitProperty_LastRenderError,
        kAudioUnitProperty_FactoryPresets,
        kAudioUnitProperty_GetUIComponentList,
        kAudioUnitProperty_IconLocation,
    };
    for (const AudioUnitPropertyID id : readOnly)
    {
        for (const AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input})
        {
            // Adds the property and scope to each failure message in this loop body; without it a
            // failure would not say which of the combinations went wrong.
            SCOPED_TRACE(::testing::Message() << "property " << id << ", scope " << scope);
            EXPECT_EQ(unit.SetProperty(id, scope, 0, value, sizeof(value)),
                      kAudioUnitErr_PropertyNotWritable);
        }
    }
    // Reading the callback gives the same code as an unknown property, although the property
    // itself exists and can be set.
    EXPECT_EQ(
        unit.GetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, value),
        kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(unit.SetProperty(9999, kAudioUnitScope_Global, 0, value, sizeof(value)),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(unit.GetProperty(9999, kAudioUnitScope_Global, 0, value),
              kAudioUnitErr_InvalidProperty);
}

TEST_F(AUCalls, ShortBuffersAreRefusedAndNothingIsWritten)
{
    // Reading: a buffer one byte short of the record gets nothing.
    unsigned char bytes[sizeof(AudioStreamBasicDescription) + 8];
    // Fills the buffer with a marker, so that a partial write, or one past the end of the record,
    // shows up as a changed byte.
    std::memset(bytes, 0xAB, sizeof(bytes));
    // The record is 40 bytes, eight for the rate and eight 4-byte fields, so the unit is offered
    // 39. It must refuse outright and not copy the part that would fit.
    UInt32 size = sizeof(AudioStreamBasicDescription) - 1;
    EXPECT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, bytes, &size),
              kAudioUnitErr_InvalidPropertyValue);
    for (unsigned char b : bytes)
    {
        ASSERT_EQ(b, 0xAB);
    }
    // A larger buffer gets the record and the size written.
    size = sizeof(bytes);
    // The size argument works both ways: it goes in as the capacity, 48 bytes, and comes back as
    // the number of bytes written, 40.
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, bytes, &size),
              noErr);
    EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
    // Byte 40 is the first one behind the record and still holds the marker, so the spare capacity
    // was left alone.
    EXPECT_EQ(bytes[sizeof(AudioStreamBasicDescription)], 0xAB);
    // With no size pointer the capacity is unknown, so the call is a parameter error and not a
    // short buffer.
    EXPECT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                   0, bytes, nullptr),
              kAudio_ParamError);

    // Writing: short data is refused for every fixed-size property.
    AudioStreamBasicDescription f = Format(1);
    // The format offered has one channel and is valid apart from its length, which makes an
    // accepted write visible in the read at the end of the test.
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &f, sizeof(f) - 4),
              kAudioUnitErr_InvalidPropertyValue);
    AURenderCallbackStruct callback{&SignalSource::Callback, &source_};
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, 4),
              kAudioUnitErr_InvalidPropertyValue);
    UInt32 frames = 256;
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &frames, 2),
              kAudioUnitErr_InvalidPropertyValue);
    AudioStreamBasicDescription now{};
    size = sizeof(now);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &now, &size),
              noErr);
    // Still 2 channels, not the 1 of the short record: the refused write did not store the fields
    // that had arrived.
    EXPECT_EQ(now.mChannelsPerFrame, 2u);
}

TEST_F(AUCalls, ParametersAndTheirInformation)
{
    AudioUnitParameterID ids[kNumParams] = {};
    UInt32 size = sizeof(ids);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids, &size),
              noErr);
    EXPECT_EQ(ids[0], kGain);
    EXPECT_EQ(ids[2], kSpare);

    // 0.25 has an exact float representation, so the comparisons with it need no tolerance.
    ASSERT_EQ(AudioUnitSetParameter(unit_, kGain, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
    AudioUnitParameterValue value = 0;
    ASSERT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.25f);

    EXPECT_EQ(AudioUnitGetParameter(unit_, 77, kAudioUnitScope_Global, 0, &value),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetParameter(unit_, kGain, 9, 0, &value), kAudioUnitErr_InvalidScope);
    EXPECT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 3, &value),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 0, nullptr),
              kAudio_ParamError);
    // NaN and infinity are turned away at the set. The read after the loop shows that the earlier
    // 0.25 survives both attempts.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()})
    {
        EXPECT_EQ(AudioUnitSetParameter(unit_, kGain, kAudioUnitScope_Global, 0, bad, 0),
                  kAudioUnitErr_InvalidParameterValue);
    }
    ASSERT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.25f);

    // Unknown ids are created only before initialisation.
    EXPECT_EQ(AudioUnitSetParameter(unit_, 40, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    ASSERT_EQ(SetFormats(unit_, 1, 1), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit_), noErr);
    // Id 40 was created by the set before initialisation; id 41 comes too late and is refused. The
    // reads that follow show that the created parameter and its value outlast AudioUnitInitialize.
    EXPECT_EQ(AudioUnitSetParameter(unit_, 41, kAudioUnitScope_Global, 0, 3.0f, 0),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitGetParameter(unit_, 40, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 3.0f);

    AudioUnitParameterInfo info{};
    size = sizeof(info);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                   kMode, &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "Mode");
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Indexed);
    // Three named values are indexed 0, 1 and 2, hence a maximum of 2 and the count of 3 strings
    // below.
    EXPECT_EQ(info.maxValue, 2.0f);
    // This flag says that the name was handed over to the caller. It is asserted first because the
    // CFRelease that follows is only right when it is set.
    ASSERT_NE(info.flags & kAudioUnitParameterFlag_CFNameRelease, 0u);
    CFRelease(info.cfNameString);

    CFArrayRef strings = nullptr;
    size = sizeof(strings);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterValueStrings,
                                   kAudioUnitScope_Global, kMode, &strings, &size),
              noErr);
    EXPECT_EQ(CFArrayGetCount(strings), 3);
    CFRelease(strings);
    // Must be set again: the variable also served as the size of the string array reference, which
    // is far smaller than the info record.
    size = sizeof(info);
    EXPECT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                   99, &info, &size),
              kAudioUnitErr_InvalidParameter);
}

TEST_F(AUCalls, RendersFromARenderCallbackOncePerTimeStamp)
{
    // Both counters are compared after each block: one Render has to lead to exactly one call of
    // the unit and one pull of the source.
    Prepare(2);
    ASSERT_EQ(AudioUnitSetParameter(unit_, kGain, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
    constexpr UInt32 kFrames = 64;
    OwnedBufferList out(2, kFrames);
    for (int block = 0; block < 3; ++block)
    {
        const Float64 t = block * kFrames;
        ASSERT_EQ(Render(t, kFrames, out.list()), noErr);
        EXPECT_EQ(unit_.object()->renderCalls.load(), block + 1);
        EXPECT_EQ(source_.pulls.load(), block + 1);
        // A step of 21 visits frames 0, 21, 42 and 63, which includes both ends of the 64-frame
        // block.
        for (UInt32 i = 0; i < kFrames; i += 21)
        {
            // In block 1 the time is 64, so frame 21 carries 85 from the source and leaves as 170
            // on channel 0 and -170 on channel 1. Whole numbers this small are exact in a float.
            EXPECT_EQ(out.channel(0)[i], 2.0f * static_cast<float>(t + i)) << "block " << block;
            EXPECT_EQ(out.channel(1)[i], -2.0f * static_cast<float>(t + i)) << "block " << block;
        }
    }
    // The same time stamp again: the unit is not called, the output is what it rendered.
    OwnedBufferList again(2, kFrames);
    // Block 2 began at 128, so this asks for the same time once more, into another buffer list.
    // Frame 5 must read 2 x 133 = 266 while the render count stays at 3.
    ASSERT_EQ(Render(2 * kFrames, kFrames, again.list()), noErr);
    EXPECT_EQ(unit_.object()->renderCalls.load(), 3);
    EXPECT_EQ(again.channel(0)[5], 2.0f * (2 * kFrames + 5));
    // After a reset the same time stamp renders again.
    ASSERT_EQ(AudioUnitReset(unit_, kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(unit_.object()->resetCalls.load(), 1);
    ASSERT_EQ(Render(2 * kFrames, kFrames, again.list()), noErr);
    EXPECT_EQ(unit_.object()->renderCalls.load(), 4);
}

TEST_F(AUCalls, NullBuffersReceiveTheUnitsOwnBuffers)
{
    Prepare(1);
    // The list has one buffer entry with a null data pointer, which asks the unit to supply the
    // memory itself.
    OwnedBufferList out(1, 32, true);
    ASSERT_EQ(Render(100, 32, out.list()), noErr);
    ASSERT_NE(out.channel(0), nullptr);
    // The unit fills in the byte size together with the pointer: 32 frames of 4 bytes, 128 in all.
    // With the gain at its default of 1, frame 3 at time 100 is simply 103.
    EXPECT_EQ(out.list()->mBuffers[0].mDataByteSize, 32 * sizeof(float));
    EXPECT_EQ(out.channel(0)[3], 103.0f);
}

TEST_F(AUCalls, RenderArgumentsAreChecked)
{
    OwnedBufferList out(2, 64);
    // The arguments are good; only the missing initialisation can cause the refusal, so this check
    // has to come before Prepare.
    EXPECT_EQ(Render(0, 64, out.list()), kAudioUnitErr_Uninitialized);
    Prepare(2);
    // The buffers hold only 64 frames, so they are too small as well. The code returned shows that
    // the frame limit is checked ahead of the buffer sizes.
    EXPECT_EQ(Render(0, 1025, out.list()), kAudioUnitErr_TooManyFramesToProcess);
    OwnedBufferList oneBuffer(1, 64);
    EXPECT_EQ(Render(0, 64, oneBuffer.list()), kAudio_ParamError);
    // Each buffer offers 32 x 4 = 128 bytes where 64 frames need 256.
    OwnedBufferList shortBuffers(2, 32);
    EXPECT_EQ(Render(0, 64, shortBuffers.list()), kAudio_ParamError);
    OwnedBufferList mixed(2, 64);
    // The caller supplies either all buffers or none; a list with one pointer given and one null
    // is refused.
    mixed.list()->mBuffers[1].mData = nullptr;
    EXPECT_EQ(Render(0, 64, mixed.list()), kAudio_ParamError);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts = SampleTime(0);
    EXPECT_EQ(AudioUnitRender(unit_, &flags, &ts, 1, 64, out.list()), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitRender(unit_, nullptr, &ts, 0, 64, out.list()), kAudio_ParamError);
    EXPECT_EQ(AudioUnitRender(unit_, &flags, nullptr, 0, 64, out.list()), kAudio_ParamError);
    EXPECT_EQ(AudioUnitRender(unit_, &flags, &ts, 0, 64, nullptr), kAudio_ParamError);
    // None of the refused calls may get as far as the unit's Render, including those whose fault
    // lies in the buffer list.
    EXPECT_EQ(unit_.object()->renderCalls.load(), 0);
}

TEST_F(AUCalls, InputFailuresReachTheHost)
{
    Prepare(2);
    OwnedBufferList out(2, 16);
    // The source's own status must come back from AudioUnitRender unchanged. Each attempt in this
    // test uses a new sample time, so none can be answered from an earlier render.
    source_.status = -1234;
    EXPECT_EQ(Render(0, 16, out.list()), -1234);
    source_.status = noErr;
    source_.breakList = true;
    EXPECT_EQ(Render(16, 16, out.list()), -1) << "a malformed list from the source";
    OSStatus last = 0;
    UInt32 size = sizeof(last);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_LastRenderError,
                                   kAudioUnitScope_Global, 0, &last, &size),
              noErr);
    // The property holds the more recent failure, -1 from the malformed list, and no longer the
    // -1234 before it.
    EXPECT_EQ(last, -1);
    source_.breakList = false;
    // Setting a null callback disconnects the input. Unlike a format change this is allowed on an
    // initialised unit, and the next pull finds no connection.
    AURenderCallbackStruct none{nullptr, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &none, sizeof(none)),
              noErr);
    EXPECT_EQ(Render(32, 16, out.list()), kAudioUnitErr_NoConnection);
}

TEST_F(AUCalls, ScheduledParametersSplitTheBlockAtTheirOffsets)
{
    Prepare(1);
    constexpr UInt32 kFrames = 128;
    AudioUnitParameterEvent events[3] = {};
    for (auto& e : events)
    {
        e.scope = kAudioUnitScope_Global;
        e.parameter = kGain;
        e.eventType = kParameterEvent_Immediate;
    }
    // Each pair is the frame offset within the next block and the new value. An event at offset 0
    // applies from the first frame and must not produce an empty slice in front of it.
    events[0].eventValues.immediate = {0, 1.0f};
    events[1].eventValues.immediate = {40, 3.0f};
    events[2].eventValues.immediate = {100, 0.5f};
    ASSERT_EQ(AudioUnitScheduleParameters(unit_, events, 3), noErr);
    OwnedBufferList out(1, kFrames);
    ASSERT_EQ(Render(0, kFrames, out.list()), noErr);

    TestUnit* object = unit_.object();
    ASSERT_EQ(object->sliceCount.load(), 3u);
    // Offsets 0, 40 and 100 cut 128 frames into 0 to 39, 40 to 99 and 100 to 127, with lengths 40,
    // 60 and 28. Each slice sees the value of the event it starts at.
    const Slice expected[3] = {{0, 40, 1.0f}, {40, 60, 3.0f}, {100, 28, 0.5f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(object->slices[i].start, expected[i].start) << "slice " << i;
        EXPECT_EQ(object->slices[i].frames, expected[i].frames) << "slice " << i;
        EXPECT_EQ(object->slices[i].gain, expected[i].gain) << "slice " << i;
    }
    // The samples on both sides of the cut pin it to the frame: 39 x 1 = 39, then 40 x 3 = 120.
    // Frame 100 opens the last slice with 100 x 0.5 = 50.
    EXPECT_EQ(out.channel(0)[39], 39.0f);
    EXPECT_EQ(out.channel(0)[40], 120.0f);
    EXPECT_EQ(out.channel(0)[100], 50.0f);

    // The events were consumed: the next block is one slice at the last value.
    ASSERT_EQ(Render(kFrames, kFrames, out.list()), noErr);
    // The slice records start over with every render, so a count of 1 describes this block alone.
    ASSERT_EQ(object->sliceCount.load(), 1u);
    EXPECT_EQ(object->slices[0].gain, 0.5f);
    AudioUnitParameterValue value = 0;
    ASSERT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 0, &value), noErr);
    // A scheduled value is not limited to its block: it becomes the parameter's current value and
    // a normal read returns it.
    EXPECT_EQ(value, 0.5f);
}

TEST_F(AUCalls, RampsAreSampledAtSliceStartsAndEndAtTheirEndValue)
{
    Prepare(1);
    AudioUnitParameterEvent ramp{};
    ramp.scope = kAudioUnitScope_Global;
    ramp.parameter = kGain;
    ramp.eventType = kParameterEvent_Ramped;
    // The fields are start offset, duration, start value and end value, so the gain at frame f
    // within the ramp is 2 x (f - 16) / 32.
    ramp.eventValues.ramp = {16, 32, 0.0f, 2.0f}; // frames 16 .. 48
    AudioUnitParameterEvent step{};
    step.scope = kAudioUnitScope_Global;
    step.parameter = kSpare;
    step.eventType = kParameterEvent_Immediate;
    // kSpare does not affect the sound. Its event only forces a slice boundary at frame 32, in the
    // middle of the ramp, where the ramp must then be sampled again.
    step.eventValues.immediate = {32, 1.0f};
    AudioUnitParameterEvent events[2] = {ramp, step};
    ASSERT_EQ(AudioUnitScheduleParameters(unit_, events, 2), noErr);
    OwnedBufferList out(1, 64);
    ASSERT_EQ(Render(0, 64, out.list()), noErr);
    TestUnit* object = unit_.object();
    ASSERT_EQ(object->sliceCount.load(), 4u);
    // Before the ramp the gain is its default 1. The slice at 16 gets the start value 0, the one
    // at 32 gets 2 x 16 / 32 = 1, and the one at 48, where the ramp ends, gets exactly 2. Within a
    // slice the recorded gain is a single value.
    const Slice expected[4] = {{0, 16, 1.0f}, {16, 16, 0.0f}, {32, 16, 1.0f}, {48, 16, 2.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(object->slices[i].start, expected[i].start) << "slice " << i;
        EXPECT_EQ(object->slices[i].frames, expected[i].frames) << "slice " << i;
        EXPECT_EQ(object->slices[i].gain, expected[i].gain) << "slice " << i;
    }
}

TEST_F(AUCalls, BadScheduledEventsAreRefusedWhole)
{
    Prepare(1);
    AudioUnitParameterEvent good{};
    good.scope = kAudioUnitScope_Global;
    good.parameter = kGain;
    good.eventType = kParameterEvent_Immediate;
    good.eventValues.immediate = {10, 3.0f};
    AudioUnitParameterEvent badType = good;
    badType.eventType = 7;
    AudioUnitParameterEvent nonFinite = good;
    nonFinite.eventValues.immediate.value = std::nanf("");
    // The valid event goes first on purpose: if events were stored one by one until a bad one
    // turned up, this one would already be scheduled.
    AudioUnitParameterEvent pair[2] = {good, badType};
    EXPECT_EQ(AudioUnitScheduleParameters(unit_, pair, 2), kAudio_ParamError);
    pair[1] = nonFinite;
    EXPECT_EQ(AudioUnitScheduleParameters(unit_, pair, 2), kAudioUnitErr_InvalidParameterValue);
    EXPECT_EQ(AudioUnitScheduleParameters(unit_, nullptr, 1), kAudio_ParamError);
    // Every event here is valid, so the call can only fail because there is one more than the list
    // can hold.
    std::vector<AudioUnitParameterEvent> tooMany(ParameterEventList::kCapacity + 1, good);
    EXPECT_EQ(
        AudioUnitScheduleParameters(unit_, tooMany.data(), static_cast<UInt32>(tooMany.size())),
        kAudio_ParamError);
    OwnedBufferList out(1, 32);
    ASSERT_EQ(Render(0, 32, out.list()), noErr);
    // An event left behind at offset 10 would have cut the 32 frames into two slices, 10 and 22
    // long.
    EXPECT_EQ(unit_.object()->sliceCount.load(), 1u) << "nothing was scheduled";
}

namespace
{
// Collects one entry per notification in each of the two vectors, in the order the calls arrive.
struct NotifyLog
{
    std::vector<AudioUnitRenderActionFlags> flags;
    std::vector<Float64> times;
};
OSStatus Notify(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32,
                UInt32, AudioBufferList*)
{
    auto* log = static_cast<NotifyLog*>(refCon);
    // Keeps only the bits that tell the phase and the error, so other action flags set during a
    // render cannot upset the comparison.
    log->flags.push_back(*flags &
                         (kAudioUnitRenderAction_PreRender | kAudioUnitRenderAction_PostRender |
                          kAudioUnitRenderAction_PostRenderError));
    log->times.push_back(ts->mSampleTime);
    return noErr;
}
} // namespace

TEST_F(AUCalls, RenderNotificationsRunBeforeAndAfterEachRender)
{
    Prepare(2);
    NotifyLog log;
    ASSERT_EQ(AudioUnitAddRenderNotify(unit_, Notify, &log), noErr);
    OwnedBufferList out(2, 16);
    ASSERT_EQ(Render(0, 16, out.list()), noErr);
    source_.status = -5;
    // A failed render still gets its closing notification, marked with the error bit in addition
    // to the post-render bit.
    EXPECT_EQ(Render(16, 16, out.list()), -5);
    // Removal names the same function and the same log pointer as the registration. The successful
    // render after it must add nothing to the log.
    ASSERT_EQ(AudioUnitRemoveRenderNotify(unit_, Notify, &log), noErr);
    source_.status = noErr;
    ASSERT_EQ(Render(32, 16, out.list()), noErr);
    const std::vector<AudioUnitRenderActionFlags> expected = {
        kAudioUnitRenderAction_PreRender, kAudioUnitRenderAction_PostRender,
        kAudioUnitRenderAction_PreRender,
        kAudioUnitRenderAction_PostRender | kAudioUnitRenderAction_PostRenderError};
    EXPECT_EQ(log.flags, expected);
    // Each render reports its time twice, before and after: 0, 0 for the first and 16, 16 for the
    // failing one. The third, at 32, is absent.
    EXPECT_EQ(log.times, (std::vector<Float64>{0, 0, 16, 16}));
}

namespace
{
// Records the property and scope of each announcement in order, so the test can compare the order
// as well as the number.
struct PropertyLog
{
    std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>> changes;
};
void OnProperty(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                AudioUnitElement)
{
    static_cast<PropertyLog*>(refCon)->changes.emplace_back(id, scope);
}
} // namespace

TEST_F(AUCalls, PropertyListenersHearChangesUntilRemoved)
{
    PropertyLog log;
    ASSERT_EQ(
        AudioUnitAddPropertyListener(unit_, kAudioUnitProperty_StreamFormat, OnProperty, &log),
        noErr);
    ASSERT_EQ(SetFormats(unit_, 1, 1), noErr);
    ASSERT_EQ(SetFormats(unit_, 1, 1), noErr); // no change, no announcement
    ASSERT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit_, kAudioUnitProperty_StreamFormat,
                                                          OnProperty, &log),
              noErr);
    // This is a real change, back to two channels, so a listener that was still registered would
    // add two more entries.
    ASSERT_EQ(SetFormats(unit_, 2, 2), noErr);
    // Only the first SetFormats counts: one announcement for each scope, input before output,
    // since that is the order in which the formats are set.
    const std::vector<std::pair<AudioUnitPropertyID, AudioUnitScope>> expected = {
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output}};
    EXPECT_EQ(log.changes, expected);
}

TEST_F(AUCalls, FactoryPresetsAndTheCurrentPreset)
{
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof(presets);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global,
                                   0, &presets, &size),
              noErr);
    ASSERT_EQ(CFArrayGetCount(presets), 2);
    const auto* half = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, 1));
    EXPECT_EQ(half->presetNumber, 1);
    // Copied while the array is still held, because `half` points to an element reached through it
    // and must not be used after the release.
    AUPreset choose = *half;
    CFRelease(presets);

    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &choose, sizeof(choose)),
              noErr);
    AudioUnitParameterValue gain = 0;
    ASSERT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 0, &gain), noErr);
    // Choosing a factory preset by number must also apply it: preset 1 brings the gain from 1 to
    // 0.5.
    EXPECT_EQ(gain, 0.5f);
    AUPreset current{};
    size = sizeof(current);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &current, &size),
              noErr);
    EXPECT_EQ(current.presetNumber, 1);
    char name[32];
    ASSERT_TRUE(CFStringGetCString(current.presetName, name, sizeof(name), kCFStringEncodingUTF8));
    EXPECT_STREQ(name, "Half");
    // Reading the current preset hands its name to the caller, who has to release it.
    CFRelease(current.presetName);

    // The two factory presets are numbered 0 and 1, so 5 selects nothing.
    AUPreset missing{5, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &missing, sizeof(missing)),
              kAudioUnitErr_InvalidPropertyValue);
    // Negative numbers denote user presets, which are not looked up in the factory list; such a
    // preset is accepted only with a name.
    AUPreset unnamedUser{-1, nullptr};
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &unnamedUser, sizeof(unnamedUser)),
              kAudioUnitErr_InvalidPropertyValue);
}

TEST_F(AUCalls, LatencyTailAndChannelTable)
{
    Float64 seconds = 0;
    UInt32 size = sizeof(seconds);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0,
                                   &seconds, &size),
              noErr);
    EXPECT_EQ(seconds, 0.25);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &seconds, &size),
              noErr);
    EXPECT_EQ(seconds, 0.001);
    // Room for exactly the two entries the unit reports. The second is the stereo pair, which is
    // what lets Prepare(2) initialise.
    AUChannelInfo table[2] = {};
    size = sizeof(table);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_SupportedNumChannels,
                                   kAudioUnitScope_Global, 0, table, &size),
              noErr);
    EXPECT_EQ(table[1].inChannels, 2);
    EXPECT_EQ(table[1].outChannels, 2);
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                   &seconds, sizeof(seconds)),
              kAudioUnitErr_PropertyNotWritable);
}

TEST_F(AUCalls, AConnectedUnitIsPulledForItsOutput)
{
    // upstream renders the signal times 3; this unit multiplies by 2 again.
    OpenUnit upstream;
    SignalSource upstreamSource;
    ASSERT_EQ(SetFormats(upstream, 1, 1), noErr);
    ASSERT_EQ(ConnectSource(upstream, upstreamSource), noErr);
    ASSERT_EQ(AudioUnitSetParameter(upstream, kGain, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    ASSERT_EQ(AudioUnitInitialize(upstream), noErr);

    // Prepare is not used for this unit because it would attach a callback source, while here the
    // input has to come from the connection.
    ASSERT_EQ(SetFormats(unit_, 1, 1), noErr);
    // The fields are the source unit, its output number and the input number on this unit.
    AudioUnitConnection connection{upstream.get(), 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input,
                                   0, &connection, sizeof(connection)),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit_), noErr);
    ASSERT_EQ(AudioUnitSetParameter(unit_, kGain, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
    OwnedBufferList out(1, 32);
    ASSERT_EQ(Render(64, 32, out.list()), noErr);
    // Frame 7 at time 64 carries 71 from the source; the upstream gain of 3 and this unit's 2 make
    // it 426. The upstream unit must have rendered just once to supply it.
    EXPECT_EQ(out.channel(0)[7], 6.0f * 71.0f);
    EXPECT_EQ(upstream.object()->renderCalls.load(), 1);

    // A closed upstream unit fails the pull instead of reaching freed memory.
    ASSERT_EQ(upstream.close(), noErr);
    // A new sample time forces a new pull, so the closed handle is really used, and its error is
    // passed on to the caller.
    EXPECT_EQ(Render(96, 32, out.list()), badComponentInstance);
}

TEST_F(AUCalls, ElementCountsAndMaximumFrames)
{
    UInt32 count = 0;
    UInt32 size = sizeof(count);
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                   &count, &size),
              noErr);
    EXPECT_EQ(count, 1u);
    count = 3;
    EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                   &count, sizeof(count)),
              kAudioUnitErr_PropertyNotWritable);
    // Tries the nearest values outside the permitted range, zero and one above the upper limit.
    for (UInt32 bad : {0u, AUBase::kMaxFramesPerSliceLimit + 1})
    {
        EXPECT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                       kAudioUnitScope_Global, 0, &bad, sizeof(bad)),
                  kAudioUnitErr_InvalidPropertyValue);
    }
    UInt32 frames = 2048;
    // Has to happen before Prepare, since the limit cannot be changed on an initialised unit. The
    // last frame of the 2048 is then checked to show that the whole slice was rendered.
    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                   kAudioUnitScope_Global, 0, &frames, sizeof(frames)),
              noErr);
    Prepare(2);
    OwnedBufferList out(2, 2048);
    EXPECT_EQ(Render(0, 2048, out.list()), noErr);
    EXPECT_EQ(out.channel(0)[2047], 2047.0f);
}

TEST_F(AUCalls, ParametersAddedOutOfOrderAreListedInOrder)
{
    // Setting an unknown id on an uninitialised unit creates it. The order here makes new ids land
    // in front of, between and behind earlier ones.
    for (AudioUnitParameterID id : {500u, 50u, 7u, 600u})
    {
        ASSERT_EQ(AudioUnitSetParameter(unit_, id, kAudioUnitScope_Global, 0, id * 0.5f, 0), noErr);
    }
    std::vector<AudioUnitParameterID> ids(kNumParams + 4);
    UInt32 size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids.data(), &size),
              noErr);
    EXPECT_EQ(ids, (std::vector<AudioUnitParameterID>{0, 1, 2, 7, 50, 500, 600}));
    // Each value is half its id, such as 3.5 for 7 and 250 for 500, so a value that came loose
    // from its id during an insertion would be noticed.
    for (AudioUnitParameterID id : {7u, 50u, 500u, 600u})
    {
        AudioUnitParameterValue value = 0;
        ASSERT_EQ(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(value, id * 0.5f);
    }
    AudioUnitParameterValue value = 0;
    // Id 8 falls between the existing 7 and 50; the lookup must report it as unknown and not
    // settle for a neighbour.
    EXPECT_EQ(AudioUnitGetParameter(unit_, 8, kAudioUnitScope_Global, 0, &value),
              kAudioUnitErr_InvalidParameter);
}
