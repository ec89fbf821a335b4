// AUBase: the built-in properties.
#include "AUBase.h"

#include <AudioToolbox/AudioUnitUtilities.h>

#include <cstddef>
#include <cstring>

namespace
{

// Describes, reads and writes the built-in properties through tables keyed by property id. One
// table gives each property's place, item size, write access and item count, and GetPropertyInfo
// works through a row in that order; two more tables map ids to reader and writer methods. The
// readers lean on an earlier GetPropertyInfo for the same scope and element, while the writers
// look up or check their scope again. Values cross as raw bytes, so the type a handler copies has
// to agree with the size in the property's row. Where a writer calls PropertyChanged, it does so
// after the change.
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
    // Bytes in one item, not in the whole value: GetPropertyInfo multiplies it by the count.
    UInt32 itemSize;
    Writable writable;
    ItemCount count; // null: one item, always there
};

// Passing no list asks for the count alone. The count argument goes both ways:
// GetParameterListProperty hands in the room it has, while here it starts at zero.
OSStatus ParameterCount(AUBase& unit, AudioUnitScope scope, AudioUnitElement element, UInt32& count)
{
    count = 0;
    return unit.GetParameterList(scope, element, nullptr, count);
}

// Asks without an array to fill, so the status alone says whether this parameter has value
// strings. That status also covers a bad scope or element, since the row is Unchecked.
OSStatus ValueStringsAvailable(AUBase& unit, AudioUnitScope scope, AudioUnitElement element,
                               UInt32& count)
{
    count = 1;
    return unit.GetParameterValueStrings(scope, element, nullptr);
}

// A unit without a tail reports the property as invalid, which a host can tell apart from a tail
// time of zero.
OSStatus TailAvailable(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    count = 1;
    return unit.SupportsTail() ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidProperty);
}

// A null table pointer asks for the number of entries only. With three entries of 4 bytes each,
// GetPropertyInfo reports 12 bytes; with none, the property counts as absent, not as an empty
// list.
OSStatus ChannelConfigurationCount(AUBase& unit, AudioUnitScope, AudioUnitElement, UInt32& count)
{
    count = unit.SupportedNumChannels(nullptr);
    return count != 0 ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidProperty);
}

// The unit's own status for a null array decides whether the property exists, so a unit without
// presets refuses it through GetPresets.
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

// The only way to learn whether there is an icon is to copy its URL, so this takes a reference and
// drops it at once. The null test has to come first because CFRelease does not accept null.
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

// The row of a property in a table keyed by property id, or null.
template <class Row, std::size_t N> const Row* FindRow(const Row (&rows)[N], AudioUnitPropertyID id)
{
    for (const Row& row : rows)
    {
        // The first match wins, so a second row with the same id would never be reached.
        if (row.id == id)
        {
            return &row;
        }
    }
    return nullptr;
}

const PropertyInfoRow* FindPropertyInfo(AudioUnitPropertyID id)
{
    return FindRow(kPropertyInfo, id);
}

// A built-in property's reader or writer, in the tables of AUBase::FindPropertyGetter and
// AUBase::FindPropertySetter.
template <class Handler> struct PropertyHandlerRow
{
    AudioUnitPropertyID id;
    Handler handler;
};

// The lookups are called for their exceptions and their results are dropped. For a dispatched
// call, ComponentEntryDispatch turns such an exception into a status.
OSStatus CheckPlace(AUBase& unit, Place place, AudioUnitScope scope, AudioUnitElement element)
{
    switch (place)
    {
    case Place::Unchecked:
        return noErr;
    case Place::Global:
        // Only the scope counts here: global scope with element 5 passes, and the element is
        // ignored.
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
        // The element is left unchecked on purpose: ParameterInfo carries the parameter id in that
        // argument, and testing it as an element would refuse valid requests.
        unit.GetScope(scope);
        return noErr;
    case Place::AnyElement:
        unit.SafeGetElement(scope, element);
        return noErr;
    }
    // The cases above all return; this line only serves a value outside the enumerators.
    return noErr;
}

