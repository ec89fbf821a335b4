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
    explicit PropertyCapacityScope(UInt32 capacity) : mSaved(tPropertyCapacity)
    {
        tPropertyCapacity = capacity;
    }
    ~PropertyCapacityScope() { tPropertyCapacity = mSaved; }

private:
    UInt32 mSaved;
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
    if (params == nullptr)
    {
        return kAudio_ParamError;
    }
    if (This == nullptr)
    {
        return params->what == kComponentCloseSelect ? OSStatus(noErr)
                                                     : OSStatus(badComponentInstance);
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
            if (auto* p = RecordOf<AudioUnitResetParams>(params))
            {
                return This->DoReset(p->inScope, p->inElement);
            }
            return kAudio_ParamError;

        case kAudioUnitGetPropertyInfoSelect:
            if (auto* p = RecordOf<AudioUnitGetPropertyInfoParams>(params))
            {
                UInt32 size = 0;
                Boolean writable = false;
                const OSStatus result =
                    This->GetPropertyInfo(p->inID, p->inScope, p->inElement, size, writable);
                if (result == noErr)
                {
                    if (p->outDataSize != nullptr)
                    {
                        *p->outDataSize = size;
                    }
                    if (p->outWritable != nullptr)
                    {
                        *p->outWritable = writable;
                    }
                }
                return result;
            }
            return kAudio_ParamError;

        case kAudioUnitGetPropertySelect:
            if (auto* p = RecordOf<AudioUnitGetPropertyParams>(params))
            {
                return This->DispatchGetProperty(*p);
            }
            return kAudio_ParamError;

        case kAudioUnitSetPropertySelect:
            if (auto* p = RecordOf<AudioUnitSetPropertyParams>(params))
            {
                return This->DispatchSetProperty(*p);
            }
            return kAudio_ParamError;

        case kAudioUnitGetParameterSelect:
            if (auto* p = RecordOf<AudioUnitGetParameterParams>(params))
            {
                if (p->outValue == nullptr)
                {
                    return kAudio_ParamError;
                }
                return This->GetParameter(p->inID, p->inScope, p->inElement, *p->outValue);
            }
            return kAudio_ParamError;

        case kAudioUnitSetParameterSelect:
            if (auto* p = RecordOf<AudioUnitSetParameterParams>(params))
            {
                return This->SetParameter(p->inID, p->inScope, p->inElement, p->inValue,
                                          p->inBufferOffsetInFrames);
            }
            return kAudio_ParamError;

        case kAudioUnitScheduleParametersSelect:
            if (auto* p = RecordOf<AudioUnitScheduleParametersParams>(params))
            {
                return This->ScheduleParameter(p->inParameterEvent, p->inNumParamEvents);
            }
            return kAudio_ParamError;

        case kAudioUnitAddPropertyListenerSelect:
            if (auto* p = RecordOf<AudioUnitPropertyListenerParams>(params))
            {
                return This->AddPropertyListener(p->inID, p->inProc, p->inProcUserData);
            }
            return kAudio_ParamError;

        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            if (auto* p = RecordOf<AudioUnitPropertyListenerParams>(params))
            {
                const bool withUserData =
                    params->what == kAudioUnitRemovePropertyListenerWithUserDataSelect;
                return This->RemovePropertyListener(p->inID, p->inProc, p->inProcUserData,
                                                    withUserData);
            }
            return kAudio_ParamError;

        case kAudioUnitAddRenderNotifySelect:
            if (auto* p = RecordOf<AudioUnitRenderNotifyParams>(params))
            {
                return This->SetRenderNotification(p->inProc, p->inProcUserData);
            }
            return kAudio_ParamError;

        case kAudioUnitRemoveRenderNotifySelect:
            if (auto* p = RecordOf<AudioUnitRenderNotifyParams>(params))
            {
                return This->RemoveRenderNotification(p->inProc, p->inProcUserData);
            }
            return kAudio_ParamError;

        case kAudioUnitRenderSelect:
            if (auto* p = RecordOf<AudioUnitRenderParams>(params))
            {
                return This->DispatchRender(*p);
            }
            return kAudio_ParamError;

        default:
            return ComponentBase::ComponentEntryDispatch(params, This);
        }
    }
    catch (...)
    {
        return StatusOfCurrentException();
    }
}
