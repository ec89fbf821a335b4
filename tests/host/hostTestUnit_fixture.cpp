#include "hostTestUnit.h"

#include "ComponentBase.h"

#include <gtest/gtest.h>

#include <cstring>

AudioComponent hostTestComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitType_Effect, 0x68547374 /* 'hTst' */,
                                             0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<hostTestEffect>::Dispatch,
                                      "Brimwell: host test effect", 0x00010302);
    }();
    return component;
}

hostTestEffect* hostEffectOf(AudioUnit unit)
{
    void* effect = nullptr;
    UInt32 size = sizeof effect;
    if (AudioUnitGetProperty(unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0, &effect,
                             &size) != noErr)
        return nullptr;
    return static_cast<hostTestEffect*>(static_cast<AudioEffectX*>(effect));
}

OSStatus hostSetFormat(AudioUnit unit, AudioUnitScope scope, UInt32 channels, double rate)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof f);
}

HostTestUnit::HostTestUnit(UInt32 inputs, UInt32 outputs, double rate)
    : numInputs(inputs), numOutputs(outputs)
{
    EXPECT_EQ(AudioComponentInstanceNew(hostTestComponent(), &unit), noErr);
    effect = hostEffectOf(unit);
    EXPECT_NE(effect, nullptr);
    if (inputs > 0)
    {
        EXPECT_EQ(hostSetFormat(unit, kAudioUnitScope_Input, inputs, rate), noErr);
    }
    EXPECT_EQ(hostSetFormat(unit, kAudioUnitScope_Output, outputs, rate), noErr);
    input.assign(inputs, {});
    if (inputs > 0)
    {
        connectInput();
    }
}

HostTestUnit::~HostTestUnit()
{
    if (unit)
        AudioComponentInstanceDispose(unit);
}

void HostTestUnit::connectInput()
{
    AURenderCallbackStruct callback{&HostTestUnit::feed, this};
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof callback),
              noErr);
}

OSStatus HostTestUnit::feed(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                            UInt32, UInt32 frames, AudioBufferList* ioData)
{
    auto* self = static_cast<HostTestUnit*>(refCon);
    for (UInt32 c = 0; c < ioData->mNumberBuffers; ++c)
    {
        auto* out = static_cast<float*>(ioData->mBuffers[c].mData);
        const std::vector<float>& source =
            self->input[std::min<std::size_t>(c, self->input.size() - 1)];
        for (UInt32 i = 0; i < frames; ++i)
        {
            const std::size_t at = self->inputPosition + i;
            out[i] = at < source.size() ? source[at] : 0.0f;
        }
    }
    self->inputPosition += frames;
    if (self->flagInputSilent)
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    return noErr;
}

OSStatus HostTestUnit::render(UInt32 frames, std::vector<std::vector<float>>& out,
                              AudioUnitRenderActionFlags* flagsOut)
{
    out.assign(numOutputs, std::vector<float>(frames, -99.0f));
    std::vector<unsigned char> storage(AudioBufferListSizeForBuffers(numOutputs));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = numOutputs;
    for (UInt32 c = 0; c < numOutputs; ++c)
        list->mBuffers[c] = AudioBuffer{1, frames * 4, out[c].data()};
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    time.mSampleTime = sampleTime;
    sampleTime += frames;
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
