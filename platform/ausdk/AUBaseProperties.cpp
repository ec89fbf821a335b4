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

// ---- The built-in properties' sizes and write access

// Where a property lives, checked first: a wrong scope is kAudioUnitErr_InvalidScope, a missing
// scope or element throws the status its lookup throws.
enum class Place
{
    Unchecked,    // the item count checks scope and element itself
    Global,       // the global scope
    InputElement, // an existing input element
    IOElement,    // an existing input or output element
    AnyScope,     // any existing scope
    AnyElement,   // any existing element of any scope
};

// Whether the property can be set.
enum class Writable
{
    No,
    Yes,
    StreamFormat,  // as StreamFormatWritable(scope, element) says
    BusCount,      // as BusCountWritable(scope) says
    Uninitialised, // only while the unit is not initialised
};

// How many items of the row's size the property holds now, or the status that tells why it has
// no value at the moment.
using ItemCount = OSStatus (*)(AUBase& unit, AudioUnitScope scope, AudioUnitElement element,
                               UInt32& count);

struct PropertyInfoRow
{
    AudioUnitPropertyID id;
    Place place;
    UInt32 itemSize;
    Writable writable;
    ItemCount count; // null: one item, always there
};

OSStatus ParameterCount(AUBase& unit, AudioUnitScope scope, AudioUnitElement element, UInt32& count)
{
    count = 0;
    return unit.GetParameterList(scope, element, nullptr, count);
}

OSStatus ValueStringsAvailable(AUBase& unit, AudioUnitScope scope, AudioUnitElement element,
                               UInt32& count)
{
    count = 1;
    return unit.GetParameterValueStrings(scope, element, nullptr);
}

OSStatus TailAvailable(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    count = 1;
    return unit.SupportsTail() ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidProperty);
}

OSStatus ChannelConfigurationCount(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    count = unit.SupportedNumChannels(nullptr);
    return count != 0 ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidProperty);
}

OSStatus PresetsAvailable(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    count = 1;
    return unit.GetPresets(nullptr);
}

OSStatus ViewComponentCount(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    count = unit.GetNumCustomUIComponents();
    return count != 0 ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidProperty);
}

OSStatus IconAvailable(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    CFURLRef url = unit.CopyIconLocation();
    if (url == nullptr)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    CFRelease(url);
    count = 1;
    return noErr;
}

// Each built-in property: where it lives, the size of one item, whether it can be set, and how
// many items it holds now.
constexpr PropertyInfoRow kPropertyInfo[] = {
    {kAudioUnitProperty_ClassInfo, Place::Global, sizeof(CFPropertyListRef), Writable::Yes,
     nullptr},
    {kAudioUnitProperty_MakeConnection, Place::InputElement, sizeof(AudioUnitConnection),
     Writable::Yes, nullptr},
    {kAudioUnitProperty_SetRenderCallback, Place::InputElement, sizeof(AURenderCallbackStruct),
     Writable::Yes, nullptr},
    {kAudioUnitProperty_SampleRate, Place::IOElement, sizeof(Float64), Writable::StreamFormat,
     nullptr},
    {kAudioUnitProperty_StreamFormat, Place::IOElement, sizeof(AudioStreamBasicDescription),
     Writable::StreamFormat, nullptr},
    {kAudioUnitProperty_ParameterList, Place::Unchecked, sizeof(AudioUnitParameterID), Writable::No,
     ParameterCount},
    {kAudioUnitProperty_ParameterInfo, Place::AnyScope, sizeof(AudioUnitParameterInfo),
     Writable::No, nullptr},
    {kAudioUnitProperty_ParameterValueStrings, Place::Unchecked, sizeof(CFArrayRef), Writable::No,
     ValueStringsAvailable},
    {kAudioUnitProperty_ElementCount, Place::AnyScope, sizeof(UInt32), Writable::BusCount, nullptr},
    {kAudioUnitProperty_Latency, Place::Global, sizeof(Float64), Writable::No, nullptr},
    {kAudioUnitProperty_TailTime, Place::Global, sizeof(Float64), Writable::No, TailAvailable},
    {kAudioUnitProperty_SupportedNumChannels, Place::Global, sizeof(AUChannelInfo), Writable::No,
     ChannelConfigurationCount},
    {kAudioUnitProperty_MaximumFramesPerSlice, Place::Global, sizeof(UInt32), Writable::Yes,
     nullptr},
    {kAudioUnitProperty_LastRenderError, Place::Global, sizeof(OSStatus), Writable::No, nullptr},
    {kAudioUnitProperty_FactoryPresets, Place::Global, sizeof(CFArrayRef), Writable::No,
     PresetsAvailable},
    {kAudioUnitProperty_CurrentPreset, Place::Global, sizeof(AUPreset), Writable::Yes, nullptr},
    {kAudioUnitProperty_PresentPreset, Place::Global, sizeof(AUPreset), Writable::Yes, nullptr},
    {kAudioUnitProperty_ElementName, Place::AnyElement, sizeof(CFStringRef), Writable::Yes,
     nullptr},
    {kAudioUnitProperty_GetUIComponentList, Place::Global, sizeof(AudioComponentDescription),
     Writable::No, ViewComponentCount},
    {kAudioUnitProperty_IconLocation, Place::Global, sizeof(CFURLRef), Writable::No, IconAvailable},
    {kAudioUnitProperty_ShouldAllocateBuffer, Place::IOElement, sizeof(UInt32),
     Writable::Uninitialised, nullptr},
};

