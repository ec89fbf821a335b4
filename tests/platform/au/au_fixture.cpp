/*
 * Implements a small gain audio unit on AUBase, registers it as a component, and supplies the
 * helpers that tests drive it with: opening, stream formats, an input signal and output buffers. A
 * render pulls input 0, scales it by the gain parameter and records the slices it worked in, so a
 * test can see how scheduled events cut a block. The unit needs a supported channel pair before it
 * initializes and a connected input before it renders. Its public counters show a test which calls
 * arrived.
 */
#include "au_test_unit.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace autest
{

namespace
{

// Follows the Core Foundation create rule: the caller owns the returned string and must release it
// or pass the ownership on.
CFStringRef MakeString(const char* text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

} // namespace

TestUnit::TestUnit(AudioComponentInstance instance) : AUBase(instance, 1, 1)
{
    // The global element has to exist before Globals() can take the parameter defaults below.
    CreateElements();
    Globals()->SetParameter(kGain, 1.0f);
    Globals()->SetParameter(kMode, 0.0f);
    Globals()->SetParameter(kSpare, 0.0f);
    // The unit keeps these two strings for its whole life; the destructor releases them.
    presets_[0] = AUPreset{0, MakeString("Unity")};
    presets_[1] = AUPreset{1, MakeString("Half")};
    SetMaxFramesPerSlice(1024);
}

TestUnit::~TestUnit()
{
    CFRelease(presets_[0].presetName);
    CFRelease(presets_[1].presetName);
    // The counter lives outside the unit, so it can still be read after the unit is gone. Null
    // turns the counting off.
    if (destructionCounter != nullptr)
    {
        destructionCounter->fetch_add(1);
    }
}

// Accepts only a channel pair that SupportedNumChannels lists: 2 in and 2 out succeeds, 1 in and 2
// out is refused. initializeCalls counts successes only.
OSStatus TestUnit::Initialize()
{
    const UInt32 in = GetStreamFormat(kAudioUnitScope_Input, 0).NumberChannels();
    const UInt32 out = GetStreamFormat(kAudioUnitScope_Output, 0).NumberChannels();
    const AUChannelInfo* table = nullptr;
    const UInt32 n = SupportedNumChannels(&table);
    for (UInt32 i = 0; i < n; ++i)
    {
        if (table[i].inChannels == static_cast<SInt16>(in) &&
            table[i].outChannels == static_cast<SInt16>(out))
        {
            ++initializeCalls;
            return noErr;
        }
    }
    return kAudioUnitErr_FormatNotSupported;
}

void TestUnit::Cleanup()
{
    ++cleanupCalls;
}

OSStatus TestUnit::Reset(AudioUnitScope, AudioUnitElement)
{
    ++resetCalls;
    return noErr;
}

OSStatus TestUnit::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                    AudioUnitParameterInfo& info)
{
    // The id check also keeps the index into names within bounds.
    if (scope != kAudioUnitScope_Global || id >= kNumParams)
    {
        return kAudioUnitErr_InvalidParameter;
    }
    static const char* const names[kNumParams] = {"Gain", "Mode", "Spare"};
    std::strncpy(info.name, names[id], sizeof(info.name) - 1);
    // Each call creates a new string. The CFNameRelease flag set below tells the caller that it
    // has to release it.
    info.cfNameString = MakeString(names[id]);
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                 kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
    // The range 0 to 2 must match the three strings that GetParameterValueStrings returns.
    if (id == kMode)
    {
        info.unit = kAudioUnitParameterUnit_Indexed;
        info.minValue = 0;
        info.maxValue = 2;
        info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
    }
    else
    {
        info.unit = kAudioUnitParameterUnit_LinearGain;
        info.minValue = 0;
        info.maxValue = 4;
        // These defaults repeat the values the constructor sets, so both places have to change
        // together.
        info.defaultValue = id == kGain ? 1.0f : 0.0f;
    }
    return noErr;
}

OSStatus TestUnit::GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                            CFArrayRef* outStrings)
{
    if (scope != kAudioUnitScope_Global || id != kMode)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    // Without an output pointer the call only asks whether the parameter has strings, so success
    // is the whole answer.
    if (outStrings == nullptr)
    {
        return noErr;
    }
    CFStringRef values[3] = {MakeString("Low"), MakeString("Mid"), MakeString("High")};
    *outStrings = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(values), 3,
                                &kCFTypeArrayCallBacks);
    // The array retained each string through its type callbacks, so dropping the local references
    // leaves the array as sole owner. The caller releases the array.
    for (CFStringRef v : values)
    {
        CFRelease(v);
    }
    return noErr;
}

