// AUBase: construction, life cycle, elements, parameters, rendering and scheduled parameters.
// Properties, saved state and the dispatcher live in AUBaseProperties.cpp, AUBaseState.cpp and
// AUBaseDispatch.cpp.
#include "AUBase.h"

#include <cmath>
#include <limits>

// Only stores the four element counts; the input, output, group and part elements are built later
// by CreateElements, which PostConstructor calls. The render time starts as NaN, which equals no
// number, so the first render counts as new even at sample time 0.
AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
               UInt32 numGroupElements, UInt32 numPartElements)
    : ComponentBase(inInstance), initNumInputEls_(numInputElements),
      initNumOutputEls_(numOutputElements), initNumGroupEls_(numGroupElements),
      initNumPartEls_(numPartElements),
      lastRenderedSampleTime_(std::numeric_limits<Float64>::quiet_NaN())
{
    globals_.Initialize(this, kAudioUnitScope_Global, 1);
    // The Create function returns an owned reference, which the destructor releases.
    currentPreset_.presetName =
        CFStringCreateWithCString(kCFAllocatorDefault, "Untitled", kCFStringEncodingUTF8);
}

AUBase::~AUBase()
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    if (currentPreset_.presetName != nullptr)
    {
        // CFRelease must not be given null, hence the test above, since string creation can fail.
        CFRelease(currentPreset_.presetName);
        currentPreset_.presetName = nullptr;
    }
}

void AUBase::PostConstructor()
{
    CreateElements();
}

// Must run before the destructor, which releases the preset name but does not call Cleanup for a
// unit that is still initialized.
void AUBase::PreDestructor()
{
    DoCleanup();
}

// Does its work once: the flag turns later calls into no-ops. It is set last, so if a step throws,
// the flag stays false and another call starts again.
void AUBase::CreateElements()
{
    if (elementsCreated_)
    {
        return;
    }
    inputs_.Initialize(this, kAudioUnitScope_Input, initNumInputEls_);
    outputs_.Initialize(this, kAudioUnitScope_Output, initNumOutputEls_);
    groups_.Initialize(this, kAudioUnitScope_Group, initNumGroupEls_);
    parts_.Initialize(this, kAudioUnitScope_Part, initNumPartEls_);
    CreateExtendedElements();
    elementsCreated_ = true;
}

// The types chosen here are a contract: GetInput, GetOutput and DoRender downcast elements of the
// input and output scopes without a check, so those scopes must hold AUInputElement and
// AUOutputElement objects.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement /*element*/)
{
    switch (scope)
    {
    case kAudioUnitScope_Input:
        return new AUInputElement(this);
    case kAudioUnitScope_Output:
        return new AUOutputElement(this);
    default:
        return new AUElement(this);
    }
}

// ---- life cycle

OSStatus AUBase::DoInitialize()
{
    // Initializing twice is not an error; the second call leaves buffers, scheduled events and
    // render time as they are.
    if (IsInitialized())
    {
        return noErr;
    }
    // Runs before the buffers are allocated, so any change it makes to the elements is in place by
    // then. When it returns an error, Cleanup is not called, so it has to undo its own partial
    // work.
    const OSStatus result = Initialize();
    if (result != noErr)
    {
        return result;
    }
    try
    {
        ReallocateBuffers();
    }
    catch (...)
    {
        // initialized_ is still false here, so DoCleanup would skip Cleanup. It is called directly
        // to undo Initialize before the exception goes on to the caller.
        Cleanup();
        throw;
    }
    // Events scheduled before initialization are dropped, and the first render afterwards counts
    // as new whatever its time stamp.
    paramList_.clear();
    ForgetRenderTime();
    // Set last and with release order: a thread that sees true through an acquire load also sees
    // the allocated buffers and the emptied event list.
    initialized_.store(true, std::memory_order_release);
    return noErr;
}

void AUBase::DoCleanup()
{
    // Cleanup is paired with a successful DoInitialize, so calling this on an uninitialized unit,
    // or twice in a row, does not run it again.
    if (IsInitialized())
    {
        Cleanup();
    }
    initialized_.store(false, std::memory_order_release);
}

