// The Audio Unit effect bridge: life cycle, channel configurations, properties, latency and
// tail, and the render call down to processReplacing.
#include "AudioEffectX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr UInt32 kSilenceFlag = kAudioUnitRenderAction_OutputIsSilence;

// Data carried through ProcessForScheduledParams to each slice.
struct SliceData
{
    AudioUnitRenderActionFlags* flags;
    // The flags as the input pull left them: every slice judges the same pulled input, even
    // after an earlier slice has cleared the silence bit of the host's flags.
    AudioUnitRenderActionFlags pulled;
    AudioBufferList* input;
    AudioBufferList* output;
    // Frames the slices have moved both lists forward so far.
    UInt32 advanced = 0;
};

void advanceBuffers(AudioBufferList& list, UInt32 frames, bool forward)
{
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i)
    {
        AudioBuffer& b = list.mBuffers[i];
        if (!b.mData)
            continue;
        const std::ptrdiff_t bytes =
            static_cast<std::ptrdiff_t>(frames) * b.mNumberChannels * sizeof(float);
        b.mData = static_cast<char*>(b.mData) + (forward ? bytes : -bytes);
    }
}

} // namespace

// ---- Life cycle ----

OSStatus AudioEffectX::Version()
{
    return static_cast<OSStatus>(identity_.version);
}

OSStatus AudioEffectX::Initialize()
{
    const UInt32 inputs = GetInput(0)->GetStreamFormat().mChannelsPerFrame & 0xFFFF;
    const UInt32 outputs = GetOutput(0)->GetStreamFormat().mChannelsPerFrame & 0xFFFF;
    const AUChannelInfo* table = nullptr;
    const UInt32 entries = SupportedNumChannels(&table);
    bool supported = false;
    for (UInt32 i = 0; table && i < entries; ++i)
        if (static_cast<UInt32>(table[i].inChannels) == inputs &&
            static_cast<UInt32>(table[i].outChannels) == outputs)
            supported = true;
    if (!supported)
        return kAudioUnitErr_FormatNotSupported;

    numPresets_ = numPrograms_;
    buildProgramNames();
    readOutputSampleRate();
    // Sized here, off the render thread, for the host's largest block: a longer block than any
    // before then needs nothing on the render thread.
    setBlockSize(static_cast<VstInt32>(GetMaxFramesPerSlice()));
    setSampleRate(sampleRate_);
    resume();
    framesSinceSound_.store(kRungOut, std::memory_order_relaxed);
    return noErr;
}

void AudioEffectX::Cleanup() {}

OSStatus AudioEffectX::Reset(AudioUnitScope, AudioUnitElement)
{
    suspend();
    resume();
    framesSinceSound_.store(kRungOut, std::memory_order_relaxed);
    return noErr;
}

UInt32 AudioEffectX::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    // Constant tables, so that host threads asking at once share nothing they write. The first
    // two entries of kMonoOrStereo are the mono input's configurations.
    static constexpr AUChannelInfo kMono[] = {{1, 1}};
    static constexpr AUChannelInfo kMonoToStereo[] = {{1, 2}};
    static constexpr AUChannelInfo kStereo[] = {{2, 2}};
    static constexpr AUChannelInfo kMonoOrStereo[] = {{1, 1}, {1, 2}, {2, 2}};
    const AUChannelInfo* table = nullptr;
    UInt32 count = 0;
    if (numInputs_ == 1 && numOutputs_ == 1)
    {
        table = kMono;
        count = 1;
    }
    else if (numInputs_ == 1 && numOutputs_ == 2)
    {
        table = supportsMono_ ? kMonoOrStereo : kMonoToStereo;
        count = supportsMono_ ? 2 : 1;
    }
    else if (numInputs_ == 2 && numOutputs_ == 2)
    {
        table = supportsMono_ ? kMonoOrStereo : kStereo;
        count = supportsMono_ ? 3 : 1;
    }
    else if (numInputs_ == 4 && numOutputs_ == 2)
    {
        table = kMonoOrStereo;
        count = 3;
    }
    else
    {
        return AUBase::SupportedNumChannels(outInfo);
    }
    if (outInfo)
        *outInfo = table;
    return count;
}