OSStatus TestUnit::GetPresets(CFArrayRef* outData) const
{
    if (outData == nullptr)
    {
        return noErr;
    }
    // The array is created without callbacks and holds bare pointers into presets_, so its entries
    // are valid only while this unit lives.
    const void* records[2] = {&presets_[0], &presets_[1]};
    *outData = CFArrayCreate(kCFAllocatorDefault, records, 2, nullptr);
    return noErr;
}

OSStatus TestUnit::NewFactoryPresetSet(const AUPreset& preset)
{
    // The range check guards the index into presets_ below. Preset 0 sets gain 1.0 and preset 1
    // sets 0.5; the other parameters keep their values.
    if (preset.presetNumber < 0 || preset.presetNumber > 1)
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    Globals()->SetParameter(kGain, preset.presetNumber == 0 ? 1.0f : 0.5f);
    SetAFactoryPresetAsCurrent(presets_[preset.presetNumber]);
    return noErr;
}

UInt32 TestUnit::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    static const AUChannelInfo table[] = {{1, 1}, {2, 2}};
    if (outInfo != nullptr)
    {
        *outInfo = table;
    }
    return 2;
}

namespace
{
// Carries both buffer lists through the void pointer of the slice callback. It sits on the stack
// of Render and is valid only during that call.
struct SliceBuffers
{
    AudioBufferList* in;
    AudioBufferList* out;
};
} // namespace

OSStatus TestUnit::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                          UInt32 frames)
{
    ++renderCalls;
    // Starting again from zero makes the recorded slices describe the latest render only, even one
    // that fails below.
    sliceCount.store(0);
    AUInputElement* input = GetInput(0);
    if (!input->IsActive())
    {
        return kAudioUnitErr_NoConnection;
    }
    const OSStatus pulled = input->PullInput(flags, timeStamp, 0, frames);
    if (pulled != noErr)
    {
        return pulled;
    }
    SliceBuffers buffers{&input->GetBufferList(), &GetOutput(0)->GetBufferList()};
    // With events pending, the base class cuts the block at their offsets and calls
    // ProcessScheduledSlice for each piece. Otherwise the whole block is one slice.
    if (HasScheduledParameters())
    {
        return ProcessForScheduledParams(GetParamEventList(), frames, &buffers);
    }
    return ProcessScheduledSlice(&buffers, 0, frames, frames);
}

OSStatus TestUnit::ProcessScheduledSlice(void* userData, UInt32 start, UInt32 frames,
                                         UInt32 /*total*/)
{
    auto* buffers = static_cast<SliceBuffers*>(userData);
    // The gain is read once per slice and stays constant within it, so changes take effect at
    // slice borders.
    float gain = 0;
    Globals()->GetParameterIfExists(kGain, gain);
    const UInt32 n = sliceCount.load();
    // Slices beyond the capacity are still rendered, just not recorded. The entry is written
    // before the count rises, so a counted entry is already filled.
    if (n < slices.size())
    {
        slices[n] = Slice{start, frames, gain};
        sliceCount.store(n + 1);
    }
    for (UInt32 c = 0; c < buffers->out->mNumberBuffers; ++c)
    {
        // Output buffers beyond the last input buffer reuse that last one: with one input and two
        // outputs, both read input 0.
        const UInt32 from = c < buffers->in->mNumberBuffers ? c : buffers->in->mNumberBuffers - 1;
        const float* in = static_cast<const float*>(buffers->in->mBuffers[from].mData);
        float* out = static_cast<float*>(buffers->out->mBuffers[c].mData);
        // Both lists cover the whole block, so start is an offset into them and not a new origin.
        for (UInt32 i = start; i < start + frames; ++i)
        {
            out[i] = in[i] * gain;
            if (!std::isfinite(out[i]))
            {
                renderedNonFinite.store(true);
            }
        }
    }
    return noErr;
}

