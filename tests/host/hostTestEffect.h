// A small effect on AudioEffectX for the host adapter's tests. It has continuous and discrete
// parameters, a delay with reported latency, a reported tail, three programs and a chunk, and it
// records the calls it receives.
#pragma once

#include "AudioEffectX.h"

#include <atomic>
#include <string>
#include <vector>

class hostTestEffect : public AudioEffectX
{
public:
    // Parameter ids.
    enum : VstInt32
    {
        kGain = 0,   // continuous, output gain 0..2 (normalised x 2)
        kMode = 1,   // discrete, 3 values with texts "Soft", "Medium", "Hard"
        kSteps = 2,  // discrete, 4 values without texts: display "stepN", unit "st"
        kLocked = 3, // continuous, cannot be automated
        kDelay = 4,  // discrete, 3 values: 0, 64 or 1000 samples of delay (reported as latency)
        kNumParams = 5
    };
    static constexpr VstInt32 kNumPrograms = 3;
    static constexpr VstInt32 kDelays[3] = {0, 64, 1000};
    static constexpr VstInt32 kMaxDelay = 1000;
    // Bytes of the chunk of one program: the name and the five values.
    static constexpr VstInt32 kChunkSize = 32 + 4 * kNumParams;

    // The bundle, view component and version the test effect names: the product's own, so the
    // host adapter's suites see what the bundle's effect reports.
    static constexpr AudioEffectIdentity kIdentity{"com.brimwell.bwKQ", 0x62774B51 /* 'bwKQ' */,
                                                   0x4272576C /* 'BrWl' */, 0x00010302};

    explicit hostTestEffect(AudioUnit instance);

    // The suites build channel tables of other shapes than the effect's own.
    using AudioEffectX::setNumInputs;
    using AudioEffectX::setNumOutputs;
    using AudioEffectX::setSupportsMono;

    // Fails with -1 (returned, or thrown with failByThrowing) once failProcessAfter calls have
    // succeeded; never while it is negative.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                UInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void setProgram(VstInt32 program) override;
    void getProgramName(char* name) override;
    void setProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    float getParameterDefault(VstInt32 index) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;
    VstInt32 chunkSize(bool isPreset) override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    // Answers bypassesItself; while bypassed that way the effect keeps its delay and drops the
    // gain. Recorded as "setBypass 1" / "setBypass 0".
    bool setBypass(bool onOff) override;
    VstInt32 getGetTailSize() override;
    VstInt32 getParameterNumValues(VstInt32 index) override;
    bool getParameterValueText(VstInt32 index, VstInt32 valueIndex, char* text) override;
    void loadFactoryPreset(VstInt32 index, bool* refresh) override;
    void getParameterDisplayForValue(VstInt32 index, float value, char* text) override;

    // What the tests read back. The render thread writes these; tests read them after joining.
    std::vector<std::string> calls; // "suspend", "resume", "setBlockSize 4096", ...
    bool recordCalls = false;
    std::atomic<int> processCalls{0};
    int failProcessAfter = -1;
    bool failByThrowing = false;
    float* lastInputs[2] = {nullptr, nullptr};
    float* lastOutputs[2] = {nullptr, nullptr};
    std::vector<std::pair<VstInt32, float>> parameterLog; // setParameter calls, when recording
    std::atomic<int> setParameterCalls{0};
    // Tail reported by getGetTailSize, in seconds of the output rate.
    double tailSeconds = 0.5;
    // Whether the effect handles bypass itself (set before the unit renders).
    bool bypassesItself = false;

private:
    void record(std::string call);
    VstInt32 delayLength() const;

    std::atomic<float> values_[kNumParams];
    char programNames_[kNumPrograms][32];
    unsigned char chunk_[kChunkSize];
    std::vector<float> delayLines_[2];
    VstInt32 delayWrite_ = 0;
    // Render thread: bypassed through setBypass.
    bool bypassed_ = false;
};
