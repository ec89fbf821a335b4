// AUBase: saved state (the class-info dictionary) and presets.
//
// The "data" blob holds, for every element with parameters, a record of big-endian 32-bit
// words: scope, element, count, then count pairs of (parameter id, value as IEEE float bits).
#include "AUBase.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

CFStringRef Key(const char* text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

// Stores value under key (both released here).
void SetNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value)
{
    CFStringRef k = Key(key);
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, k, n);
    CFRelease(n);
    CFRelease(k);
}

// The value under key, or null (not retained).
CFTypeRef GetValue(CFDictionaryRef dict, const char* key)
{
    CFStringRef k = Key(key);
    CFTypeRef value = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    return value;
}

// Reads an integer number that must equal `expected` read as a signed or an unsigned 32-bit
// code (property lists written elsewhere may hold four-character codes either way).
bool NumberEquals(CFTypeRef value, UInt32 expected)
{
    if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID())
    {
        return false;
    }
    auto number = static_cast<CFNumberRef>(value);
    if (CFNumberIsFloatType(number))
    {
        return false;
    }
    SInt64 v = 0;
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &v))
    {
        return false;
    }
    return v == static_cast<SInt64>(expected) ||
           v == static_cast<SInt64>(static_cast<SInt32>(expected));
}

UInt32 ReadBigEndian32(const UInt8* p)
{
    return (static_cast<UInt32>(p[0]) << 24) | (static_cast<UInt32>(p[1]) << 16) |
           (static_cast<UInt32>(p[2]) << 8) | static_cast<UInt32>(p[3]);
}

struct SavedValue
{
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID id;
    AudioUnitParameterValue value;
};

// Parses the whole "data" blob; false (nothing returned) when it is malformed: truncated, a
// scope that does not exist, a non-finite value, or bytes left over.
bool ParseStateData(const UInt8* bytes, size_t length, std::vector<SavedValue>& out)
{
    size_t pos = 0;
    while (pos < length)
    {
        if (length - pos < 12)
        {
            return false;
        }
        const UInt32 scope = ReadBigEndian32(bytes + pos);
        const UInt32 element = ReadBigEndian32(bytes + pos + 4);
        const UInt32 count = ReadBigEndian32(bytes + pos + 8);
        pos += 12;
        if (scope > kAudioUnitScope_Part || count > (length - pos) / 8)
        {
            return false;
        }
        for (UInt32 i = 0; i < count; ++i)
        {
            const UInt32 id = ReadBigEndian32(bytes + pos);
            const UInt32 bits = ReadBigEndian32(bytes + pos + 4);
            pos += 8;
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            if (!std::isfinite(value))
            {
                return false;
            }
            out.push_back(SavedValue{scope, element, id, value});
        }
    }
    return true;
}

// Makes preset the current one, keeping a reference to its name and dropping the old one's.
void ReplacePreset(AUPreset& current, const AUPreset& preset)
{
    CFRetain(preset.presetName);
    if (current.presetName != nullptr)
    {
        CFRelease(current.presetName);
    }
    current = preset;
}

} // namespace