const PropertyInfoRow* FindPropertyInfo(AudioUnitPropertyID id)
{
    for (const PropertyInfoRow& row : kPropertyInfo)
    {
        if (row.id == id)
        {
            return &row;
        }
    }
    return nullptr;
}

OSStatus CheckPlace(AUBase& unit, Place place, AudioUnitScope scope, AudioUnitElement element)
{
    switch (place)
    {
    case Place::Unchecked:
        return noErr;
    case Place::Global:
        return scope == kAudioUnitScope_Global ? OSStatus(noErr)
                                               : OSStatus(kAudioUnitErr_InvalidScope);
    case Place::InputElement:
        if (scope != kAudioUnitScope_Input)
        {
            return kAudioUnitErr_InvalidScope;
        }
        unit.GetInput(element);
        return noErr;
    case Place::IOElement:
        if (!IsIOScope(scope))
        {
            return kAudioUnitErr_InvalidScope;
        }
        unit.GetIOElement(scope, element);
        return noErr;
    case Place::AnyScope:
        unit.GetScope(scope);
        return noErr;
    case Place::AnyElement:
        unit.SafeGetElement(scope, element);
        return noErr;
    }
    return noErr;
}

bool IsWritable(AUBase& unit, Writable writable, AudioUnitScope scope, AudioUnitElement element)
{
    switch (writable)
    {
    case Writable::No:
        return false;
    case Writable::Yes:
        return true;
    case Writable::StreamFormat:
        return unit.StreamFormatWritable(scope, element);
    case Writable::BusCount:
        return unit.BusCountWritable(scope);
    case Writable::Uninitialised:
        return !unit.IsInitialized();
    }
    return false;
}

} // namespace

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, UInt32& outDataSize,
                                 Boolean& outWritable)
{
    outWritable = false;
    const PropertyInfoRow* row = FindPropertyInfo(inID);
    if (row == nullptr)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    const OSStatus placed = CheckPlace(*this, row->place, inScope, inElement);
    if (placed != noErr)
    {
        return placed;
    }
    UInt32 count = 1;
    if (row->count != nullptr)
    {
        const OSStatus available = row->count(*this, inScope, inElement, count);
        if (available != noErr)
        {
            return available;
        }
    }
    outDataSize = count * row->itemSize;
    outWritable = IsWritable(*this, row->writable, inScope, inElement);
    return noErr;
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
        const UInt32 frames = maxFramesPerSlice_;
        std::memcpy(outData, &frames, sizeof(frames));
        return noErr;
    }

    case kAudioUnitProperty_LastRenderError:
    {
        // Reading the last error clears it.
        const OSStatus error = lastRenderError_.exchange(noErr, std::memory_order_relaxed);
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
            AudioUnitParameter changed{componentInstance_, kAUParameterListener_AnyParameter,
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
        if (frames == maxFramesPerSlice_)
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