// The answer holds for the moment of asking. ShouldAllocateBuffer, for example, turns from
// writable to read only once the unit is initialised.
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

// A property's value handed out into the caller's buffer.
template <class T> OSStatus WriteValue(void* outData, const T& value)
{
    // Copies sizeof(T) bytes, so T must be the type named in the property's row. Callers spell T
    // out where the expression could have another type, which converts the value before its bytes
    // are copied.
    std::memcpy(outData, &value, sizeof(value));
    return noErr;
}

// A property's value as the caller passed it.
template <class T> T ReadValue(const void* inData)
{
    // Needs inData to be non-null and to hold at least sizeof(T) bytes, which DispatchSetProperty
    // checks beforehand. A Core Foundation reference comes out as a plain pointer copy, without a
    // retain.
    T value;
    std::memcpy(&value, inData, sizeof(value));
    return value;
}

} // namespace

// On failure outWritable is false and outDataSize keeps whatever the caller had in it. The place
// is checked before the count and the write access, so those helpers get a scope and element
// already tested, except for Unchecked rows.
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
    // A count of zero is still success, with size 0. Five parameters give 5 * 4 = 20 bytes for the
    // parameter list, and a property without a count function is one item, such as 1 * 8 for the
    // sample rate.
    outDataSize = count * row->itemSize;
    outWritable = IsWritable(*this, row->writable, inScope, inElement);
    return noErr;
}

// ---- Reading the built-in properties

AUBase::PropertyGetter AUBase::FindPropertyGetter(AudioUnitPropertyID inID)
{
    // A new readable property needs a row here as well as in kPropertyInfo, and its reader may
    // write no more than the size that row yields.
    static constexpr PropertyHandlerRow<PropertyGetter> kGetters[] = {
        {kAudioUnitProperty_ClassInfo, &AUBase::GetClassInfoProperty},
        {kAudioUnitProperty_MakeConnection, &AUBase::GetConnectionProperty},
        {kAudioUnitProperty_SampleRate, &AUBase::GetSampleRateProperty},
        {kAudioUnitProperty_StreamFormat, &AUBase::GetStreamFormatProperty},
        {kAudioUnitProperty_ParameterList, &AUBase::GetParameterListProperty},
        {kAudioUnitProperty_ParameterInfo, &AUBase::GetParameterInfoProperty},
        {kAudioUnitProperty_ParameterValueStrings, &AUBase::GetValueStringsProperty},
        {kAudioUnitProperty_ElementCount, &AUBase::GetElementCountProperty},
        {kAudioUnitProperty_Latency, &AUBase::GetLatencyProperty},
        {kAudioUnitProperty_TailTime, &AUBase::GetTailTimeProperty},
        {kAudioUnitProperty_SupportedNumChannels, &AUBase::GetChannelConfigurationsProperty},
        {kAudioUnitProperty_MaximumFramesPerSlice, &AUBase::GetMaxFramesPerSliceProperty},
        {kAudioUnitProperty_LastRenderError, &AUBase::GetLastRenderErrorProperty},
        {kAudioUnitProperty_FactoryPresets, &AUBase::GetFactoryPresetsProperty},
        {kAudioUnitProperty_PresentPreset, &AUBase::GetPresentPresetProperty},
        {kAudioUnitProperty_CurrentPreset, &AUBase::GetCurrentPresetProperty},
        {kAudioUnitProperty_ElementName, &AUBase::GetElementNameProperty},
        {kAudioUnitProperty_GetUIComponentList, &AUBase::GetViewComponentsProperty},
        {kAudioUnitProperty_IconLocation, &AUBase::GetIconLocationProperty},
        {kAudioUnitProperty_ShouldAllocateBuffer, &AUBase::GetShouldAllocateBufferProperty},
    };
    const PropertyHandlerRow<PropertyGetter>* row = FindRow(kGetters, inID);
    return row != nullptr ? row->handler : nullptr;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, void* outData)
{
    // GetPropertyInfo has checked scope and element for the properties that have a reader.
    const PropertyGetter get = FindPropertyGetter(inID);
    // SetRenderCallback ends here: it has a size and can be set, but it has no reader.
    if (get == nullptr)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    return (this->*get)(inScope, inElement, outData);
}

