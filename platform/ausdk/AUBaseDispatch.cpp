// AUBase: the dispatcher that unpacks each selector's argument record and calls the operation.
#include "AUBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

thread_local UInt32 tPropertyCapacity = UINT32_MAX;

// Sets the capacity for the duration of one GetProperty (calls may nest: a unit may read a
// property of another unit, or of itself, inside its own).
class PropertyCapacityScope
{
public:
    explicit PropertyCapacityScope(UInt32 capacity) : saved_(tPropertyCapacity)
    {
        tPropertyCapacity = capacity;
    }
    ~PropertyCapacityScope() { tPropertyCapacity = saved_; }

private:
    UInt32 saved_;
};

// The record of a call, or null when the call carries no record of that type's size.
template <class Params> Params* RecordOf(ComponentParameters* params)
{
    if (params->params == nullptr || params->paramSize != sizeof(Params))
    {
        return nullptr;
    }
    return static_cast<Params*>(params->params);
}

// Calls call(record) with the record of a call; kAudio_ParamError when the call carries no record
// of that type's size.
template <class Params, class Call> OSStatus WithRecord(ComponentParameters* params, Call&& call)
{
    Params* p = RecordOf<Params>(params);
    return p != nullptr ? call(*p) : OSStatus(kAudio_ParamError);
}

} // namespace

OSStatus AUBase::DispatchGetProperty(AudioUnitGetPropertyParams& p)
{
    if (p.ioDataSize == nullptr)
    {
        return kAudio_ParamError;
    }
    UInt32 size = 0;
    Boolean writable = false;
    OSStatus result = GetPropertyInfo(p.inID, p.inScope, p.inElement, size, writable);
    if (result != noErr)
    {
        return result;
    }
    if (p.outData == nullptr)
    {
        *p.ioDataSize = size;
        return noErr;
    }
    if (*p.ioDataSize < size)
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    if (size == 0)
    {
        *p.ioDataSize = 0;
        return noErr;
    }
    // Filled in a buffer of the property's own size, so that a value written by a unit never
    // reaches past what the caller offered. The buffer starts as a copy of the caller's bytes:
    // some properties are records the caller fills in part (the value-text requests).
    constexpr UInt32 kStackBytes = 256;
    alignas(std::max_align_t) unsigned char stackBuffer[kStackBytes];
    std::unique_ptr<unsigned char[]> heapBuffer;
    unsigned char* buffer = stackBuffer;
    if (size > kStackBytes)
    {
        heapBuffer.reset(new unsigned char[size]);
        buffer = heapBuffer.get();
    }
    std::memcpy(buffer, p.outData, size);
    {
        PropertyCapacityScope capacity(size);
        result = GetProperty(p.inID, p.inScope, p.inElement, buffer);
    }
    if (result == noErr)
    {
        std::memcpy(p.outData, buffer, size);
        *p.ioDataSize = size;
    }
    return result;
}

UInt32 AUBase::CurrentPropertyCapacity()
{
    return tPropertyCapacity;
}

OSStatus AUBase::DispatchSetProperty(const AudioUnitSetPropertyParams& p)
{
    if (p.inData == nullptr)
    {
        return RemovePropertyValue(p.inID, p.inScope, p.inElement);
    }
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus info = GetPropertyInfo(p.inID, p.inScope, p.inElement, size, writable);
    if (info != noErr)
    {
        return info;
    }
    if (p.inDataSize < size)
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    return SetProperty(p.inID, p.inScope, p.inElement, p.inData, p.inDataSize);
}