OSStatus AUBase::SaveState(CFPropertyListRef* outData)
{
    if (outData == nullptr)
    {
        return kAudio_ParamError;
    }
    const AudioComponentDescription desc = GetComponentDescription();

    std::vector<unsigned char> data;
    for (AudioUnitScope scope :
         {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output,
          kAudioUnitScope_Group, kAudioUnitScope_Part})
    {
        GetScope(scope).SaveState(data);
    }

    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    SetNumber(dict, kAUPresetVersionKey, kCurrentSavedStateVersion);
    SetNumber(dict, kAUPresetTypeKey, static_cast<SInt32>(desc.componentType));
    SetNumber(dict, kAUPresetSubtypeKey, static_cast<SInt32>(desc.componentSubType));
    SetNumber(dict, kAUPresetManufacturerKey, static_cast<SInt32>(desc.componentManufacturer));

    CFDataRef blob =
        CFDataCreate(kCFAllocatorDefault, data.data(), static_cast<CFIndex>(data.size()));
    CFStringRef dataKey = Key(kAUPresetDataKey);
    CFDictionarySetValue(dict, dataKey, blob);
    CFRelease(dataKey);
    CFRelease(blob);

    const AUPreset preset = CopyCurrentPreset();
    CFStringRef nameKey = Key(kAUPresetNameKey);
    if (preset.presetName != nullptr)
    {
        CFDictionarySetValue(dict, nameKey, preset.presetName);
        CFRelease(preset.presetName);
    }
    else
    {
        CFStringRef untitled = Key("Untitled");
        CFDictionarySetValue(dict, nameKey, untitled);
        CFRelease(untitled);
    }
    CFRelease(nameKey);

    *outData = dict;
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData)
{
    if (inData == nullptr || CFGetTypeID(inData) != CFDictionaryGetTypeID())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    auto dict = static_cast<CFDictionaryRef>(inData);
    const AudioComponentDescription desc = GetComponentDescription();

    // Check everything before anything changes.
    if (!NumberEquals(GetValue(dict, kAUPresetVersionKey), kCurrentSavedStateVersion) ||
        !NumberEquals(GetValue(dict, kAUPresetTypeKey), desc.componentType) ||
        !NumberEquals(GetValue(dict, kAUPresetSubtypeKey), desc.componentSubType) ||
        !NumberEquals(GetValue(dict, kAUPresetManufacturerKey), desc.componentManufacturer))
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    CFTypeRef blob = GetValue(dict, kAUPresetDataKey);
    if (blob == nullptr || CFGetTypeID(blob) != CFDataGetTypeID())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    // The name becomes the present preset's, which every later saved state carries: it must be
    // a string that a property list can hold (no NUL character).
    CFTypeRef name = GetValue(dict, kAUPresetNameKey);
    if (name != nullptr && (CFGetTypeID(name) != CFStringGetTypeID() ||
                            !CFPropertyListIsValid(name, kCFPropertyListXMLFormat_v1_0)))
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    std::vector<SavedValue> values;
    auto data = static_cast<CFDataRef>(blob);
    const CFIndex length = CFDataGetLength(data);
    if (length > 0 && !ParseStateData(CFDataGetBytePtr(data), static_cast<size_t>(length), values))
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }

    // Apply: only values of elements and ids the unit has, so a dictionary from elsewhere cannot
    // grow the parameter storage.
    for (const SavedValue& v : values)
    {
        if (AUElement* element = GetScope(v.scope).GetElement(v.element))
        {
            element->SetParameterIfExists(v.id, v.value);
        }
    }
    if (name != nullptr)
    {
        AUPreset preset{-1, static_cast<CFStringRef>(name)};
        NewCustomPresetSet(preset);
    }
    return noErr;
}

OSStatus AUBase::GetPresets(CFArrayRef* /*outData*/) const
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::NewFactoryPresetSet(const AUPreset& /*inNewFactoryPreset*/)
{
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::NewCustomPresetSet(const AUPreset& inNewCustomPreset)
{
    if (inNewCustomPreset.presetName == nullptr ||
        CFGetTypeID(inNewCustomPreset.presetName) != CFStringGetTypeID())
    {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    std::lock_guard<std::mutex> lock(presetMutex_);
    ReplacePreset(currentPreset_, inNewCustomPreset);
    return noErr;
}

bool AUBase::SetAFactoryPresetAsCurrent(const AUPreset& inPreset)
{
    if (inPreset.presetNumber < 0 || inPreset.presetName == nullptr)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(presetMutex_);
    ReplacePreset(currentPreset_, inPreset);
    return true;
}

AUPreset AUBase::CopyCurrentPreset() const
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    AUPreset preset = currentPreset_;
    if (preset.presetName != nullptr)
    {
        CFRetain(preset.presetName);
    }
    return preset;
}