OSStatus AUBase::DoReset(AudioUnitScope inScope, AudioUnitElement inElement)
{
    // Without this, a host that resets and then pulls the same sample time again would get the old
    // output instead of a new render.
    ForgetRenderTime();
    return Reset(inScope, inElement);
}

OSStatus AUBase::Initialize()
{
    return noErr;
}

void AUBase::Cleanup() {}

OSStatus AUBase::Reset(AudioUnitScope /*inScope*/, AudioUnitElement /*inElement*/)
{
    return noErr;
}

void AUBase::ReallocateBuffers()
{
    for (UInt32 i = 0; i < outputs_.GetNumberOfElements(); ++i)
    {
        outputs_.GetIOElement(i)->AllocateBuffer();
    }
    for (UInt32 i = 0; i < inputs_.GetNumberOfElements(); ++i)
    {
        inputs_.GetIOElement(i)->AllocateBuffer();
    }
}

void AUBase::ForgetRenderTime()
{
    lastRenderedSampleTime_.store(std::numeric_limits<Float64>::quiet_NaN(),
                                  std::memory_order_relaxed);
}

void AUBase::SetMaxFramesPerSlice(UInt32 nFrames)
{
    // Zero and an unchanged value are ignored without an error, and listeners are not told.
    if (nFrames == 0 || nFrames == maxFramesPerSlice_)
    {
        return;
    }
    maxFramesPerSlice_ = nFrames;
    // Before initialization storing the number is enough, because DoInitialize allocates the
    // buffers later. On an initialized unit they exist already, so going from 512 to 1024 frames
    // has to reallocate them before DoRender accepts the longer slices.
    if (IsInitialized())
    {
        ReallocateBuffers();
    }
    PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
}

// ---- scopes and elements

AUScope& AUBase::GetScope(AudioUnitScope inScope)
{
    // An unknown scope throws instead of returning a status. Methods that must answer with a
    // status, or run during rendering, therefore compare the scope with kAudioUnitScope_Part, the
    // highest one handled here, before they call this.
    switch (inScope)
    {
    case kAudioUnitScope_Global:
        return globals_;
    case kAudioUnitScope_Input:
        return inputs_;
    case kAudioUnitScope_Output:
        return outputs_;
    case kAudioUnitScope_Group:
        return groups_;
    case kAudioUnitScope_Part:
        return parts_;
    default:
        COMPONENT_THROW(kAudioUnitErr_InvalidScope);
    }
}

AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).GetElement(inElement);
}

AUElement* AUBase::SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).SafeGetElement(inElement);
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement)
{
    return GetScope(inScope).GetIOElement(inElement);
}

AUInputElement* AUBase::GetInput(AudioUnitElement inElement)
{
    return static_cast<AUInputElement*>(inputs_.GetIOElement(inElement));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement)
{
    return static_cast<AUOutputElement*>(outputs_.GetIOElement(inElement));
}

bool AUBase::HasInput(AudioUnitElement inElement)
{
    return inputs_.GetElement(inElement) != nullptr;
}

const CAStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope inScope,
                                                        AudioUnitElement inElement)
{
    return GetIOElement(inScope, inElement)->GetStreamFormat();
}

// ---- formats, buses

bool AUBase::StreamFormatWritable(AudioUnitScope /*scope*/, AudioUnitElement /*element*/)
{
    // Buffers are allocated in DoInitialize, so a format may change only while the unit is
    // uninitialized.
    return !IsInitialized();
}

bool AUBase::ValidFormat(AudioUnitScope /*inScope*/, AudioUnitElement /*inElement*/,
                         const CAStreamBasicDescription& /*inNewFormat*/)
{
    return true;
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const CAStreamBasicDescription& /*inPrevFormat*/,
                                    const CAStreamBasicDescription& inNewFormat)
{
    // Neither StreamFormatWritable nor ValidFormat is asked here; both questions have to be
    // settled before this call.
    return GetIOElement(inScope, inElement)->SetStreamFormat(inNewFormat);
}

UInt32 AUBase::SupportedNumChannels(const AUChannelInfo** /*outInfo*/)
{
    // With a count of 0, outInfo is left unwritten, so a caller must not read it.
    return 0;
}