OSStatus AUBase::GetClassInfoProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    return SaveState(static_cast<CFPropertyListRef*>(outData));
}

OSStatus AUBase::GetConnectionProperty(AudioUnitScope, AudioUnitElement inElement, void* outData)
{
    return WriteValue<AudioUnitConnection>(outData, GetInput(inElement)->GetConnection());
}

OSStatus AUBase::GetSampleRateProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                       void* outData)
{
    // The rate is not kept separately; it is taken from the element's stream format, so the two
    // properties cannot disagree.
    return WriteValue<Float64>(outData, GetStreamFormat(inScope, inElement).mSampleRate);
}

OSStatus AUBase::GetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         void* outData)
{
    return WriteValue<AudioStreamBasicDescription>(outData, GetStreamFormat(inScope, inElement));
}

OSStatus AUBase::GetParameterListProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                          void* outData)
{
    // Turns the capacity in bytes into a number of ids: 20 bytes make room for 5. This tells
    // GetParameterList how much fits, even if the unit has gained parameters since the size was
    // worked out.
    UInt32 count = CurrentPropertyCapacity() / sizeof(AudioUnitParameterID);
    return GetParameterList(inScope, inElement, static_cast<AudioUnitParameterID*>(outData), count);
}

OSStatus AUBase::GetParameterInfoProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                          void* outData)
{
    AudioUnitParameterInfo info;
    // Cleared first, so that fields the unit does not fill go out as zero and not as leftover
    // stack bytes.
    std::memset(&info, 0, sizeof(info));
    const OSStatus result = GetParameterInfo(inScope, inElement, info);
    if (result == noErr)
    {
        WriteValue(outData, info);
    }
    return result;
}

OSStatus AUBase::GetValueStringsProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         void* outData)
{
    return GetParameterValueStrings(inScope, inElement, static_cast<CFArrayRef*>(outData));
}

OSStatus AUBase::GetElementCountProperty(AudioUnitScope inScope, AudioUnitElement, void* outData)
{
    return WriteValue<UInt32>(outData, GetScope(inScope).GetNumberOfElements());
}

OSStatus AUBase::GetLatencyProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    return WriteValue<Float64>(outData, GetLatency());
}

OSStatus AUBase::GetTailTimeProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    return WriteValue<Float64>(outData, GetTailTime());
}

// The buffer was sized from the count given to ChannelConfigurationCount, so a unit's
// SupportedNumChannels must return the same number with and without a table pointer.
OSStatus AUBase::GetChannelConfigurationsProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    const AUChannelInfo* table = nullptr;
    const UInt32 count = SupportedNumChannels(&table);
    if (table != nullptr && count > 0)
    {
        std::memcpy(outData, table, count * sizeof(AUChannelInfo));
    }
    return noErr;
}

OSStatus AUBase::GetMaxFramesPerSliceProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    return WriteValue<UInt32>(outData, maxFramesPerSlice_);
}

// The exchange reads and clears in one atomic step, so an error stored by another thread meanwhile
// is either returned now or kept for the next read. Relaxed order is enough because no other data
// is published through this value.
OSStatus AUBase::GetLastRenderErrorProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    // Reading the last error clears it.
    return WriteValue<OSStatus>(outData,
                                lastRenderError_.exchange(noErr, std::memory_order_relaxed));
}

OSStatus AUBase::GetFactoryPresetsProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    return GetPresets(static_cast<CFArrayRef*>(outData));
}

OSStatus AUBase::GetPresentPresetProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    return WriteValue<AUPreset>(outData, CopyCurrentPreset()); // retained for the caller
}

