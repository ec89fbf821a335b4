// The AudioUnit... calls: each checks what it can check without the unit, packs its arguments
// into the selector's record and sends it through the Component Manager to the unit's entry.
#include <AudioUnit/AudioUnit.h>

#include <cmath>

namespace
{

// The record lives on the calling function's stack and goes by address, which is enough because
// CallComponent runs the unit's entry before it returns. An entry that needs a field later has to
// copy it. sizeof(Params) travels as paramSize, so each caller must pass the record type that
// belongs to its selector. The handle is not tested here: a null or closed one comes back from
// CallComponent as badComponentInstance.
template <class Params> OSStatus Send(AudioUnit unit, SInt16 selector, Params& params)
{
    return CallComponent(unit, selector, &params, sizeof(Params));
}

} // namespace

// Send stays above this point because a template cannot be declared with C linkage.
CF_EXTERN_C_BEGIN

OSStatus AudioUnitInitialize(AudioUnit inUnit)
{
    // This selector has no arguments, so a null record of size 0 is sent.
    return CallComponent(inUnit, kAudioUnitInitializeSelect, nullptr, 0);
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit)
{
    return CallComponent(inUnit, kAudioUnitUninitializeSelect, nullptr, 0);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement)
{
    AudioUnitResetParams params{inScope, inElement};
    return Send(inUnit, kAudioUnitResetSelect, params);
}

OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID,
                                  AudioUnitScope inScope, AudioUnitElement inElement,
                                  UInt32* outDataSize, Boolean* outWritable)
{
    // Both out pointers go to the unit as given, so its entry has to cope with either being null.
    AudioUnitGetPropertyInfoParams params{inID, inScope, inElement, outDataSize, outWritable};
    return Send(inUnit, kAudioUnitGetPropertyInfoSelect, params);
}

OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize)
{
    // The size is both input and output, so the call cannot work without it. outData is not tested
    // and reaches the unit even when null.
    if (ioDataSize == nullptr)
    {
        return kAudio_ParamError;
    }
    AudioUnitGetPropertyParams params{inID, inScope, inElement, outData, ioDataSize};
    return Send(inUnit, kAudioUnitGetPropertySelect, params);
}

OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    // A null inData forces the size to 0, so the unit does not see a null pointer with a nonzero
    // length: (nullptr, 16) arrives as (nullptr, 0).
    AudioUnitSetPropertyParams params{inID, inScope, inElement, inData,
                                      inData != nullptr ? inDataSize : 0U};
    return Send(inUnit, kAudioUnitSetPropertySelect, params);
}

OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    // The listener record is shared by the add call and both remove calls; the selector and the
    // last field tell them apart.
    AudioUnitPropertyListenerParams params{inID, inProc, inProcUserData, false};
    return Send(inUnit, kAudioUnitAddPropertyListenerSelect, params);
}

OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    // This form has no user data to give, so it sends null and leaves the last field false.
    AudioUnitPropertyListenerParams params{inID, inProc, nullptr, false};
    return Send(inUnit, kAudioUnitRemovePropertyListenerSelect, params);
}

OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    // True marks the user data as part of the request, so that an explicit null differs from the
    // null sent by the plain remove call.
    AudioUnitPropertyListenerParams params{inID, inProc, inProcUserData, true};
    return Send(inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, params);
}

OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    AudioUnitRenderNotifyParams params{inProc, inProcUserData};
    return Send(inUnit, kAudioUnitAddRenderNotifySelect, params);
}

OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc,
                                     void* inProcUserData)
{
    if (inProc == nullptr)
    {
        return kAudio_ParamError;
    }
    // Both the callback and its user data are sent, the same pair that was given when the
    // notification was added.
    AudioUnitRenderNotifyParams params{inProc, inProcUserData};
    return Send(inUnit, kAudioUnitRemoveRenderNotifySelect, params);
}

OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue)
{
    if (outValue == nullptr)
    {
        return kAudio_ParamError;
    }
    AudioUnitGetParameterParams params{inID, inScope, inElement, outValue};
    return Send(inUnit, kAudioUnitGetParameterSelect, params);
}

OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames)
{
    // NaN and the infinities stop here, before the unit can store them. A finite value outside the
    // parameter's range does pass, since its range is known only to the unit.
    if (!std::isfinite(inValue))
    {
        return kAudioUnitErr_InvalidParameterValue;
    }
    AudioUnitSetParameterParams params{inID, inScope, inElement, inValue, inBufferOffsetInFrames};
    return Send(inUnit, kAudioUnitSetParameterSelect, params);
}

OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inEvents,
                                     UInt32 inNumParamEvents)
{
    // A null list with a count of 0 is accepted and still sent to the unit; the loop below then
    // reads nothing.
    if (inEvents == nullptr && inNumParamEvents > 0)
    {
        return kAudio_ParamError;
    }
    // The whole list is checked before anything is sent, so one bad value rejects the batch: if
    // the third of three events holds NaN, the first two are not scheduled either.
    for (UInt32 i = 0; i < inNumParamEvents; ++i)
    {
        const AudioUnitParameterEvent& event = inEvents[i];
        // The event type decides which values are read: a ramp has two to check, and other types
        // are read as immediate with one.
        const bool finite = event.eventType == kParameterEvent_Ramped
                                ? std::isfinite(event.eventValues.ramp.startValue) &&
                                      std::isfinite(event.eventValues.ramp.endValue)
                                : std::isfinite(event.eventValues.immediate.value);
        if (!finite)
        {
            return kAudioUnitErr_InvalidParameterValue;
        }
    }
    AudioUnitScheduleParametersParams params{inEvents, inNumParamEvents};
    return Send(inUnit, kAudioUnitScheduleParametersSelect, params);
}

OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData)
{
    // Only the pointers are checked. The bus number, the frame count and the layout of the buffer
    // list are left to the unit. The checks take no lock and allocate nothing, which matters on
    // the render thread.
    if (ioActionFlags == nullptr || inTimeStamp == nullptr || ioData == nullptr)
    {
        return kAudio_ParamError;
    }
    AudioUnitRenderParams params{ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames,
                                 ioData};
    return Send(inUnit, kAudioUnitRenderSelect, params);
}

CF_EXTERN_C_END