bool AUBase::BusCountWritable(AudioUnitScope /*inScope*/)
{
    return false;
}

OSStatus AUBase::SetBusCount(AudioUnitScope inScope, UInt32 inCount)
{
    // ReallocateBuffers visits the elements that exist at initialization; one added afterwards
    // would have no buffer from it. The count is therefore fixed until DoCleanup.
    if (IsInitialized())
    {
        return kAudioUnitErr_Initialized;
    }
    if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
    {
        return kAudioUnitErr_InvalidScope;
    }
    if (inCount > kMaxElementsPerScope)
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    GetScope(inScope).SetNumberOfElements(inCount);
    return noErr;
}

Float64 AUBase::GetLatency()
{
    return 0.0;
}

Float64 AUBase::GetTailTime()
{
    return 0.0;
}

bool AUBase::SupportsTail()
{
    return false;
}

UInt32 AUBase::GetNumCustomUIComponents()
{
    return 0;
}

void AUBase::GetUIComponentDescs(ComponentDescription* /*inDescArray*/) {}

CFURLRef AUBase::CopyIconLocation()
{
    // Null means there is no icon. By the Core Foundation naming rule, a URL returned from a Copy
    // function belongs to the caller, who must release it.
    return nullptr;
}

// ---- parameters

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue& outValue)
{
    // Tested before GetScope, which would throw, so that a bad scope comes back as a status.
    if (inScope > kAudioUnitScope_Part)
    {
        return kAudioUnitErr_InvalidScope;
    }
    AUElement* element = GetScope(inScope).GetElement(inElement);
    if (element == nullptr)
    {
        return kAudioUnitErr_InvalidElement;
    }
    return element->GetParameterIfExists(inID, outValue) ? OSStatus(noErr)
                                                         : OSStatus(kAudioUnitErr_InvalidParameter);
}

// Takes effect at once and ignores the buffer offset; changes tied to a frame go through
// ScheduleParameter.
OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue inValue,
                              UInt32 /*inBufferOffsetInFrames*/)
{
    if (inScope > kAudioUnitScope_Part)
    {
        return kAudioUnitErr_InvalidScope;
    }
    AUElement* element = GetScope(inScope).GetElement(inElement);
    if (element == nullptr)
    {
        return kAudioUnitErr_InvalidElement;
    }
    if (element->SetParameterIfExists(inID, inValue))
    {
        return noErr;
    }
    // An unknown ID is added to the element only while the unit is uninitialized. Afterwards the
    // set of parameters is fixed, in line with the rule that rendering must not allocate.
    if (IsInitialized())
    {
        return kAudioUnitErr_InvalidParameter;
    }
    element->SetParameter(inID, inValue);
    return noErr;
}

OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                   UInt32 inNumEvents)
{
    // A null pointer is accepted together with a count of 0, which then schedules nothing.
    if (inParameterEvent == nullptr && inNumEvents > 0)
    {
        return kAudio_ParamError;
    }
    // Compares with the space left, avoiding a sum that a huge count could wrap. With 3 places
    // free, a batch of 4 is refused whole.
    if (inNumEvents > ParameterEventList::kCapacity - paramList_.size())
    {
        return kAudio_ParamError;
    }
    // Every event is checked before the first is stored, so a bad one in the middle leaves the
    // list unchanged. NaN and infinite values are refused, as are unknown event types, which lets
    // the later code treat whatever is not immediate as a ramp.
    for (UInt32 i = 0; i < inNumEvents; ++i)
    {
        const AudioUnitParameterEvent& event = inParameterEvent[i];
        bool valid;
        if (event.eventType == kParameterEvent_Immediate)
        {
            valid = std::isfinite(event.eventValues.immediate.value);
        }
        else if (event.eventType == kParameterEvent_Ramped)
        {
            valid = std::isfinite(event.eventValues.ramp.startValue) &&
                    std::isfinite(event.eventValues.ramp.endValue);
        }
        else
        {
            valid = false;
        }
        if (!valid)
        {
            return kAudio_ParamError;
        }
    }
    for (UInt32 i = 0; i < inNumEvents; ++i)
    {
        paramList_.push_back(inParameterEvent[i]);
    }
    return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope /*inScope*/,
                                  AudioUnitParameterID /*inParameterID*/,
                                  AudioUnitParameterInfo& /*outParameterInfo*/)
{
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope /*inScope*/,
                                          AudioUnitParameterID /*inParameterID*/,
                                          CFArrayRef* /*outStrings*/)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetParameterList(AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterID* outParameterList, UInt32& ioNumParameters)
{
    AUElement* element = SafeGetElement(inScope, inElement);
    // A null array asks for the count alone, so a caller can size its array first and call again.
    // In both cases ioNumParameters is overwritten with the result.
    if (outParameterList == nullptr)
    {
        ioNumParameters = element->GetNumberOfParameters();
    }
    else
    {
        ioNumParameters = element->GetParameterList(outParameterList, ioNumParameters);
    }
    return noErr;
}

