/*
 * Builds, measures and compares stream formats in place in the C struct it derives from. The class
 * adds no data members, so an object converts to and from the plain struct without loss. Formats
 * built by rate and channel count go through SetAUCanonical, and IsSupportedAUFormat tests for
 * that same layout with limits on channels and rate.
 */
#include "CAStreamBasicDescription.h"

#include <cmath>
#include <cstring>

CAStreamBasicDescription::CAStreamBasicDescription()
{
    std::memset(static_cast<AudioStreamBasicDescription*>(this), 0,
                sizeof(AudioStreamBasicDescription));
}

CAStreamBasicDescription::CAStreamBasicDescription(const AudioStreamBasicDescription& desc)
{
    *static_cast<AudioStreamBasicDescription*>(this) = desc;
}

CAStreamBasicDescription::CAStreamBasicDescription(Float64 sampleRate, UInt32 numChannels)
    : CAStreamBasicDescription()
{
    mSampleRate = sampleRate;
    SetAUCanonical(numChannels);
}

CAStreamBasicDescription&
CAStreamBasicDescription::operator=(const AudioStreamBasicDescription& desc)
{
    *static_cast<AudioStreamBasicDescription*>(this) = desc;
    return *this;
}

void CAStreamBasicDescription::SetAUCanonical(UInt32 numChannels)
{
    mFormatID = kAudioFormatLinearPCM;
    mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
    // Each channel has its own buffer, so the sizes cover one sample whatever numChannels is:
    // stereo still has 4 bytes per frame, and 512 frames take 2048 bytes in each buffer.
    mBytesPerPacket = sizeof(AudioUnitSampleType);
    mFramesPerPacket = 1;
    mBytesPerFrame = sizeof(AudioUnitSampleType);
    mChannelsPerFrame = numChannels;
    mBitsPerChannel = 8 * sizeof(AudioUnitSampleType);
    mReserved = 0;
}

UInt32 CAStreamBasicDescription::SampleWordSize() const
{
    const UInt32 interleaved = NumberInterleavedChannels();
    // Interleaved stereo with 8 bytes per frame gives 8 / 2 = 4. An all-zero format counts as
    // interleaved with 0 channels, so the test prevents a division by zero.
    return (mBytesPerFrame > 0 && interleaved > 0) ? mBytesPerFrame / interleaved : 0;
}

bool CAStreamBasicDescription::IsSupportedAUFormat() const
{
    const UInt32 required = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    // The packed flag is in neither mask, so it does not affect the result.
    const UInt32 refused = kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsSignedInteger |
                           kAudioFormatFlagIsNonMixable | kAudioFormatFlagsAreAllClear;
    return mFormatID == kAudioFormatLinearPCM && (mFormatFlags & required) == required &&
           (mFormatFlags & refused) == 0 && mBitsPerChannel == 32 && mBytesPerFrame == 4 &&
           mBytesPerPacket == 4 && mFramesPerPacket == 1 && mChannelsPerFrame >= 1 &&
           mChannelsPerFrame <= kMaxChannels && std::isfinite(mSampleRate) &&
           mSampleRate >= kMinSampleRate && mSampleRate <= kMaxSampleRate;
}

bool CAStreamBasicDescription::IsEqual(const AudioStreamBasicDescription& other) const
{
    // Rates are compared exactly, so 44100 and 44100.5 are different formats.
    return mSampleRate == other.mSampleRate && mFormatID == other.mFormatID &&
           mFormatFlags == other.mFormatFlags && mBytesPerPacket == other.mBytesPerPacket &&
           mFramesPerPacket == other.mFramesPerPacket && mBytesPerFrame == other.mBytesPerFrame &&
           mChannelsPerFrame == other.mChannelsPerFrame && mBitsPerChannel == other.mBitsPerChannel;
}
