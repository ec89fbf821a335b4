// AUBase: the dispatcher that unpacks each selector's argument record and calls the operation.
#include "AUBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{

// Turns a component call's selector and parameter record into a typed call on an AUBase object.
// ComponentEntryDispatch finds the selector's wrapper in a constant table, the wrapper checks the
// record's size, and a Dispatch method checks pointers and sizes before it calls the operation. A
// property read asks GetPropertyInfo for the size first and publishes it as this thread's capacity
// while GetProperty runs; with no read in progress the capacity is UINT32_MAX. Exceptions thrown
// by a dispatched call end in ComponentEntryDispatch as a status.
thread_local UInt32 tPropertyCapacity = UINT32_MAX;

// Sets the capacity for the duration of one GetProperty (calls may nest: a unit may read a
// property of another unit, or of itself, inside its own).
class PropertyCapacityScope
{
public:
    // Saves the old capacity before the body overwrites it, which is what lets scopes nest: inside
    // an outer read of 64 bytes, an inner read of 8 sets 8 and then puts 64 back.
    explicit PropertyCapacityScope(UInt32 capacity) : saved_(tPropertyCapacity)
    {
        tPropertyCapacity = capacity;
    }
    // Runs during unwinding too, so a reader that throws does not leave its capacity behind on the
    // thread.
    ~PropertyCapacityScope() { tPropertyCapacity = saved_; }

private:
    UInt32 saved_;
};

// The record of a call, or null when the call carries no record of that type's size.
template <class Params> Params* RecordOf(ComponentParameters* params)
{
    // The size must match exactly: a longer record is refused as well as a shorter one, and the
    // cast below relies on that.
    if (params->params == nullptr || params->paramSize != sizeof(Params))
    {
        return nullptr;
    }
    return static_cast<Params*>(params->params);
}

// The record type a dispatcher call takes.
template <class Method> struct RecordTypeOf;
// For a method that takes a const record, Params is deduced as the const type, so one
// specialisation serves both the const and the non-const dispatchers.
template <class Params> struct RecordTypeOf<OSStatus (AUBase::*)(Params&)>
{
    using type = Params;
};

// A selector's call: Call with the call's record; kAudio_ParamError when the call carries no
// record of that type's size.
template <auto Call> OSStatus CallWithRecord(AUBase& unit, ComponentParameters* params)
{
    using Params = typename RecordTypeOf<decltype(Call)>::type;
    Params* p = RecordOf<Params>(params);
    return p != nullptr ? (unit.*Call)(*p) : OSStatus(kAudio_ParamError);
}

// A selector's call that takes no record.
template <OSStatus (AUBase::*Call)()> OSStatus CallWithoutRecord(AUBase& unit, ComponentParameters*)
{
    // The record is ignored, so a call that carries one anyway is not an error.
    return (unit.*Call)();
}

} // namespace

OSStatus AUBase::DispatchUninitialize()
{
    // DoCleanup contributes no status of its own here; the wrapper gives it the signature the
    // table needs and reports noErr unless it throws.
    DoCleanup();
    return noErr;
}

OSStatus AUBase::DispatchReset(const AudioUnitResetParams& p)
{
    return DoReset(p.inScope, p.inElement);
}

OSStatus AUBase::DispatchGetPropertyInfo(const AudioUnitGetPropertyInfoParams& p)
{
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus result = GetPropertyInfo(p.inID, p.inScope, p.inElement, size, writable);
    // On failure neither output is written; on success either pointer may be null and is then
    // skipped.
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
}

// ioDataSize goes both ways: on entry it holds the bytes offered, on success the bytes the value
// takes. A failure leaves the size and the caller's buffer as they were.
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
    // A null buffer asks for the size alone, so the incoming size is not looked at.
    if (p.outData == nullptr)
    {
        *p.ioDataSize = size;
        return noErr;
    }
    // Offering more than needed is fine: 64 bytes for an 8-byte value passes, and 8 is reported
    // back.
    if (*p.ioDataSize < size)
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    // A list with no items has size 0 and succeeds without its reader being called.
    if (size == 0)
    {
        *p.ioDataSize = 0;
        return noErr;
    }
    // Filled in a buffer of the property's own size, so that a value written by a unit never
    // reaches past what the caller offered. The buffer starts as a copy of the caller's bytes:
    // some properties are records the caller fills in part (the value-text requests).
    constexpr UInt32 kStackBytes = 256;
    // Readers cast this buffer to pointer and record types, so it needs the strictest ordinary
    // alignment.
    alignas(std::max_align_t) unsigned char stackBuffer[kStackBytes];
    std::unique_ptr<unsigned char[]> heapBuffer;
    unsigned char* buffer = stackBuffer;
    // 256 bytes still fit on the stack; 257 go to the heap, where the unique_ptr frees them even
    // if the reader throws.
    if (size > kStackBytes)
    {
        heapBuffer.reset(new unsigned char[size]);
        buffer = heapBuffer.get();
    }
    std::memcpy(buffer, p.outData, size);
    {
        // The capacity is the buffer's size, not the possibly larger size the caller offered,
        // because the reader writes into the buffer.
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
    // Null data means removal. It is decided before the size check, so inDataSize plays no part.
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
    // Only too little data is refused; longer data is passed on with its own size.
    if (p.inDataSize < size)
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    return SetProperty(p.inID, p.inScope, p.inElement, p.inData, p.inDataSize);
}