OSStatus AUBase::GetCurrentPresetProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    AUPreset preset = CopyCurrentPreset();
    // A preset may come without a name, and CFRelease must not be given null.
    if (preset.presetName != nullptr)
    {
        // The older property hands the name out without a reference; the unit keeps one.
        CFRelease(preset.presetName);
    }
    return WriteValue(outData, preset);
}

OSStatus AUBase::GetElementNameProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                        void* outData)
{
    CFStringRef name = SafeGetElement(inScope, inElement)->CopyName();
    // GetPropertyInfo reports a size for any existing element, named or not, so a missing name
    // only shows up here. Otherwise the copied reference passes to the caller, who has to release
    // it.
    if (name == nullptr)
    {
        return kAudioUnitErr_PropertyNotInUse;
    }
    return WriteValue(outData, name);
}

// The row takes its size from AudioComponentDescription while the unit fills ComponentDescription
// records, so the two types must keep the same layout.
OSStatus AUBase::GetViewComponentsProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
    return noErr;
}

OSStatus AUBase::GetIconLocationProperty(AudioUnitScope, AudioUnitElement, void* outData)
{
    // A fresh copy, apart from the one IconAvailable made and released; this reference goes to the
    // caller to release.
    CFURLRef url = CopyIconLocation();
    if (url == nullptr)
    {
        return kAudioUnitErr_InvalidProperty;
    }
    return WriteValue(outData, url);
}

OSStatus AUBase::GetShouldAllocateBufferProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                                 void* outData)
{
    // Written as a UInt32 because that is the size in the row; copying a bool would fill only part
    // of the value.
    return WriteValue<UInt32>(outData,
                              GetIOElement(inScope, inElement)->WillAllocateBuffer() ? 1 : 0);
}

// ---- Setting the built-in properties

AUBase::PropertySetter AUBase::FindPropertySetter(AudioUnitPropertyID inID)
{
    // An id listed in kPropertyInfo but not here is refused by SetProperty as not writable, so a
    // new writable property needs a row in both tables. The two preset properties share one
    // setter.
    static constexpr PropertyHandlerRow<PropertySetter> kSetters[] = {
        {kAudioUnitProperty_ClassInfo, &AUBase::SetClassInfoProperty},
        {kAudioUnitProperty_MakeConnection, &AUBase::SetConnectionProperty},
        {kAudioUnitProperty_SetRenderCallback, &AUBase::SetRenderCallbackProperty},
        {kAudioUnitProperty_SampleRate, &AUBase::SetSampleRateProperty},
        {kAudioUnitProperty_StreamFormat, &AUBase::SetStreamFormatProperty},
        {kAudioUnitProperty_ElementCount, &AUBase::SetElementCountProperty},
        {kAudioUnitProperty_MaximumFramesPerSlice, &AUBase::SetMaxFramesPerSliceProperty},
        {kAudioUnitProperty_CurrentPreset, &AUBase::SetPresetProperty},
        {kAudioUnitProperty_PresentPreset, &AUBase::SetPresetProperty},
        {kAudioUnitProperty_ElementName, &AUBase::SetElementNameProperty},
        {kAudioUnitProperty_ShouldAllocateBuffer, &AUBase::SetShouldAllocateBufferProperty},
    };
    const PropertyHandlerRow<PropertySetter>* row = FindRow(kSetters, inID);
    return row != nullptr ? row->handler : nullptr;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    (void)inDataSize; // checked against the property's size by the dispatcher
    const PropertySetter set = FindPropertySetter(inID);
    if (set != nullptr)
    {
        return (this->*set)(inScope, inElement, inData);
    }
    // The other built-in properties are read only.
    return FindPropertyInfo(inID) != nullptr ? OSStatus(kAudioUnitErr_PropertyNotWritable)
                                             : OSStatus(kAudioUnitErr_InvalidProperty);
}

