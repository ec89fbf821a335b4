/*
 * Implements a small two-channel gain and delay effect whose state and received calls the tests
 * can inspect. Parameter values sit normalised in atomics: setParameter stores them, and
 * processReplacing loads the gain and delay again for each block. Discrete parameters keep the raw
 * normalised value and become a step number when read, through one shared rounding helper, so
 * audio, texts and latency agree. The programs share one set of current values, while names are
 * stored per program. Chunks and factory presets go through setParameter, so they trigger the same
 * latency report as a single change.
 */
#include "hostTestEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// This table and the ones for labels and defaults are indexed by parameter id, so their order must
// follow the enum in the class.
const char* const kNames[hostTestEffect::kNumParams] = {"Gain", "Mode", "Steps", "Locked", "Delay"};
const char* const kLabels[hostTestEffect::kNumParams] = {"x", "", "st", "", "smp"};
const char* const kModeTexts[3] = {"Soft", "Medium", "Hard"};
// The Steps default of 1/3 is step 1 of four: floor(1/3 * 3 + 0.5) = 1. A Gain of 0.5 is a factor
// of 1.
const float kDefaults[hostTestEffect::kNumParams] = {0.5f, 0.0f, 1.0f / 3.0f, 0.25f, 0.0f};

struct Program
{
    const char* name;
    float values[hostTestEffect::kNumParams];
};
// Values are normalised, in parameter id order. In "Delayed" the last value 0.5 selects delay
// index 1, which is 64 samples.
const Program kPrograms[hostTestEffect::kNumPrograms] = {
    {"Init", {0.5f, 0.0f, 1.0f / 3.0f, 0.25f, 0.0f}},
    {"Loud", {1.0f, 1.0f, 1.0f, 0.25f, 0.0f}},
    {"Delayed", {0.5f, 0.5f, 0.0f, 0.75f, 0.5f}},
};

// Zero means continuous or unknown. indexOf needs a count of at least 1, so it is called just for
// kMode, kSteps and kDelay.
VstInt32 numValuesOf(VstInt32 index)
{
    switch (index)
    {
    case hostTestEffect::kMode:
    case hostTestEffect::kDelay:
        return 3;
    case hostTestEffect::kSteps:
        return 4;
    default:
        return 0;
    }
}

// Rounds to the nearest of n evenly spaced steps. For kSteps, 0.5 gives floor(0.5 * 3 + 0.5) = 2.
// The clamp keeps the result in 0..n-1, and since fmax prefers the operand that is a number, NaN
// ends up as step 0.
VstInt32 indexOf(VstInt32 index, float normalised)
{
    const VstInt32 n = numValuesOf(index);
    const float clamped = std::fmin(std::fmax(normalised, 0.0f), 1.0f);
    return static_cast<VstInt32>(std::floor(clamped * static_cast<float>(n - 1) + 0.5f));
}

} // namespace

hostTestEffect::hostTestEffect(AudioUnit instance)
    : AudioEffectX(instance, kIdentity, kNumPrograms, kNumParams)
{
    for (VstInt32 i = 0; i < kNumParams; ++i)
        values_[i].store(kDefaults[i]);
    for (VstInt32 p = 0; p < kNumPrograms; ++p)
        std::snprintf(programNames_[p], sizeof programNames_[p], "%s", kPrograms[p].name);
    // One slot more than the longest delay. With 1000 slots, a delay of 1000 would read the slot
    // just written and act as no delay.
    for (auto& line : delayLines_)
        line.assign(kMaxDelay + 1, 0.0f);
    setNumInputs(2);
    setNumOutputs(2);
    setSupportsMono(true);
    buildProgramNames();
}

void hostTestEffect::record(std::string call)
{
    if (recordCalls)
        calls.push_back(std::move(call));
}

VstInt32 hostTestEffect::delayLength() const
{
    return kDelays[indexOf(kDelay, values_[kDelay].load())];
}

OSStatus hostTestEffect::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                            const AudioBufferList& inBuffer,
                                            AudioBufferList& outBuffer, UInt32 frames)
{
    // The counter stays at 0 once it gets there, so later calls keep failing until a test changes
    // it. Starting from 2, two calls pass and the third fails.
    if (failProcessAfter == 0)
    {
        if (failByThrowing)
            COMPONENT_THROW(-1);
        return -1;
    }
    if (failProcessAfter > 0)
        --failProcessAfter;
    return AudioEffectX::ProcessBufferLists(ioActionFlags, inBuffer, outBuffer, frames);
}