OSStatus AudioEffectX::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                          const CAStreamBasicDescription& prevFormat,
                                          const CAStreamBasicDescription& newFormat)
{
    const OSStatus result = AUBase::ChangeStreamFormat(scope, element, prevFormat, newFormat);
    readOutputSampleRate();
    setSampleRate(sampleRate_);
    return result;
}

bool AudioEffectX::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !IsInitialized();
}

bool AudioEffectX::BusCountWritable(AudioUnitScope)
{
    return false;
}

OSStatus AudioEffectX::SetBusCount(AudioUnitScope scope, UInt32 count)
{
    if (IsInitialized())
        return kAudioUnitErr_Initialized;
    return AUBase::SetBusCount(scope, count);
}

// ---- Latency, tail, view, icon ----

Float64 AudioEffectX::GetLatency()
{
    return latencySeconds_.load();
}

Float64 AudioEffectX::GetTailTime()
{
    const VstInt32 samples = getGetTailSize();
    const double rate = readOutputSampleRate();
    return rate > 0 ? samples / rate : 0.0;
}

bool AudioEffectX::SupportsTail()
{
    return GetTailTime() > 0;
}

UInt32 AudioEffectX::GetNumCustomUIComponents()
{
    return 1;
}

void AudioEffectX::GetUIComponentDescs(ComponentDescription* inDescArray)
{
    if (inDescArray)
        inDescArray[0] = ComponentDescription{kAudioUnitCarbonViewComponentType,
                                              identity_.viewSubtype, identity_.manufacturer, 0, 0};
}

CFURLRef AudioEffectX::CopyIconLocation()
{
    CFStringRef identifier =
        CFStringCreateWithCString(nullptr, identity_.bundleIdentifier, kCFStringEncodingMacRoman);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier);
    CFRelease(identifier);
    if (!bundle)
        return nullptr;
    CFStringRef name = CFStringCreateWithCString(nullptr, "Icon", kCFStringEncodingMacRoman);
    CFStringRef type = CFStringCreateWithCString(nullptr, "icns", kCFStringEncodingMacRoman);
    CFStringRef subdirectory = CFStringCreateWithCString(nullptr, "", kCFStringEncodingMacRoman);
    CFURLRef url = CFBundleCopyResourceURL(bundle, name, type, subdirectory);
    CFRelease(name);
    CFRelease(type);
    CFRelease(subdirectory);
    return url;
}

// ---- Properties ----

OSStatus AudioEffectX::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                       AudioUnitElement element, UInt32& outDataSize,
                                       Boolean& outWritable)
{
    if (scope == kAudioUnitScope_Global)
    {
        switch (id)
        {
        case kAudioUnitProperty_Latency:
            outDataSize = sizeof(Float64);
            outWritable = false;
            return noErr;
        case kAudioUnitProperty_BypassEffect:
        case kAudioUnitProperty_InPlaceProcessing:
            outDataSize = sizeof(UInt32);
            outWritable = true;
            return noErr;
        case kAudioUnitProperty_ParameterStringFromValue:
            outDataSize = sizeof(AudioUnitParameterStringFromValue);
            outWritable = false;
            return noErr;
        case kMusicDeviceProperty_InstrumentCount:
            outDataSize = sizeof(UInt32);
            outWritable = false;
            return noErr;
        case kEffectInstanceProperty:
            outDataSize = sizeof(void*);
            outWritable = false;
            return noErr;
        default:
            break;
        }
    }
    return AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AudioEffectX::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, void* outData)
{
    if (scope == kAudioUnitScope_Global)
    {
        switch (id)
        {
        case kAudioUnitProperty_Latency:
        {
            const Float64 latency = GetLatency();
            std::memcpy(outData, &latency, sizeof latency);
            return noErr;
        }
        case kAudioUnitProperty_BypassEffect:
        case kAudioUnitProperty_InPlaceProcessing:
        {
            const UInt32 value =
                (id == kAudioUnitProperty_BypassEffect ? bypass_.load() : inPlace_.load()) ? 1 : 0;
            std::memcpy(outData, &value, sizeof value);
            return noErr;
        }
        case kAudioUnitProperty_ParameterStringFromValue:
        {
            auto* request = static_cast<AudioUnitParameterStringFromValue*>(outData);
            char text[128 + 1 + 64];
            if (const OSStatus status = formatParameterValueText(
                    static_cast<VstInt32>(request->inParamID), request->inValue, text, sizeof text))
                return status;
            request->outString =
                CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
            return noErr;
        }
        case kMusicDeviceProperty_InstrumentCount:
        {
            const UInt32 none = 0;
            std::memcpy(outData, &none, sizeof none);
            return noErr;
        }
        case kEffectInstanceProperty:
        {
            AudioEffectX* self = this;
            std::memcpy(outData, &self, sizeof self);
            return noErr;
        }
        default:
            break;
        }
    }
    return AUBase::GetProperty(id, scope, element, outData);
}