// ---- rendering

bool AUBase::NeedsToRender(const AudioTimeStamp& inTimeStamp)
{
    // Without a valid sample time there is nothing to compare, so the call renders. The stored
    // time is forgotten too, so the next stamped call also renders.
    if ((inTimeStamp.mFlags & kAudioTimeStampSampleTimeValid) == 0)
    {
        ForgetRenderTime();
        return true;
    }
    // Reads the old time and stores the new one in a single atomic step. Calls at 0, 512 and 512
    // after a reset give true, true and false; the NaN left by ForgetRenderTime makes the first
    // one true.
    const Float64 last =
        lastRenderedSampleTime_.exchange(inTimeStamp.mSampleTime, std::memory_order_relaxed);
    return !(last == inTimeStamp.mSampleTime);
}

OSStatus AUBase::RenderBus(AudioUnitRenderActionFlags& ioActionFlags,
                           const AudioTimeStamp& inTimeStamp, UInt32 /*inBusNumber*/,
                           UInt32 inNumberFrames)
{
    // One Render call serves every output bus. If bus 0 was pulled at sample 512, pulling bus 1 at
    // 512 returns noErr without rendering, and DoRender hands out what the first call left in that
    // bus.
    if (NeedsToRender(inTimeStamp))
    {
        return Render(ioActionFlags, inTimeStamp, inNumberFrames);
    }
    return noErr;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags& /*ioActionFlags*/,
                        const AudioTimeStamp& /*inTimeStamp*/, UInt32 /*inNumberFrames*/)
{
    return noErr;
}

void AUBase::RunRenderNotifications(AudioUnitRenderActionFlags flags,
                                    const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                                    UInt32 inNumberFrames, AudioBufferList& ioData)
{
    renderNotifications_.ForEach(
        [&](const RenderNotification& n)
        {
            // Each callback gets its own copy, so flags changed by one reach neither the next
            // callback nor the render.
            AudioUnitRenderActionFlags f = flags;
            n.proc(n.refCon, &f, &inTimeStamp, inBusNumber, inNumberFrames, &ioData);
        });
}

namespace
{

// Whether the host's list fits the output format: one buffer per channel stream, either all
// with room for the frames or all with null data (asking for the unit's own buffers), which
// nullBuffers then counts. kAudio_ParamError otherwise.
OSStatus checkHostBuffers(const AudioBufferList& ioData, const CAStreamBasicDescription& format,
                          UInt32 frames, UInt32& nullBuffers)
{
    // Non-interleaved stereo needs two buffers of one channel, interleaved stereo one buffer of
    // two. For 512 frames of non-interleaved 32-bit float, each buffer must have room for at least
    // 2048 bytes.
    if (ioData.mNumberBuffers != format.NumberChannelStreams())
    {
        return kAudio_ParamError;
    }
    nullBuffers = 0;
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i)
    {
        const AudioBuffer& buffer = ioData.mBuffers[i];
        if (buffer.mData == nullptr)
        {
            ++nullBuffers;
        }
        else if (buffer.mDataByteSize < format.FramesToBytes(frames) ||
                 buffer.mNumberChannels != format.NumberInterleavedChannels())
        {
            return kAudio_ParamError;
        }
    }
    // handOutput either lends or copies for the whole list, so a mixture of null and real buffers
    // cannot be served.
    if (nullBuffers != 0 && nullBuffers != ioData.mNumberBuffers)
    {
        return kAudio_ParamError;
    }
    return noErr;
}