OSStatus AUBase::SetClassInfoProperty(AudioUnitScope inScope, AudioUnitElement, const void* inData)
{
    // Repeats the check GetPropertyInfo makes for dispatched calls, so a direct call to
    // SetProperty is refused in the same way.
    if (inScope != kAudioUnitScope_Global)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const CFPropertyListRef state = ReadValue<CFPropertyListRef>(inData);
    const OSStatus result = RestoreState(state);
    if (result == noErr)
    {
        // Every parameter may have changed: tell the parameter listeners of this unit.
        AudioUnitParameter changed{componentInstance_, kAUParameterListener_AnyParameter,
                                   kAudioUnitScope_Global, 0};
        // No sending listener is named, so none is left out of the notification.
        AUParameterListenerNotify(nullptr, nullptr, &changed);
    }
    return result;
}

OSStatus AUBase::SetConnectionProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                       const void* inData)
{
    if (inScope != kAudioUnitScope_Input)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const AudioUnitConnection connection = ReadValue<AudioUnitConnection>(inData);
    // GetInput throws for a missing element, in which case neither the connection nor the
    // notification happens.
    GetInput(inElement)->SetConnection(connection);
    PropertyChanged(kAudioUnitProperty_MakeConnection, inScope, inElement);
    return noErr;
}

OSStatus AUBase::SetRenderCallbackProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                           const void* inData)
{
    if (inScope != kAudioUnitScope_Input)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const AURenderCallbackStruct callback = ReadValue<AURenderCallbackStruct>(inData);
    // The procedure and its user data are handed over together from one copied record, so they
    // always belong to the same request.
    GetInput(inElement)->SetInputCallback(callback.inputProc, callback.inputProcRefCon);
    PropertyChanged(kAudioUnitProperty_SetRenderCallback, inScope, inElement);
    return noErr;
}

OSStatus AUBase::SetSampleRateProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                       const void* inData)
{
    if (!IsIOScope(inScope))
    {
        return kAudioUnitErr_InvalidScope;
    }
    const Float64 rate = ReadValue<Float64>(inData);
    // Starts from the current format so that only the rate differs: 44100 Hz stereo set to 48000
    // stays stereo. The change then takes the same path as a full format, so listeners hear of
    // StreamFormat, not of SampleRate.
    CAStreamBasicDescription format = GetStreamFormat(inScope, inElement);
    format.mSampleRate = rate;
    return ApplyStreamFormat(inScope, inElement, format);
}

OSStatus AUBase::SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         const void* inData)
{
    if (!IsIOScope(inScope))
    {
        return kAudioUnitErr_InvalidScope;
    }
    const AudioStreamBasicDescription format = ReadValue<AudioStreamBasicDescription>(inData);
    return ApplyStreamFormat(inScope, inElement, CAStreamBasicDescription(format));
}

// Shared end of the sample rate and stream format setters. The order of the tests decides the
// status: an unsupported format is refused first, an unchanged one is accepted next, and only a
// real change needs write access.
OSStatus AUBase::ApplyStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                   const CAStreamBasicDescription& inNewFormat)
{
    AUIOElement* element = GetIOElement(inScope, inElement);
    if (!inNewFormat.IsSupportedAUFormat() || !ValidFormat(inScope, inElement, inNewFormat))
    {
        return kAudioUnitErr_FormatNotSupported;
    }
    const CAStreamBasicDescription previous = element->GetStreamFormat();
    // Setting the format already in place succeeds even when the format cannot be written now, and
    // no listener is told.
    if (previous == inNewFormat)
    {
        return noErr;
    }
    if (!StreamFormatWritable(inScope, inElement))
    {
        return kAudioUnitErr_PropertyNotWritable;
    }
    // The previous format is a copy taken before the change, so it still holds the old values
    // while the element is being altered.
    const OSStatus result = ChangeStreamFormat(inScope, inElement, previous, inNewFormat);
    if (result == noErr)
    {
        PropertyChanged(kAudioUnitProperty_StreamFormat, inScope, inElement);
    }
    return result;
}