void hostTestEffect::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    processCalls.fetch_add(1);
    // Two entries are read from both arrays, so a mono caller must pass its pointer twice.
    for (int c = 0; c < 2; ++c)
    {
        lastInputs[c] = inputs[c];
        lastOutputs[c] = outputs[c];
    }
    // Bypass drops the gain but leaves the delay in place, so the reported latency still holds.
    // Gain and delay are read once, so a change during the block is heard from the next one.
    const float gain = bypassed_ ? 1.0f : 2.0f * values_[kGain].load();
    const VstInt32 delay = delayLength();
    const VstInt32 ring = kMaxDelay + 1;
    // A mono side arrives as two identical pointers; process each distinct output once.
    const int channels = outputs[1] == outputs[0] ? 1 : 2;
    for (VstInt32 i = 0; i < frames; ++i)
    {
        // Adding ring keeps the left side of % from going negative: at write position 10 with a
        // delay of 64, the read position is 10 - 64 + 1001 = 947.
        const VstInt32 read = (delayWrite_ - delay + ring) % ring;
        for (int c = 0; c < channels; ++c)
        {
            // The input is stored before the read, so a delay of 0 returns the current sample, and
            // a channel may be processed in place.
            delayLines_[c][delayWrite_] = inputs[c][i];
            outputs[c][i] = gain * delayLines_[c][read];
        }
        // Both channels share one write position, so it moves after the channel loop.
        delayWrite_ = (delayWrite_ + 1) % ring;
    }
}

void hostTestEffect::setProgram(VstInt32 program)
{
    // Other numbers are dropped, because getProgram() is used as an index into programNames_
    // without a check.
    if (program >= 0 && program < kNumPrograms)
        AudioEffectX::setProgram(program);
}

void hostTestEffect::getProgramName(char* name)
{
    // Writes at most 28 characters and a terminator, so the caller's buffer needs 29 bytes.
    std::snprintf(name, 29, "%s", programNames_[getProgram()]);
}

void hostTestEffect::setProgramName(char* name)
{
    if (!name)
        return;
    std::snprintf(programNames_[getProgram()], sizeof programNames_[getProgram()], "%.28s", name);
}

bool hostTestEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= kNumPrograms)
        return false;
    std::snprintf(text, 29, "%s", programNames_[index]);
    return true;
}

void hostTestEffect::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    setParameterCalls.fetch_add(1);
    if (recordCalls)
        parameterLog.emplace_back(index, value);
    // Read before the store, to compare steps rather than raw values. Moving kDelay from 0.0 to
    // 0.2 stays at step 0 and reports nothing; moving to 0.5 selects 64 samples and reports the
    // new latency.
    const VstInt32 oldDelay = delayLength();
    values_[index].store(value);
    if (index == kDelay && delayLength() != oldDelay)
    {
        setInitialDelay(delayLength());
        ioChanged();
    }
    // Comes after the store, so a getParameter call made in response sees the new value.
    storeHostValue(index, value);
    notifyEditorParameter(index);
}

float hostTestEffect::getParameter(VstInt32 index)
{
    return index >= 0 && index < kNumParams ? values_[index].load() : 0.0f;
}

float hostTestEffect::getParameterDefault(VstInt32 index)
{
    return index >= 0 && index < kNumParams ? kDefaults[index] : 0.5f;
}

void hostTestEffect::getParameterLabel(VstInt32 index, char* label)
{
    std::snprintf(label, 64, "%s", index >= 0 && index < kNumParams ? kLabels[index] : "");
}

void hostTestEffect::getParameterDisplay(VstInt32 index, char* text)
{
    getParameterDisplayForValue(index, getParameter(index), text);
}

void hostTestEffect::getParameterDisplayForValue(VstInt32 index, float value, char* text)
{
    switch (index)
    {
    case kGain:
    case kLocked:
        // Gain is shown as its factor, so a normalised 0.5 is formatted as 1.0.
        float2string(index == kGain ? 2.0f * value : value, text);
        break;
    case kMode:
        std::snprintf(text, 128, "%s", kModeTexts[indexOf(kMode, value)]);
        break;
    case kSteps:
        std::snprintf(text, 128, "step%d", static_cast<int>(indexOf(kSteps, value)));
        break;
    case kDelay:
        long2string(kDelays[indexOf(kDelay, value)], text);
        break;
    default:
        break;
    }
}