// Hands the rendered output to the host: its own buffers are lent to a list of null buffers,
// or the samples are copied into the host's buffers.
void handOutput(AUOutputElement& output, AudioBufferList& ioData, bool nullBuffers, UInt32 frames)
{
    if (!nullBuffers)
    {
        output.CopyBufferContentsTo(ioData);
        return;
    }
    output.CopyBufferListTo(ioData);
    for (UInt32 i = 0; i < ioData.mNumberBuffers; ++i)
    {
        // Reports the frames rendered in this call, which may be fewer than the buffers can hold:
        // 256 frames of 4 bytes give 1024. The host sees the unit's own memory, which a later
        // render reuses.
        ioData.mBuffers[i].mDataByteSize = output.GetStreamFormat().FramesToBytes(frames);
    }
}

} // namespace

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList& ioData)
{
    // The checks down to the host buffers return before any notification. A call refused here
    // leaves scheduled events in the list and does not touch lastRenderError_.
    if (!IsInitialized())
    {
        return kAudioUnitErr_Uninitialized;
    }
    AUElement* element = outputs_.GetElement(inBusNumber);
    if (element == nullptr)
    {
        return kAudioUnitErr_InvalidElement;
    }
    auto* output = static_cast<AUOutputElement*>(element);
    if (inNumberFrames > maxFramesPerSlice_)
    {
        return kAudioUnitErr_TooManyFramesToProcess;
    }
    UInt32 nullBuffers = 0;
    if (OSStatus bad =
            checkHostBuffers(ioData, output->GetStreamFormat(), inNumberFrames, nullBuffers))
    {
        return bad;
    }

    RunRenderNotifications(ioActionFlags | kAudioUnitRenderAction_PreRender, inTimeStamp,
                           inBusNumber, inNumberFrames, ioData);

    OSStatus result = noErr;
    try
    {
        // A repeated time stamp keeps what the last call rendered (another bus or a second pull).
        const Float64 last = lastRenderedSampleTime_.load(std::memory_order_relaxed);
        // Same test as NeedsToRender, but with a plain load. Storing the new time here would make
        // RenderBus take the block for already rendered and skip Render.
        const bool fresh = (inTimeStamp.mFlags & kAudioTimeStampSampleTimeValid) == 0 ||
                           !(last == inTimeStamp.mSampleTime);
        if (fresh)
        {
            // Prepares every output, not just the requested bus, because one Render call fills
            // them together. On a repeated time stamp this must not happen, as the earlier results
            // are still to be handed out.
            for (UInt32 i = 0; i < outputs_.GetNumberOfElements(); ++i)
            {
                static_cast<AUOutputElement*>(outputs_.GetElement(i))
                    ->PrepareBuffer(inNumberFrames);
            }
        }
        result = RenderBus(ioActionFlags, inTimeStamp, inBusNumber, inNumberFrames);
        if (result == noErr)
        {
            handOutput(*output, ioData, nullBuffers != 0, inNumberFrames);
        }
    }
    catch (...)
    {
        // Turns an exception from rendering into a status, so the event list is still cleared and
        // the post-render callbacks still run.
        result = StatusOfCurrentException();
    }
    // Event offsets count from the start of this block and would be wrong in the next, so the list
    // is emptied even after an error. A ramp longer than the block has to be scheduled again with
    // an earlier start, such as -512 for its second block of 512 frames.
    paramList_.clear();

    // Starts from the flags as Render left them, so callbacks see what it set. The post-render
    // bits stay in this copy and are not passed back to the caller.
    AudioUnitRenderActionFlags postFlags = ioActionFlags | kAudioUnitRenderAction_PostRender;
    if (result != noErr)
    {
        postFlags |= kAudioUnitRenderAction_PostRenderError;
    }
    RunRenderNotifications(postFlags, inTimeStamp, inBusNumber, inNumberFrames, ioData);

    if (result != noErr)
    {
        // Stored before the listeners are called, so one that asks for the last error finds this
        // one.
        lastRenderError_.store(result, std::memory_order_relaxed);
        PropertyChanged(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0);
    }
    return result;
}

