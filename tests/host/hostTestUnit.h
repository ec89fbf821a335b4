// Test fixture of the host adapter's suites: the test effect registered as an Audio Unit
// component, units opened through the AudioUnit C calls, and a render helper that feeds the
// input from memory.
#pragma once

#include "hostTestEffect.h"

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>

#include <memory>
#include <vector>

// The test effect's component ('aufx', 'hTst', 'BrWl'), registered once per process.
AudioComponent hostTestComponent();

// The effect object behind a unit, read through the private instance property.
hostTestEffect* hostEffectOf(AudioUnit unit);

// Sets the canonical float format with `channels` channels on one side.
OSStatus hostSetFormat(AudioUnit unit, AudioUnitScope scope, UInt32 channels, double rate);

// One open unit of the test effect with its input fed from `input` (one vector per input
// channel, silence past the end). Closed on destruction.
class HostTestUnit
{
public:
    HostTestUnit(UInt32 inputs = 2, UInt32 outputs = 2, double rate = 44100.0);
    ~HostTestUnit();
    HostTestUnit(const HostTestUnit&) = delete;
    HostTestUnit& operator=(const HostTestUnit&) = delete;

    AudioUnit unit = nullptr;
    hostTestEffect* effect = nullptr;
    UInt32 numInputs;
    UInt32 numOutputs;

    // Connects the render callback (done by the constructor when there are inputs).
    void connectInput();
    OSStatus initialize() { return AudioUnitInitialize(unit); }

    // What the input callback hands out, and whether it flags the pulled input silent.
    std::vector<std::vector<float>> input;
    bool flagInputSilent = false;
    std::size_t inputPosition = 0;

    // Renders `frames` frames into `out` (one vector per output channel); returns the status and
    // the action flags seen after the call in *flags when given.
    OSStatus render(UInt32 frames, std::vector<std::vector<float>>& out,
                    AudioUnitRenderActionFlags* flags = nullptr);

private:
    static OSStatus feed(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                         UInt32, UInt32 frames, AudioBufferList* ioData);
    double sampleTime = 0;
};