OSStatus AUBase::DispatchRender(const AudioUnitRenderParams& p)
{
    if (p.ioActionFlags == nullptr || p.inTimeStamp == nullptr || p.ioData == nullptr)
    {
        return kAudio_ParamError;
    }
    return DoRender(*p.ioActionFlags, *p.inTimeStamp, p.inOutputBusNumber, p.inNumberFrames,
                    *p.ioData);
}

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This)
{
    // A missing record or object is answered as for any component.
    if (params == nullptr || This == nullptr)
    {
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
    try
    {
        switch (params->what)
        {
        case kAudioUnitInitializeSelect:
            return This->DoInitialize();

        case kAudioUnitUninitializeSelect:
            This->DoCleanup();
            return noErr;

        case kAudioUnitResetSelect:
            return WithRecord<AudioUnitResetParams>(
                params, [&](auto& p) { return This->DoReset(p.inScope, p.inElement); });

        case kAudioUnitGetPropertyInfoSelect:
            return WithRecord<AudioUnitGetPropertyInfoParams>(
                params,
                [&](auto& p)
                {
                    UInt32 size = 0;
                    Boolean writable = false;
                    const OSStatus result =
                        This->GetPropertyInfo(p.inID, p.inScope, p.inElement, size, writable);
                    if (result == noErr)
                    {
                        if (p.outDataSize != nullptr)
                        {
                            *p.outDataSize = size;
                        }
                        if (p.outWritable != nullptr)
                        {
                            *p.outWritable = writable;
                        }
                    }
                    return result;
                });

        case kAudioUnitGetPropertySelect:
            return WithRecord<AudioUnitGetPropertyParams>(params, [&](auto& p)
                                                          { return This->DispatchGetProperty(p); });

        case kAudioUnitSetPropertySelect:
            return WithRecord<AudioUnitSetPropertyParams>(params, [&](auto& p)
                                                          { return This->DispatchSetProperty(p); });

        case kAudioUnitGetParameterSelect:
            return WithRecord<AudioUnitGetParameterParams>(
                params,
                [&](auto& p) -> OSStatus
                {
                    if (p.outValue == nullptr)
                    {
                        return kAudio_ParamError;
                    }
                    return This->GetParameter(p.inID, p.inScope, p.inElement, *p.outValue);
                });

        case kAudioUnitSetParameterSelect:
            return WithRecord<AudioUnitSetParameterParams>(
                params,
                [&](auto& p)
                {
                    return This->SetParameter(p.inID, p.inScope, p.inElement, p.inValue,
                                              p.inBufferOffsetInFrames);
                });

        case kAudioUnitScheduleParametersSelect:
            return WithRecord<AudioUnitScheduleParametersParams>(
                params, [&](auto& p)
                { return This->ScheduleParameter(p.inParameterEvent, p.inNumParamEvents); });

        case kAudioUnitAddPropertyListenerSelect:
            return WithRecord<AudioUnitPropertyListenerParams>(
                params, [&](auto& p)
                { return This->AddPropertyListener(p.inID, p.inProc, p.inProcUserData); });

        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            return WithRecord<AudioUnitPropertyListenerParams>(
                params,
                [&](auto& p)
                {
                    const bool withUserData =
                        params->what == kAudioUnitRemovePropertyListenerWithUserDataSelect;
                    return This->RemovePropertyListener(p.inID, p.inProc, p.inProcUserData,
                                                        withUserData);
                });

        case kAudioUnitAddRenderNotifySelect:
            return WithRecord<AudioUnitRenderNotifyParams>(
                params,
                [&](auto& p) { return This->SetRenderNotification(p.inProc, p.inProcUserData); });

        case kAudioUnitRemoveRenderNotifySelect:
            return WithRecord<AudioUnitRenderNotifyParams>(
                params, [&](auto& p)
                { return This->RemoveRenderNotification(p.inProc, p.inProcUserData); });

        case kAudioUnitRenderSelect:
            return WithRecord<AudioUnitRenderParams>(params, [&](auto& p)
                                                     { return This->DispatchRender(p); });

        default:
            return ComponentBase::ComponentEntryDispatch(params, This);
        }
    }
    catch (...)
    {
        return StatusOfCurrentException();
    }
}