// ---- scheduled parameters

void AUBase::StoreScheduledValue(const AudioUnitParameterEvent& event,
                                 AudioUnitParameterValue value)
{
    // ScheduleParameter does not check the scope, and GetScope would throw in the middle of a
    // render. Events for an unknown scope, element or parameter are dropped silently.
    if (event.scope > kAudioUnitScope_Part)
    {
        return;
    }
    // No parameter is added here: the render thread must not allocate.
    if (AUElement* element = GetScope(event.scope).GetElement(event.element))
    {
        element->SetParameterIfExists(event.parameter, value);
    }
}

namespace
{

// Frame positions of an event: an immediate value at its offset; a ramp from its start
// (possibly before this block) over its duration, its end value at start + duration.
SInt64 rampStart(const AudioUnitParameterEvent& e)
{
    return e.eventValues.ramp.startBufferOffset;
}

SInt64 rampEnd(const AudioUnitParameterEvent& e)
{
    // Widened before adding, because the offset is signed and the duration unsigned. In 32 bits, a
    // start of -512 and a duration of 256 would give 4294967040 instead of -256.
    return static_cast<SInt64>(e.eventValues.ramp.startBufferOffset) +
           e.eventValues.ramp.durationInFrames;
}

// The end of the slice that begins at `start`: the next frame before `total` at which an event
// sets a value or a ramp begins or ends.
SInt64 sliceEnd(const ParameterEventList& events, SInt64 start, SInt64 total)
{
    SInt64 end = total;
    auto cutAt = [&](SInt64 at)
    {
        // Strictly after start, so a slice has at least one frame and the loop in
        // ProcessForScheduledParams moves on. In a block of 512 with an immediate event at 100 and
        // a ramp from 200 to 400, the slices begin at 0, 100, 200 and 400.
        if (at > start && at < end)
        {
            end = at;
        }
    };
    for (const AudioUnitParameterEvent& e : events)
    {
        if (e.eventType == kParameterEvent_Immediate)
        {
            cutAt(e.eventValues.immediate.bufferOffset);
        }
        else
        {
            cutAt(rampStart(e));
            cutAt(rampEnd(e));
        }
    }
    return end;
}

// The value event e sets at frame `start` of the block, if it sets one there: an immediate
// value at its offset, a ramp's interpolated value while it runs and its end value where it
// ends.
bool valueDueAt(const AudioUnitParameterEvent& e, SInt64 start, AudioUnitParameterValue& value)
{
    if (e.eventType == kParameterEvent_Immediate)
    {
        // Written even when the result is false; callers use value only after a true return.
        value = e.eventValues.immediate.value;
        return static_cast<SInt64>(e.eventValues.immediate.bufferOffset) == start;
    }
    const SInt64 s = rampStart(e);
    const SInt64 f = rampEnd(e);
    // A ramp that ended at or before the start of the block delivers its end value at frame 0.
    const SInt64 endAt = f > 0 ? f : 0;
    // Passing this test means the duration is at least 1, so the division is sound. A ramp of
    // length 0 at frame 100 fails it and sets its end value at 100 below.
    if (start >= s && start < f)
    {
        // For a ramp from 0 to 1 with start -128 and duration 512, frame 0 gives 128 / 512 = 0.25
        // and so the value 0.25. The difference is taken in double, so float values far apart do
        // not overflow.
        const double t = static_cast<double>(start - s) /
                         static_cast<double>(e.eventValues.ramp.durationInFrames);
        const double v =
            e.eventValues.ramp.startValue +
            (static_cast<double>(e.eventValues.ramp.endValue) - e.eventValues.ramp.startValue) * t;
        value = static_cast<AudioUnitParameterValue>(v);
        return true;
    }
    value = e.eventValues.ramp.endValue;
    return start == endAt;
}

// The value event e leaves for the next blocks when it is due at or beyond the end of a block of
// `total` frames.
bool valueDueAfter(const AudioUnitParameterEvent& e, SInt64 total, AudioUnitParameterValue& value)
{
    if (e.eventType == kParameterEvent_Immediate)
    {
        value = e.eventValues.immediate.value;
        return static_cast<SInt64>(e.eventValues.immediate.bufferOffset) >= total;
    }
    value = e.eventValues.ramp.endValue;
    // A ramp ending exactly at the block's end has no slice starting there, so its end value is
    // stored afterwards. One that ends later stores nothing here. The test on total keeps an empty
    // block from applying a ramp that ends at 0.
    return rampEnd(e) == total && total > 0;
}

} // namespace