void hostTestEffect::getParameterName(VstInt32 index, char* text)
{
    std::snprintf(text, 24, "%s", index >= 0 && index < kNumParams ? kNames[index] : "-");
}

bool hostTestEffect::canParameterBeAutomated(VstInt32 index)
{
    return index != kLocked;
}

// Chunk: the program name in 32 bytes, then the five normalised values as native floats.
VstInt32 hostTestEffect::getChunk(void** data, bool)
{
    // Clears the bytes behind the name, so equal state gives equal chunks. The buffer belongs to
    // the effect, and the next getChunk call overwrites it.
    std::memset(chunk_, 0, sizeof chunk_);
    std::snprintf(reinterpret_cast<char*>(chunk_), 32, "%s", programNames_[getProgram()]);
    for (VstInt32 i = 0; i < kNumParams; ++i)
    {
        const float v = values_[i].load();
        std::memcpy(chunk_ + 32 + 4 * i, &v, 4);
    }
    *data = chunk_;
    return kChunkSize;
}

// One form of chunk: the current program.
VstInt32 hostTestEffect::chunkSize(bool)
{
    return kChunkSize;
}

VstInt32 hostTestEffect::setChunk(void* data, VstInt32 size, bool)
{
    // A chunk of another size leaves name and values as they were; resume still runs and the
    // result is still 0.
    if (data && size == kChunkSize)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        char name[32];
        std::memcpy(name, bytes, 32);
        // The name field may arrive without a terminator.
        name[31] = 0;
        std::snprintf(programNames_[getProgram()], sizeof programNames_[getProgram()], "%.28s",
                      name);
        for (VstInt32 i = 0; i < kNumParams; ++i)
        {
            float v;
            std::memcpy(&v, bytes + 32 + 4 * i, 4);
            // NaN and infinity leave the current value in place; finite values are clamped to
            // 0..1.
            if (std::isfinite(v))
                setParameter(i, std::fmin(std::fmax(v, 0.0f), 1.0f));
        }
    }
    resume();
    return 0;
}

void hostTestEffect::suspend()
{
    record("suspend");
}

void hostTestEffect::resume()
{
    record("resume");
    // Silences the delay lines, so samples from before the restart cannot come out later.
    for (auto& line : delayLines_)
        std::fill(line.begin(), line.end(), 0.0f);
    delayWrite_ = 0;
}

void hostTestEffect::setSampleRate(float rate)
{
    record("setSampleRate " + std::to_string(static_cast<int>(rate)));
    AudioEffectX::setSampleRate(rate);
}

void hostTestEffect::setBlockSize(VstInt32 frames)
{
    record("setBlockSize " + std::to_string(frames));
    AudioEffectX::setBlockSize(frames);
}

bool hostTestEffect::setBypass(bool onOff)
{
    record(std::string("setBypass ") + (onOff ? "1" : "0"));
    // Stays false when the effect leaves bypass to its caller, so the gain is still applied.
    bypassed_ = onOff && bypassesItself;
    return bypassesItself;
}

VstInt32 hostTestEffect::getGetTailSize()
{
    // Half a second at 44100 Hz gives 22050 samples.
    return static_cast<VstInt32>(std::lround(readOutputSampleRate() * tailSeconds));
}

VstInt32 hostTestEffect::getParameterNumValues(VstInt32 index)
{
    return numValuesOf(index);
}

bool hostTestEffect::getParameterValueText(VstInt32 index, VstInt32 valueIndex, char* text)
{
    if (index != kMode || valueIndex < 0 || valueIndex >= 3)
        return false;
    std::snprintf(text, 128, "%s", kModeTexts[valueIndex]);
    return true;
}

void hostTestEffect::loadFactoryPreset(VstInt32 index, bool* refresh)
{
    if (index < 0 || index >= kNumPrograms)
        return;
    record("loadFactoryPreset " + std::to_string(index));
    // Overwrites the name of the current program and the shared values; the program number does
    // not change.
    std::snprintf(programNames_[getProgram()], sizeof programNames_[getProgram()], "%s",
                  kPrograms[index].name);
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, kPrograms[index].values[i]);
    // The flag is optional, and null counts as no refresh.
    if (refresh && *refresh)
        resume();
}