OSStatus AudioEffectX::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, const void* inData, UInt32 inDataSize)
{
    if (scope == kAudioUnitScope_Global)
    {
        switch (id)
        {
        case kAudioUnitProperty_BypassEffect:
        case kAudioUnitProperty_InPlaceProcessing:
        {
            UInt32 value = 0;
            std::memcpy(&value, inData, sizeof value);
            (id == kAudioUnitProperty_BypassEffect ? bypass_ : inPlace_).store(value != 0);
            return noErr;
        }
        case kAudioUnitProperty_Latency:
            return noErr;
        case kAudioUnitProperty_MaximumFramesPerSlice:
        {
            // Accepted only while uninitialised: the effect is prepared for it at once.
            const OSStatus status = AUBase::SetProperty(id, scope, element, inData, inDataSize);
            if (status == noErr && !IsInitialized())
                setBlockSize(static_cast<VstInt32>(GetMaxFramesPerSlice()));
            return status;
        }
        default:
            break;
        }
    }
    return AUBase::SetProperty(id, scope, element, inData, inDataSize);
}

// ---- Render ----

OSStatus AudioEffectX::Render(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames)
{
    if (!HasInput(0))
        return kAudioUnitErr_NoConnection;
    AUInputElement* input = GetInput(0);
    if (!input->IsActive())
        return kAudioUnitErr_NoConnection;
    if (const OSStatus pulled = input->PullInput(ioActionFlags, inTimeStamp, 0, inNumberFrames))
        return pulled;

    AudioBufferList& inputList = input->GetBufferList();
    AUOutputElement* output = GetOutput(0);
    // In place only when both sides have as many channels: adopting a mono input list for a
    // stereo output would make both outputs one buffer.
    if (inPlace_.load() && input->NumberChannels() == output->NumberChannels())
        output->SetBufferList(inputList);
    AudioBufferList& outputList = output->GetBufferList();

    ParameterEventList& events = GetParamEventList();
    if (events.empty())
        return ProcessBufferLists(ioActionFlags, inputList, outputList, inNumberFrames);

    SliceData slice{&ioActionFlags, ioActionFlags, &inputList, &outputList};
    // The lists go back to the block's start however the slices end (a failing slice or a throw
    // stops them part way): the base class may hand the output list to the host again.
    struct Rewind
    {
        SliceData& slice;
        ~Rewind()
        {
            advanceBuffers(*slice.input, slice.advanced, false);
            advanceBuffers(*slice.output, slice.advanced, false);
        }
    } rewind{slice};
    const OSStatus status = ProcessForScheduledParams(events, inNumberFrames, &slice);
    if (status == noErr)
        forwardScheduledParameters(inNumberFrames, inNumberFrames, true);
    return status;
}

