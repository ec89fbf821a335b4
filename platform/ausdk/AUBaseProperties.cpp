// AUBase: the built-in properties.
#include "AUBase.h"

#include <AudioToolbox/AudioUnitUtilities.h>

#include <cstring>

namespace
{

bool IsIOScope(AudioUnitScope scope)
{
    return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;
}

} // namespace

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, UInt32& outDataSize,
                                 Boolean& outWritable)
{
    outWritable = false;
    switch (inID)
    {
    case kAudioUnitProperty_ClassInfo:
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;

    case kAudioUnitProperty_MakeConnection:
        if (inScope != kAudioUnitScope_Input)
        {
            return kAudioUnitErr_InvalidScope;
        }
        GetInput(inElement);
        outDataSize = sizeof(AudioUnitConnection);
        outWritable = true;
        return noErr;

    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input)
        {
            return kAudioUnitErr_InvalidScope;
        }
        GetInput(inElement);
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;

    case kAudioUnitProperty_SampleRate:
        if (!IsIOScope(inScope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(Float64);
        outWritable = StreamFormatWritable(inScope, inElement);
        return noErr;

    case kAudioUnitProperty_StreamFormat:
        if (!IsIOScope(inScope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = StreamFormatWritable(inScope, inElement);
        return noErr;

    case kAudioUnitProperty_ParameterList:
    {
        UInt32 count = 0;
        const OSStatus result = GetParameterList(inScope, inElement, nullptr, count);
        if (result != noErr)
        {
            return result;
        }
        outDataSize = count * sizeof(AudioUnitParameterID);
        return noErr;
    }

    case kAudioUnitProperty_ParameterInfo:
        GetScope(inScope);
        outDataSize = sizeof(AudioUnitParameterInfo);
        return noErr;

    case kAudioUnitProperty_ParameterValueStrings:
    {
        const OSStatus result = GetParameterValueStrings(inScope, inElement, nullptr);
        if (result != noErr)
        {
            return result;
        }
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }

    case kAudioUnitProperty_ElementCount:
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = BusCountWritable(inScope);
        return noErr;

    case kAudioUnitProperty_Latency:
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        outDataSize = sizeof(Float64);
        return noErr;

    case kAudioUnitProperty_TailTime:
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        if (!SupportsTail())
        {
            return kAudioUnitErr_InvalidProperty;
        }
        outDataSize = sizeof(Float64);
        return noErr;

    case kAudioUnitProperty_SupportedNumChannels:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        const UInt32 count = SupportedNumChannels(nullptr);
        if (count == 0)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        outDataSize = count * sizeof(AUChannelInfo);
        return noErr;
    }

    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;

    case kAudioUnitProperty_LastRenderError:
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        outDataSize = sizeof(OSStatus);
        return noErr;

    case kAudioUnitProperty_FactoryPresets:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        const OSStatus result = GetPresets(nullptr);
        if (result != noErr)
        {
            return result;
        }
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }

    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        return noErr;

    case kAudioUnitProperty_ElementName:
        SafeGetElement(inScope, inElement);
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        return noErr;

    case kAudioUnitProperty_GetUIComponentList:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        const UInt32 count = GetNumCustomUIComponents();
        if (count == 0)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        outDataSize = count * sizeof(AudioComponentDescription);
        return noErr;
    }

    case kAudioUnitProperty_IconLocation:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        CFURLRef url = CopyIconLocation();
        if (url == nullptr)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        CFRelease(url);
        outDataSize = sizeof(CFURLRef);
        return noErr;
    }

    case kAudioUnitProperty_ShouldAllocateBuffer:
        if (!IsIOScope(inScope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(UInt32);
        outWritable = !IsInitialized();
        return noErr;

    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, void* outData)
{
    // GetPropertyInfo has checked scope and element for the properties below.
    switch (inID)
    {
    case kAudioUnitProperty_ClassInfo:
        return SaveState(static_cast<CFPropertyListRef*>(outData));

    case kAudioUnitProperty_MakeConnection:
    {
        const AudioUnitConnection connection = GetInput(inElement)->GetConnection();
        std::memcpy(outData, &connection, sizeof(connection));
        return noErr;
    }

    case kAudioUnitProperty_SampleRate:
    {
        const Float64 rate = GetStreamFormat(inScope, inElement).mSampleRate;
        std::memcpy(outData, &rate, sizeof(rate));
        return noErr;
    }

    case kAudioUnitProperty_StreamFormat:
    {
        const AudioStreamBasicDescription& format = GetStreamFormat(inScope, inElement);
        std::memcpy(outData, &format, sizeof(format));
        return noErr;
    }

    case kAudioUnitProperty_ParameterList:
    {
        UInt32 count = CurrentPropertyCapacity() / sizeof(AudioUnitParameterID);
        return GetParameterList(inScope, inElement, static_cast<AudioUnitParameterID*>(outData),
                                count);
    }

    case kAudioUnitProperty_ParameterInfo:
    {
        AudioUnitParameterInfo info;
        std::memset(&info, 0, sizeof(info));
        const OSStatus result = GetParameterInfo(inScope, inElement, info);
        if (result == noErr)
        {
            std::memcpy(outData, &info, sizeof(info));
        }
        return result;
    }

    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(inScope, inElement, static_cast<CFArrayRef*>(outData));

    case kAudioUnitProperty_ElementCount:
    {
        const UInt32 count = GetScope(inScope).GetNumberOfElements();
        std::memcpy(outData, &count, sizeof(count));
        return noErr;
    }

    case kAudioUnitProperty_Latency:
    {
        const Float64 latency = GetLatency();
        std::memcpy(outData, &latency, sizeof(latency));
        return noErr;
    }

    case kAudioUnitProperty_TailTime:
    {
        const Float64 tail = GetTailTime();
        std::memcpy(outData, &tail, sizeof(tail));
        return noErr;
    }

    case kAudioUnitProperty_SupportedNumChannels:
    {
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        if (table != nullptr && count > 0)
        {
            std::memcpy(outData, table, count * sizeof(AUChannelInfo));
        }
        return noErr;
    }

    case kAudioUnitProperty_MaximumFramesPerSlice:
    {
        const UInt32 frames = mMaxFramesPerSlice;
        std::memcpy(outData, &frames, sizeof(frames));
        return noErr;
    }

    case kAudioUnitProperty_LastRenderError:
    {
        // Reading the last error clears it.
        const OSStatus error = mLastRenderError.exchange(noErr, std::memory_order_relaxed);
        std::memcpy(outData, &error, sizeof(error));
        return noErr;
    }

    case kAudioUnitProperty_FactoryPresets:
        return GetPresets(static_cast<CFArrayRef*>(outData));

    case kAudioUnitProperty_PresentPreset:
    {
        const AUPreset preset = CopyCurrentPreset(); // retained for the caller
        std::memcpy(outData, &preset, sizeof(preset));
        return noErr;
    }

    case kAudioUnitProperty_CurrentPreset:
    {
        AUPreset preset = CopyCurrentPreset();
        if (preset.presetName != nullptr)
        {
            // The older property hands the name out without a reference; the unit keeps one.
            CFRelease(preset.presetName);
        }
        std::memcpy(outData, &preset, sizeof(preset));
        return noErr;
    }

    case kAudioUnitProperty_ElementName:
    {
        CFStringRef name = SafeGetElement(inScope, inElement)->CopyName();
        if (name == nullptr)
        {
            return kAudioUnitErr_PropertyNotInUse;
        }
        std::memcpy(outData, &name, sizeof(name));
        return noErr;
    }

    case kAudioUnitProperty_GetUIComponentList:
        GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
        return noErr;

    case kAudioUnitProperty_IconLocation:
    {
        CFURLRef url = CopyIconLocation();
        if (url == nullptr)
        {
            return kAudioUnitErr_InvalidProperty;
        }
        std::memcpy(outData, &url, sizeof(url));
        return noErr;
    }

    case kAudioUnitProperty_ShouldAllocateBuffer:
    {
        const UInt32 value = GetIOElement(inScope, inElement)->WillAllocateBuffer() ? 1 : 0;
        std::memcpy(outData, &value, sizeof(value));
        return noErr;
    }

    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         const CAStreamBasicDescription& inNewFormat)
{
    AUIOElement* element = GetIOElement(inScope, inElement);
    if (!inNewFormat.IsSupportedAUFormat() || !ValidFormat(inScope, inElement, inNewFormat))
    {
        return kAudioUnitErr_FormatNotSupported;
    }
    const CAStreamBasicDescription previous = element->GetStreamFormat();
    if (previous == inNewFormat)
    {
        return noErr;
    }
    if (!StreamFormatWritable(inScope, inElement))
    {
        return kAudioUnitErr_PropertyNotWritable;
    }
    const OSStatus result = ChangeStreamFormat(inScope, inElement, previous, inNewFormat);
    if (result == noErr)
    {
        PropertyChanged(kAudioUnitProperty_StreamFormat, inScope, inElement);
    }
    return result;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    (void)inDataSize; // checked against the property's size by the dispatcher
    switch (inID)
    {
    case kAudioUnitProperty_ClassInfo:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        CFPropertyListRef state;
        std::memcpy(&state, inData, sizeof(state));
        const OSStatus result = RestoreState(state);
        if (result == noErr)
        {
            // Every parameter may have changed: tell the parameter listeners of this unit.
            AudioUnitParameter changed{mComponentInstance, kAUParameterListener_AnyParameter,
                                       kAudioUnitScope_Global, 0};
            AUParameterListenerNotify(nullptr, nullptr, &changed);
        }
        return result;
    }

    case kAudioUnitProperty_MakeConnection:
    {
        if (inScope != kAudioUnitScope_Input)
        {
            return kAudioUnitErr_InvalidScope;
        }
        AudioUnitConnection connection;
        std::memcpy(&connection, inData, sizeof(connection));
        GetInput(inElement)->SetConnection(connection);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }

    case kAudioUnitProperty_SetRenderCallback:
    {
        if (inScope != kAudioUnitScope_Input)
        {
            return kAudioUnitErr_InvalidScope;
        }
        AURenderCallbackStruct callback;
        std::memcpy(&callback, inData, sizeof(callback));
        GetInput(inElement)->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }

    case kAudioUnitProperty_SampleRate:
    {
        if (!IsIOScope(inScope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        Float64 rate;
        std::memcpy(&rate, inData, sizeof(rate));
        CAStreamBasicDescription format = GetStreamFormat(inScope, inElement);
        format.mSampleRate = rate;
        return SetStreamFormatProperty(inScope, inElement, format);
    }

    case kAudioUnitProperty_StreamFormat:
    {
        if (!IsIOScope(inScope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        AudioStreamBasicDescription format;
        std::memcpy(&format, inData, sizeof(format));
        return SetStreamFormatProperty(inScope, inElement, CAStreamBasicDescription(format));
    }

    case kAudioUnitProperty_ElementCount:
    {
        GetScope(inScope);
        if (!BusCountWritable(inScope))
        {
            return kAudioUnitErr_PropertyNotWritable;
        }
        UInt32 count;
        std::memcpy(&count, inData, sizeof(count));
        const OSStatus result = SetBusCount(inScope, count);
        if (result == noErr)
        {
            PropertyChanged(inID, inScope, inElement);
        }
        return result;
    }

    case kAudioUnitProperty_MaximumFramesPerSlice:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        UInt32 frames;
        std::memcpy(&frames, inData, sizeof(frames));
        if (frames == mMaxFramesPerSlice)
        {
            return noErr;
        }
        if (frames == 0 || frames > kMaxFramesPerSliceLimit)
        {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        if (IsInitialized())
        {
            return kAudioUnitErr_Initialized;
        }
        SetMaxFramesPerSlice(frames);
        return noErr;
    }

    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
    {
        if (inScope != kAudioUnitScope_Global)
        {
            return kAudioUnitErr_InvalidScope;
        }
        AUPreset preset;
        std::memcpy(&preset, inData, sizeof(preset));
        const OSStatus result =
            preset.presetNumber >= 0 ? NewFactoryPresetSet(preset) : NewCustomPresetSet(preset);
        if (result == noErr)
        {
            PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
            PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
        }
        return result;
    }

    case kAudioUnitProperty_ElementName:
    {
        AUElement* element = SafeGetElement(inScope, inElement);
        CFStringRef name;
        std::memcpy(&name, inData, sizeof(name));
        if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID())
        {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        element->SetName(name);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }

    case kAudioUnitProperty_ShouldAllocateBuffer:
    {
        if (!IsIOScope(inScope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        AUIOElement* element = GetIOElement(inScope, inElement);
        if (IsInitialized())
        {
            return kAudioUnitErr_Initialized;
        }
        UInt32 value;
        std::memcpy(&value, inData, sizeof(value));
        element->SetWillAllocateBuffer(value != 0);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }

    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
    case kAudioUnitProperty_SupportedNumChannels:
    case kAudioUnitProperty_LastRenderError:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_GetUIComponentList:
    case kAudioUnitProperty_IconLocation:
        return kAudioUnitErr_PropertyNotWritable;

    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::RemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement)
{
    if (inID == kAudioUnitProperty_ElementName)
    {
        SafeGetElement(inScope, inElement)->SetName(nullptr);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }
    return kAudioUnitErr_InvalidPropertyValue;
}
