// An effect component opened through the AudioUnit C calls, with its input fed from memory: the
// host side of the suites that drive an effect the way a host does (the host adapter's suites
// with their small test effect, the equaliser's with the real one).
#pragma once

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>

#include <cstddef>
#include <vector>

class AudioEffectX;

// Sets the canonical float format with `channels` channels on one side.
OSStatus hostSetFormat(AudioUnit unit, AudioUnitScope scope, UInt32 channels, double rate);

// The effect object behind an open unit, read through the private instance property; null when
// the property cannot be read.
AudioEffectX* effectInstanceOf(AudioUnit unit);

// One open unit of `component`, both sides at `rate`, its input fed from `input` (one vector per
// input channel, silence past the end). Closed on destruction.
class TestAudioUnit
{
public:
    using Channels = std::vector<std::vector<float>>;

    TestAudioUnit(AudioComponent component, UInt32 inputs, UInt32 outputs, double rate);
    ~TestAudioUnit();
    TestAudioUnit(const TestAudioUnit&) = delete;
    TestAudioUnit& operator=(const TestAudioUnit&) = delete;

    AudioUnit unit = nullptr;
    UInt32 numInputs;
    UInt32 numOutputs;

    // The effect object behind the unit, read through the private instance property.
    AudioEffectX* effectObject() const;

    // Connects the render callback (done by the constructor when there are inputs).
    void connectInput();
    OSStatus initialize() { return AudioUnitInitialize(unit); }
    // Sets kAudioUnitProperty_MaximumFramesPerSlice.
    OSStatus setMaximumFrames(UInt32 frames);

    // What the input callback hands out, and when it flags the pulled input silent: always while
    // flagInputSilent is set, and from the end of `input` on while flagSilenceAfterInput is.
    Channels input;
    bool flagInputSilent = false;
    bool flagSilenceAfterInput = false;
    std::size_t inputPosition = 0;

    // Renders `frames` frames into `out` (one vector per output channel); returns the status and
    // the action flags seen after the call in *flags when given.
    OSStatus render(UInt32 frames, Channels& out, AudioUnitRenderActionFlags* flags = nullptr);
    // Renders `frames` frames in blocks whose lengths cycle through `blocks`, appending each
    // output channel to `out`; the first failing status, else noErr.
    OSStatus renderBlocks(std::size_t frames, const std::vector<UInt32>& blocks, Channels& out);

private:
    static OSStatus feed(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                         UInt32, UInt32 frames, AudioBufferList* ioData);
    double sampleTime_ = 0;
};