OSStatus AudioEffectX::ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                             UInt32 inSliceFramesToProcess,
                                             UInt32 inTotalBufferFrames)
{
    auto* slice = static_cast<SliceData*>(inUserData);
    forwardScheduledParameters(inStartFrameInBuffer, inTotalBufferFrames, false);
    AudioUnitRenderActionFlags flags = slice->pulled;
    const OSStatus status =
        ProcessBufferLists(flags, *slice->input, *slice->output, inSliceFramesToProcess);
    // The block's output is silent only when no slice has processed anything.
    if (!(flags & kSilenceFlag))
        *slice->flags &= ~kSilenceFlag;
    advanceBuffers(*slice->input, inSliceFramesToProcess, true);
    advanceBuffers(*slice->output, inSliceFramesToProcess, true);
    slice->advanced += inSliceFramesToProcess;
    return status;
}

// Mirrors which events ProcessForScheduledParams stores at a slice start (or after the block)
// and passes the values it stored on to the effect, converted as SetParameter converts them.
void AudioEffectX::forwardScheduledParameters(UInt32 sliceStart, UInt32 blockFrames,
                                              bool afterBlock)
{
    AUElement* globals = Globals();
    const SInt64 at = sliceStart;
    const SInt64 total = blockFrames;
    for (const AudioUnitParameterEvent& e : GetParamEventList())
    {
        if (e.scope != kAudioUnitScope_Global || e.element != 0 ||
            e.parameter >= static_cast<UInt32>(numParams_))
            continue;
        bool due = false;
        if (e.eventType == kParameterEvent_Immediate)
        {
            const SInt64 offset = e.eventValues.immediate.bufferOffset;
            due = afterBlock ? offset >= total : offset == at;
        }
        else if (e.eventType == kParameterEvent_Ramped)
        {
            const SInt64 start = e.eventValues.ramp.startBufferOffset;
            const SInt64 end = start + e.eventValues.ramp.durationInFrames;
            due = afterBlock ? end == total && total > 0
                             : (at >= start && at < end) || at == std::max<SInt64>(end, 0);
        }
        AudioUnitParameterValue stored = 0;
        if (!due || !globals->GetParameterIfExists(e.parameter, stored) || !std::isfinite(stored))
            continue;
        const VstInt32 index = static_cast<VstInt32>(e.parameter);
        setParameter(index, fromHostValue(index, stored));
    }
}

// The render bridge, in steps: the silence rule first (a silent input whose ring-out has ended
// is skipped), then the block itself (a bypass copy, or processReplacing with at most two channel
// pointers per side), then what its output says about the ring-out.
OSStatus AudioEffectX::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                          const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 frames)
{
    preProcess();
    // Every block reaches the effect as it is: the render call refuses blocks over the host's
    // largest, for which Initialize prepared the effect, so nothing is resized or reset here.
    const bool silentInput = (ioActionFlags & kSilenceFlag) && numInputs_ != 0;
    if (silentInput)
    {
        if (hasRungOut())
        {
            AUBufferList::ZeroBuffer(outBuffer, frames);
            return noErr;
        }
        // Still ringing: processed as usual, and the output is not flagged silent.
        ioActionFlags &= ~kSilenceFlag;
    }
    const OSStatus status = renderBlock(inBuffer, outBuffer, frames);
    followRingOut(silentInput, outBuffer, frames);
    return status;
}