OSStatus AUBase::DispatchGetParameter(const AudioUnitGetParameterParams& p)
{
    if (p.outValue == nullptr)
    {
        return kAudio_ParamError;
    }
    return GetParameter(p.inID, p.inScope, p.inElement, *p.outValue);
}

OSStatus AUBase::DispatchSetParameter(const AudioUnitSetParameterParams& p)
{
    return SetParameter(p.inID, p.inScope, p.inElement, p.inValue, p.inBufferOffsetInFrames);
}

OSStatus AUBase::DispatchScheduleParameters(const AudioUnitScheduleParametersParams& p)
{
    return ScheduleParameter(p.inParameterEvent, p.inNumParamEvents);
}

OSStatus AUBase::DispatchAddPropertyListener(const AudioUnitPropertyListenerParams& p)
{
    return AddPropertyListener(p.inID, p.inProc, p.inProcUserData);
}

// Shares its record type with DispatchRemovePropertyListenerWithUserData; only the last argument,
// false here and true there, tells the two removals apart.
OSStatus AUBase::DispatchRemovePropertyListener(const AudioUnitPropertyListenerParams& p)
{
    return RemovePropertyListener(p.inID, p.inProc, p.inProcUserData, false);
}

OSStatus
AUBase::DispatchRemovePropertyListenerWithUserData(const AudioUnitPropertyListenerParams& p)
{
    return RemovePropertyListener(p.inID, p.inProc, p.inProcUserData, true);
}

OSStatus AUBase::DispatchAddRenderNotify(const AudioUnitRenderNotifyParams& p)
{
    return SetRenderNotification(p.inProc, p.inProcUserData);
}

OSStatus AUBase::DispatchRemoveRenderNotify(const AudioUnitRenderNotifyParams& p)
{
    return RemoveRenderNotification(p.inProc, p.inProcUserData);
}

OSStatus AUBase::DispatchRender(const AudioUnitRenderParams& p)
{
    // DoRender takes these three by reference, so null has to stop here. The bus number and frame
    // count are passed on as they are.
    if (p.ioActionFlags == nullptr || p.inTimeStamp == nullptr || p.ioData == nullptr)
    {
        return kAudio_ParamError;
    }
    return DoRender(*p.ioActionFlags, *p.inTimeStamp, p.inOutputBusNumber, p.inNumberFrames,
                    *p.ioData);
}

// Returns null for a selector without a row, which ComponentEntryDispatch takes as the sign to ask
// ComponentBase.
AUBase::SelectorCall AUBase::FindSelectorCall(SInt16 inSelector)
{
    struct Row
    {
        SInt16 what;
        SelectorCall call;
    };
    static constexpr Row kCalls[] = {
        {kAudioUnitInitializeSelect, &CallWithoutRecord<&AUBase::DoInitialize>},
        {kAudioUnitUninitializeSelect, &CallWithoutRecord<&AUBase::DispatchUninitialize>},
        {kAudioUnitResetSelect, &CallWithRecord<&AUBase::DispatchReset>},
        {kAudioUnitGetPropertyInfoSelect, &CallWithRecord<&AUBase::DispatchGetPropertyInfo>},
        {kAudioUnitGetPropertySelect, &CallWithRecord<&AUBase::DispatchGetProperty>},
        {kAudioUnitSetPropertySelect, &CallWithRecord<&AUBase::DispatchSetProperty>},
        {kAudioUnitGetParameterSelect, &CallWithRecord<&AUBase::DispatchGetParameter>},
        {kAudioUnitSetParameterSelect, &CallWithRecord<&AUBase::DispatchSetParameter>},
        {kAudioUnitScheduleParametersSelect, &CallWithRecord<&AUBase::DispatchScheduleParameters>},
        {kAudioUnitAddPropertyListenerSelect,
         &CallWithRecord<&AUBase::DispatchAddPropertyListener>},
        {kAudioUnitRemovePropertyListenerSelect,
         &CallWithRecord<&AUBase::DispatchRemovePropertyListener>},
        {kAudioUnitRemovePropertyListenerWithUserDataSelect,
         &CallWithRecord<&AUBase::DispatchRemovePropertyListenerWithUserData>},
        {kAudioUnitAddRenderNotifySelect, &CallWithRecord<&AUBase::DispatchAddRenderNotify>},
        {kAudioUnitRemoveRenderNotifySelect, &CallWithRecord<&AUBase::DispatchRemoveRenderNotify>},
        {kAudioUnitRenderSelect, &CallWithRecord<&AUBase::DispatchRender>},
    };
    for (const Row& row : kCalls)
    {
        if (row.what == inSelector)
        {
            return row.call;
        }
    }
    return nullptr;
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
        const SelectorCall call = FindSelectorCall(params->what);
        if (call == nullptr)
        {
            return ComponentBase::ComponentEntryDispatch(params, This);
        }
        return call(*This, params);
    }
    catch (...)
    {
        // Has to be called inside the handler, since the current exception exists only while it is
        // being handled.
        return StatusOfCurrentException();
    }
}