Component TestComponent()
{
    // The static initializer registers the component on the first call only; later calls return
    // the same one.
    static Component component = []
    {
        ComponentDescription desc{kTestType, kTestSubType, kTestManufacturer, 0, 0};
        return RegisterComponentEntry(&desc, ComponentEntryPoint<TestUnit>::Dispatch, "Test: Gain",
                                      kTestVersion);
    }();
    return component;
}

TestUnit* ObjectOf(AudioUnit unit)
{
    // The cast is unchecked, so the unit must be an open instance of TestComponent().
    return static_cast<TestUnit*>(GetComponentInstanceStorage(unit));
}

OpenUnit::OpenUnit()
{
    OpenAComponent(TestComponent(), &unit_);
}

OpenUnit::~OpenUnit()
{
    if (unit_ != nullptr)
    {
        CloseComponent(unit_);
    }
}

OSStatus OpenUnit::close()
{
    const OSStatus status = CloseComponent(unit_);
    // Clearing the handle keeps the destructor from closing the instance a second time.
    unit_ = nullptr;
    return status;
}

AudioStreamBasicDescription Format(UInt32 channels, Float64 rate)
{
    return CAStreamBasicDescription(rate, channels);
}

OSStatus SetFormats(AudioUnit unit, UInt32 inChannels, UInt32 outChannels, Float64 rate)
{
    AudioStreamBasicDescription in = Format(inChannels, rate);
    AudioStreamBasicDescription out = Format(outChannels, rate);
    // The input format goes first; if it is refused, the output format stays as it was.
    OSStatus status = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat,
                                           kAudioUnitScope_Input, 0, &in, sizeof(in));
    if (status != noErr)
    {
        return status;
    }
    return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                &out, sizeof(out));
}

OSStatus SignalSource::Callback(void* refCon, AudioUnitRenderActionFlags* flags,
                                const AudioTimeStamp* timeStamp, UInt32 /*bus*/, UInt32 frames,
                                AudioBufferList* data)
{
    auto* source = static_cast<SignalSource*>(refCon);
    // Counted before the status check, so pulls that are made to fail count as well.
    ++source->pulls;
    if (source->status != noErr)
    {
        return source->status;
    }
    for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
    {
        float* samples = static_cast<float*>(data->mBuffers[c].mData);
        // Each sample encodes its position and channel. At sample time 256 and i = 3, channel 0
        // gets 259, channel 1 gets -259 and channel 2 gets -518.
        const float sign = c == 0 ? 1.0f : -static_cast<float>(c);
        for (UInt32 i = 0; i < frames; ++i)
        {
            samples[i] = sign * static_cast<float>(timeStamp->mSampleTime + i);
        }
    }
    if (source->silent)
    {
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    // Nulls the last data pointer after filling but still returns noErr, so the unit receives a
    // broken list from a pull that reports success.
    if (source->breakList)
    {
        data->mBuffers[data->mNumberBuffers - 1].mData = nullptr;
    }
    return noErr;
}

OSStatus ConnectSource(AudioUnit unit, SignalSource& source)
{
    // The callback receives the address of source on each pull, so source must outlive the
    // rendering.
    AURenderCallbackStruct callback{&SignalSource::Callback, &source};
    return AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                0, &callback, sizeof(callback));
}

OwnedBufferList::OwnedBufferList(UInt32 channels, UInt32 frames, bool nullData)
    : storage_(AudioBufferListSizeForBuffers(channels)), samples_(channels)
{
    AudioBufferList* abl = list();
    abl->mNumberBuffers = channels;
    for (UInt32 c = 0; c < channels; ++c)
    {
        // The vector gets its final size before its address is taken; resizing it later would
        // leave mData dangling.
        samples_[c].assign(frames, 0.0f);
        abl->mBuffers[c].mNumberChannels = 1;
        abl->mBuffers[c].mDataByteSize = frames * sizeof(float);
        // Null data with a full byte size asks the unit to supply its own memory for the output.
        abl->mBuffers[c].mData = nullData ? nullptr : samples_[c].data();
    }
}

AudioTimeStamp SampleTime(Float64 sampleTime)
{
    AudioTimeStamp ts;
    std::memset(&ts, 0, sizeof(ts));
    ts.mSampleTime = sampleTime;
    // Only the sample time is marked valid; the other fields are zero and must not be relied on.
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    return ts;
}

} // namespace autest