OSStatus AudioEffectX::renderBlock(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                   UInt32 frames)
{
    // The effect hears of bypass on this thread, at the first block after a change.
    if (bypass_.load() != effectBypassed_)
    {
        effectBypassed_ = !effectBypassed_;
        effectBypassesItself_ = setBypass(effectBypassed_);
    }
    // Without input there is nothing to play: silence, whoever bypasses.
    if (effectBypassed_ && (!effectBypassesItself_ || inBuffer.mNumberBuffers == 0))
    {
        copyBypassed(inBuffer, outBuffer, frames);
        return noErr;
    }

    float* inputs[2] = {nullptr, nullptr};
    float* outputs[2] = {nullptr, nullptr};
    for (UInt32 j = 0; j < 2; ++j)
    {
        if (j < inBuffer.mNumberBuffers && static_cast<VstInt32>(j) < numInputs_)
            inputs[j] = static_cast<float*>(inBuffer.mBuffers[j].mData);
        if (j < outBuffer.mNumberBuffers && static_cast<VstInt32>(j) < numOutputs_)
            outputs[j] = static_cast<float*>(outBuffer.mBuffers[j].mData);
    }
    if (!inputs[1])
        inputs[1] = inputs[0];
    if (!outputs[1])
        outputs[1] = outputs[0];
    if (!outputs[0])
        return noErr; // nothing to write into
    if (!inputs[0])
        return -1; // an effect with inputs needs one
    if (frames > 0)
        processReplacing(inputs, outputs, static_cast<VstInt32>(frames));
    return noErr;
}

void AudioEffectX::copyBypassed(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                UInt32 frames)
{
    if (inBuffer.mNumberBuffers == 0)
    {
        AUBufferList::ZeroBuffer(outBuffer, frames);
        return;
    }
    for (UInt32 i = 0; i < outBuffer.mNumberBuffers; ++i)
    {
        const AudioBuffer& source = inBuffer.mBuffers[std::min(i, inBuffer.mNumberBuffers - 1)];
        void* destination = outBuffer.mBuffers[i].mData;
        if (destination && source.mData && destination != source.mData)
            std::memcpy(destination, source.mData, frames * sizeof(float));
    }
}

// ---- The silence rule ----

bool AudioEffectX::hasRungOut() const
{
    return framesSinceSound_.load(std::memory_order_relaxed) == kRungOut;
}

void AudioEffectX::followRingOut(bool silentInput, const AudioBufferList& output, UInt32 frames)
{
    if (!silentInput)
    {
        framesSinceSound_.store(0, std::memory_order_relaxed);
        quietFrames_ = 0;
        return;
    }
    // The first `latency` frames after the sound still carry the sound itself; only what follows
    // is the output of the silent input.
    const double rate = readOutputSampleRate();
    const auto latency = static_cast<std::uint64_t>(
        std::llround(std::clamp(latencySeconds_.load() * rate, 0.0, 1e15)));
    const std::uint64_t since = framesSinceSound_.load(std::memory_order_relaxed);
    const UInt32 first =
        since >= latency ? 0
                         : static_cast<UInt32>(std::min<std::uint64_t>(latency - since, frames));
    const UInt32 loud = loudFramesEnd(output, first, frames);
    if (loud > first)
        quietFrames_ = frames - loud;
    else
        quietFrames_ = (first > 0 ? 0 : quietFrames_) + (frames - first);
    const bool decayed = quietFrames_ >= frames && quietFrames_ >= kMinQuietFrames;
    framesSinceSound_.store(decayed ? kRungOut : since + frames, std::memory_order_relaxed);
}

UInt32 AudioEffectX::loudFramesEnd(const AudioBufferList& output, UInt32 first, UInt32 frames)
{
    UInt32 end = first;
    for (UInt32 b = 0; b < output.mNumberBuffers; ++b)
    {
        const AudioBuffer& buffer = output.mBuffers[b];
        const auto* samples = static_cast<const float*>(buffer.mData);
        const UInt32 channels = buffer.mNumberChannels;
        if (!samples || channels == 0)
            continue;
        // From the end back to the last frame found so far; NaN counts as loud.
        for (UInt32 i = frames; i > end; --i)
        {
            const float* frame = samples + static_cast<std::size_t>(i - 1) * channels;
            bool quiet = true;
            for (UInt32 c = 0; c < channels; ++c)
                quiet = quiet && std::fabs(frame[c]) < kQuietLevel;
            if (!quiet)
            {
                end = i;
                break;
            }
        }
    }
    return end;
}