OSStatus AUBase::SetElementCountProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         const void* inData)
{
    // Called only to throw for a scope that does not exist, before the write access is asked
    // about.
    GetScope(inScope);
    if (!BusCountWritable(inScope))
    {
        return kAudioUnitErr_PropertyNotWritable;
    }
    const UInt32 count = ReadValue<UInt32>(inData);
    // The count is not tested here, zero included; SetBusCount's status decides, and listeners are
    // told only when it succeeds.
    const OSStatus result = SetBusCount(inScope, count);
    if (result == noErr)
    {
        PropertyChanged(kAudioUnitProperty_ElementCount, inScope, inElement);
    }
    return result;
}

OSStatus AUBase::SetMaxFramesPerSliceProperty(AudioUnitScope inScope, AudioUnitElement,
                                              const void* inData)
{
    if (inScope != kAudioUnitScope_Global)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const UInt32 frames = ReadValue<UInt32>(inData);
    // Comes before the other tests so that repeating the current value succeeds on an initialised
    // unit. With 512 set, 512 returns noErr there, while a valid different value returns
    // kAudioUnitErr_Initialized.
    if (frames == maxFramesPerSlice_)
    {
        return noErr;
    }
    // The accepted range is 1 to kMaxFramesPerSliceLimit, both included. It is tested before the
    // initialised state, so an out-of-range value is reported as such in either state.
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

OSStatus AUBase::SetPresetProperty(AudioUnitScope inScope, AudioUnitElement, const void* inData)
{
    if (inScope != kAudioUnitScope_Global)
    {
        return kAudioUnitErr_InvalidScope;
    }
    const AUPreset preset = ReadValue<AUPreset>(inData);
    // The sign picks the kind of preset: 0 and above is a factory preset, and a negative number
    // such as -1 is a custom one.
    const OSStatus result =
        preset.presetNumber >= 0 ? NewFactoryPresetSet(preset) : NewCustomPresetSet(preset);
    if (result == noErr)
    {
        // Both ids are announced whichever one was set, because both read the same current preset
        // and a listener may watch either.
        PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
        PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    }
    return result;
}

OSStatus AUBase::SetElementNameProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const void* inData)
{
    AUElement* element = SafeGetElement(inScope, inElement);
    const CFStringRef name = ReadValue<CFStringRef>(inData);
    // The null test has to come first, since CFGetTypeID cannot be given null. A null name inside
    // the data is refused; a name is removed by passing no data at all, which leads to
    // RemovePropertyValue.
    if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    element->SetName(name);
    PropertyChanged(kAudioUnitProperty_ElementName, inScope, inElement);
    return noErr;
}

OSStatus AUBase::SetShouldAllocateBufferProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                                 const void* inData)
{
    if (!IsIOScope(inScope))
    {
        return kAudioUnitErr_InvalidScope;
    }
    AUIOElement* element = GetIOElement(inScope, inElement);
    // Matches the Uninitialised write access in the property's row. The element is looked up
    // first, so a missing one is reported even on an initialised unit.
    if (IsInitialized())
    {
        return kAudioUnitErr_Initialized;
    }
    const UInt32 value = ReadValue<UInt32>(inData);
    // Any non-zero value means yes: setting 2 acts like 1, and GetShouldAllocateBufferProperty
    // only ever reports 0 or 1.
    element->SetWillAllocateBuffer(value != 0);
    PropertyChanged(kAudioUnitProperty_ShouldAllocateBuffer, inScope, inElement);
    return noErr;
}

// DispatchSetProperty comes here for null data without asking GetPropertyInfo, so SafeGetElement
// is the one check of scope and element on this path.
OSStatus AUBase::RemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement)
{
    if (inID == kAudioUnitProperty_ElementName)
    {
        SafeGetElement(inScope, inElement)->SetName(nullptr);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }
    // The element name is the only value that can be removed. Any other id, even an unknown one,
    // gets this status and not kAudioUnitErr_InvalidProperty.
    return kAudioUnitErr_InvalidPropertyValue;
}
