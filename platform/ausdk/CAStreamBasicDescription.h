// CAStreamBasicDescription: an AudioStreamBasicDescription with the helpers the SDK classes use.
#pragma once

#include <AudioUnit/AudioUnit.h>

class CAStreamBasicDescription : public AudioStreamBasicDescription
{
public:
    // An all-zero (unset) format.
    CAStreamBasicDescription();
    CAStreamBasicDescription(const AudioStreamBasicDescription& desc);
    // The canonical Audio Unit format: 32-bit native float, non-interleaved, numChannels
    // buffers of one channel each at sampleRate.
    CAStreamBasicDescription(Float64 sampleRate, UInt32 numChannels);

    CAStreamBasicDescription& operator=(const AudioStreamBasicDescription& desc);

    // Makes this the canonical Audio Unit format with numChannels channels (rate unchanged).
    void SetAUCanonical(UInt32 numChannels);

    UInt32 NumberChannels() const { return mChannelsPerFrame; }
    bool IsInterleaved() const { return (mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }
    bool IsFloat() const { return (mFormatFlags & kAudioFormatFlagIsFloat) != 0; }
    bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
    // Buffers a buffer list of this format has, and channels in each.
    UInt32 NumberChannelStreams() const { return IsInterleaved() ? 1 : mChannelsPerFrame; }
    UInt32 NumberInterleavedChannels() const { return IsInterleaved() ? mChannelsPerFrame : 1; }
    UInt32 SampleWordSize() const;
    UInt32 FramesToBytes(UInt32 frames) const { return frames * mBytesPerFrame; }

    // Whether this is the one format the stand-ins process: linear PCM, 32-bit native float,
    // non-interleaved (bytes per frame and packet 4, one frame per packet), 1 to 8 channels and
    // a finite rate from 1000 to 768000 Hz.
    bool IsSupportedAUFormat() const;

    // Field-by-field equality (the reserved field ignored).
    bool IsEqual(const AudioStreamBasicDescription& other) const;
    bool operator==(const CAStreamBasicDescription& other) const { return IsEqual(other); }
    bool operator==(const AudioStreamBasicDescription& other) const { return IsEqual(other); }
    bool operator!=(const AudioStreamBasicDescription& other) const { return !IsEqual(other); }

    static constexpr UInt32 kMaxChannels = 8;
    static constexpr Float64 kMinSampleRate = 1000.0;
    static constexpr Float64 kMaxSampleRate = 768000.0;
};
