// A small Audio Unit for the tests of the stand-ins: an effect that multiplies its input by a
// gain parameter, built on AUBase and opened only through the Component Manager. It counts the
// calls that reach it and records the slices of every render call, without allocating on the
// render path.
#pragma once

#include "AUBase.h"

#include <AudioToolbox/AudioToolbox.h>

#include <array>
#include <atomic>
#include <vector>

namespace autest
{

constexpr OSType kTestType = kAudioUnitType_Effect;
constexpr OSType kTestSubType = 0x74737455;      // 'tstU'
constexpr OSType kTestManufacturer = 0x42775473; // 'BwTs'
constexpr UInt32 kTestVersion = 0x00010203;

// Global parameters of the test unit.
enum : AudioUnitParameterID
{
    kGain = 0,  // multiplies the input; default 1
    kMode = 1,  // an indexed parameter with three named values
    kSpare = 2, // not used by the rendering
    kNumParams = 3
};

struct Slice
{
    UInt32 start;
    UInt32 frames;
    float gain;
};

class TestUnit : public AUBase
{
public:
    explicit TestUnit(AudioComponentInstance instance);
    ~TestUnit() override;

    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus Version() override { return static_cast<OSStatus>(kTestVersion); }

    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& info) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      CFArrayRef* outStrings) override;
    OSStatus GetPresets(CFArrayRef* outData) const override;
    OSStatus NewFactoryPresetSet(const AUPreset& preset) override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    bool SupportsTail() override { return true; }
    Float64 GetTailTime() override { return 0.25; }
    Float64 GetLatency() override { return 0.001; }

    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                    UInt32 frames) override;
    OSStatus ProcessScheduledSlice(void* userData, UInt32 start, UInt32 frames,
                                   UInt32 total) override;

    // Counters and records read by the tests (atomics: the concurrency test reads them).
    std::atomic<int> initializeCalls{0};
    std::atomic<int> cleanupCalls{0};
    std::atomic<int> resetCalls{0};
    std::atomic<int> renderCalls{0};
    std::atomic<int> destroyed{0};
    std::array<Slice, 64> slices{};
    std::atomic<UInt32> sliceCount{0};
    std::atomic<bool> renderedNonFinite{false};
    // Set by tests before the unit is closed, to see the destructor run.
    std::atomic<int>* destructionCounter = nullptr;

private:
    AUPreset presets_[2];
};

// Registers the test unit's component once per process; returns it.
Component TestComponent();

// The test unit object behind an open handle (through its instance storage).
TestUnit* ObjectOf(AudioUnit unit);

// An open test unit, closed when the object goes.
class OpenUnit
{
public:
    OpenUnit();
    ~OpenUnit();
    OpenUnit(const OpenUnit&) = delete;
    OpenUnit& operator=(const OpenUnit&) = delete;
    AudioUnit get() const { return unit_; }
    operator AudioUnit() const { return unit_; }
    TestUnit* object() const { return ObjectOf(unit_); }
    // Closes now (the destructor then does nothing); the close status.
    OSStatus close();

private:
    AudioUnit unit_ = nullptr;
};

// The canonical format with the given channels and rate.
AudioStreamBasicDescription Format(UInt32 channels, Float64 rate = 48000.0);

// Sets the input and output formats of element 0; the first failing status.
OSStatus SetFormats(AudioUnit unit, UInt32 inChannels, UInt32 outChannels, Float64 rate = 48000.0);

// A render callback source: sample i of a pull at sample time t is (t + i) on channel 0 and
// -(t + i) on channel 1 (further channels: channel index x (t + i)). Counts its pulls.
struct SignalSource
{
    std::atomic<int> pulls{0};
    OSStatus status = noErr; // returned by the callback
    bool silent = false;     // sets kAudioUnitRenderAction_OutputIsSilence
    bool breakList = false;  // hands back a list with a null buffer
    static OSStatus Callback(void* refCon, AudioUnitRenderActionFlags* flags,
                             const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                             AudioBufferList* data);
};

// Connects a source's callback to input element 0.
OSStatus ConnectSource(AudioUnit unit, SignalSource& source);

// A buffer list owning `channels` buffers of `frames` samples (or null data when `nullData`).
class OwnedBufferList
{
public:
    OwnedBufferList(UInt32 channels, UInt32 frames, bool nullData = false);
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(storage_.data()); }
    float* channel(UInt32 c) { return static_cast<float*>(list()->mBuffers[c].mData); }

private:
    std::vector<unsigned char> storage_;
    std::vector<std::vector<float>> samples_;
};

// A time stamp with a valid sample time.
AudioTimeStamp SampleTime(Float64 sampleTime);

} // namespace autest