OSStatus AUBase::ProcessForScheduledParams(ParameterEventList& inParamList,
                                           UInt32 inFramesToProcess, void* inUserData)
{
    // Signed and 64 bits wide, so it compares correctly with ramps that start before the block.
    const SInt64 total = inFramesToProcess;
    AudioUnitParameterValue value = 0;
    for (SInt64 start = 0; start < total;)
    {
        const SInt64 end = sliceEnd(inParamList, start, total);
        // The values due at this slice's start, in the order they were scheduled.
        for (const AudioUnitParameterEvent& e : inParamList)
        {
            // When several events set the same parameter at one frame, the last in the list wins,
            // since each store overwrites the one before.
            if (valueDueAt(e, start, value))
            {
                StoreScheduledValue(e, value);
            }
        }
        // A ramp is not divided further: the slice runs with the value stored at its start. The
        // offset is relative to the whole block, whose length is passed as well.
        const OSStatus result =
            ProcessScheduledSlice(inUserData, static_cast<UInt32>(start),
                                  static_cast<UInt32>(end - start), inFramesToProcess);
        if (result != noErr)
        {
            // The first failing slice ends the block; events due later in it, or beyond its end,
            // are then not stored.
            return result;
        }
        start = end;
    }

    // Events at or beyond the block's end hold from the next block on.
    for (const AudioUnitParameterEvent& e : inParamList)
    {
        if (valueDueAfter(e, total, value))
        {
            StoreScheduledValue(e, value);
        }
    }
    return noErr;
}

OSStatus AUBase::ProcessScheduledSlice(void* /*inUserData*/, UInt32 /*inStartFrameInBuffer*/,
                                       UInt32 /*inSliceFramesToProcess*/,
                                       UInt32 /*inTotalBufferFrames*/)
{
    return noErr;
}

// ---- listeners and notifications

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                     void* inRefCon)
{
    // PropertyChanged calls the procedure without a null test, so null has to be refused here.
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    propertyListeners_.Add(PropertyListener{inID, inProc, inRefCon});
    return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID,
                                        AudioUnitPropertyListenerProc inProc, void* inRefCon,
                                        bool refConSpecified)
{
    // Without a specified refCon, entries for this property and procedure are removed whatever
    // their refCon. Finding no match still returns noErr.
    propertyListeners_.RemoveIf(
        [&](const PropertyListener& l) {
            return l.propertyID == inID && l.proc == inProc &&
                   (!refConSpecified || l.refCon == inRefCon);
        });
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement)
{
    propertyListeners_.ForEach(
        [&](const PropertyListener& l)
        {
            if (l.propertyID == inID)
            {
                // Runs on the thread that reported the change, which for a render error is the one
                // that called DoRender.
                l.proc(l.refCon, componentInstance_, inID, inScope, inElement);
            }
        });
}

OSStatus AUBase::SetRenderNotification(AURenderCallback inProc, void* inRefCon)
{
    // RunRenderNotifications calls the procedure unchecked, so null must not get into the list.
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    renderNotifications_.Add(RenderNotification{inProc, inRefCon});
    return noErr;
}

OSStatus AUBase::RemoveRenderNotification(AURenderCallback inProc, void* inRefCon)
{
    // Both values must match, so one procedure registered with two refCons can be removed for one
    // and stay for the other.
    renderNotifications_.RemoveIf([&](const RenderNotification& n)
                                  { return n.proc == inProc && n.refCon == inRefCon; });
    return noErr;
}

bool AUBase::CanDo(SInt16 inSelector) const
{
    // A selector counts as supported if either this class's lookup or the base class knows it; the
    // base is asked only when the lookup finds nothing.
    return FindSelectorCall(inSelector) != nullptr || ComponentBase::CanDo(inSelector);
}
