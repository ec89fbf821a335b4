/*
 * Plays the host for an Audio Unit: it opens an instance, sets its formats, supplies input from
 * memory and pulls output. While render runs, the unit fetches its input through feed, which
 * copies from input at inputPosition and moves that position on. The output side keeps its own
 * clock in sampleTime_, so the two advance separately. Setup failures in the constructor are
 * reported as test failures without stopping it.
 */
#include "testAudioUnit.h"

#include "AudioEffectX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

OSStatus hostSetFormat(AudioUnit unit, AudioUnitScope scope, UInt32 channels, double rate)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    // The canonical format keeps channels in separate buffers, so the byte counts cover one 32-bit
    // sample whatever the channel count.
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof f);
}

TestAudioUnit::TestAudioUnit(AudioComponent component, UInt32 inputs, UInt32 outputs, double rate)
    : numInputs(inputs), numOutputs(outputs)
{
    // EXPECT is used because the ASSERT macros do not work in a constructor.
    EXPECT_EQ(AudioComponentInstanceNew(component, &unit), noErr);
    if (inputs > 0)
    {
        EXPECT_EQ(hostSetFormat(unit, kAudioUnitScope_Input, inputs, rate), noErr);
    }
    EXPECT_EQ(hostSetFormat(unit, kAudioUnitScope_Output, outputs, rate), noErr);
    // Starts with an empty vector per channel, which plays as silence until a test fills it. This
    // comes before connectInput because feed needs at least one vector.
    input.assign(inputs, {});
    if (inputs > 0)
    {
        connectInput();
    }
}

TestAudioUnit::~TestAudioUnit()
{
    // The handle is still null if opening failed.
    if (unit)
        AudioComponentInstanceDispose(unit);
}

AudioEffectX* effectInstanceOf(AudioUnit unit)
{
    void* effect = nullptr;
    UInt32 size = sizeof effect;
    if (AudioUnitGetProperty(unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0, &effect,
                             &size) != noErr)
        return nullptr;
    return static_cast<AudioEffectX*>(effect);
}

AudioEffectX* TestAudioUnit::effectObject() const
{
    return effectInstanceOf(unit);
}

void TestAudioUnit::connectInput()
{
    // The unit keeps this object's address for its callback, so the object must not move while the
    // unit is open.
    AURenderCallbackStruct callback{&TestAudioUnit::feed, this};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof callback),
              noErr);
}

OSStatus TestAudioUnit::setMaximumFrames(UInt32 frames)
{
    return AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                kAudioUnitScope_Global, 0, &frames, sizeof frames);
}

OSStatus TestAudioUnit::feed(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                             UInt32, UInt32 frames, AudioBufferList* ioData)
{
    auto* self = static_cast<TestAudioUnit*>(refCon);
    std::size_t length = 0;
    for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c)
    {
        auto* out = static_cast<float*>(ioData->mBuffers[c].mData);
        // Buffers beyond the last vector repeat it: with one vector and two buffers, both get
        // input[0].
        const std::vector<float>& source =
            self->input[std::min<std::size_t>(c, self->input.size() - 1)];
        length = std::max(length, source.size());
        for (UInt32 i = 0; i < frames; ++i)
        {
            // With 100 samples, position 96 and 8 frames, four samples are copied and four zeros
            // follow.
            const std::size_t at = self->inputPosition + i;
            out[i] = at < source.size() ? source[at] : 0.0f;
        }
    }
    // Tested before the position moves, so the block holding the last samples is not flagged as
    // silent. With 100 samples, a block starting at 96 is unflagged and one starting at 104 is
    // past the end.
    const bool pastEnd = self->inputPosition >= length;
    self->inputPosition += frames;
    if (self->flagInputSilent || (self->flagSilenceAfterInput && pastEnd))
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

OSStatus TestAudioUnit::render(UInt32 frames, Channels& out, AudioUnitRenderActionFlags* flagsOut)
{
    // The fill value lies far outside normal audio, so samples the unit did not write stand out.
    out.assign(numOutputs, std::vector<float>(frames, -99.0f));
    // AudioBufferList ends in a variable-length array, so its size has to be worked out for the
    // channel count.
    std::vector<unsigned char> storage(AudioBufferListSizeForBuffers(numOutputs));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = numOutputs;
    for (UInt32 c = 0; c < numOutputs; ++c)
        list->mBuffers[c] = AudioBuffer{1, frames * 4, out[c].data()};
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    time.mSampleTime = sampleTime_;
    // Advances even if the render fails, so the next call asks for a new slice.
    sampleTime_ += frames;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = AudioUnitRender(unit, &flags, &time, 0, frames, list);
    // The unit may hand back its own buffers; copy what it rendered.
    for (UInt32 c = 0; c < numOutputs; ++c)
        if (list->mBuffers[c].mData != out[c].data())
            std::memcpy(out[c].data(), list->mBuffers[c].mData, frames * 4);
    if (flagsOut)
        *flagsOut = flags;
    return status;
}

OSStatus TestAudioUnit::renderBlocks(std::size_t frames, const std::vector<UInt32>& blocks,
                                     Channels& out)
{
    out.resize(numOutputs);
    Channels block;
    // The last block is cut to fit: 200 frames in blocks of 64 and 100 run as 64, 100 and 36. The
    // list must not be empty, and a zero length makes no progress.
    for (std::size_t done = 0, b = 0; done < frames; ++b)
    {
        const UInt32 n =
            static_cast<UInt32>(std::min<std::size_t>(blocks[b % blocks.size()], frames - done));
        // On failure, out keeps the blocks rendered before this one.
        if (const OSStatus status = render(n, block))
            return status;
        // Appends to whatever out already holds, so successive calls build one continuous signal.
        for (UInt32 c = 0; c < numOutputs; ++c)
            out[c].insert(out[c].end(), block[c].begin(), block[c].end());
        done += n;
    }
    return noErr;
}
