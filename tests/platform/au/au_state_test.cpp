// Saved state: the class-info dictionary written by one instance and restored into another,
// and dictionaries that must be refused without changing anything.
#include "au_test_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace autest;

namespace
{

// Returns a new reference under the Core Foundation create rule, so each caller releases what it
// gets.
CFStringRef Str(const char* text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

// The property hands out a reference that the caller owns and must release. The cast does not
// check that the object is a dictionary; ClassInfoCarriesTheStandardKeys does that through
// CFGetTypeID.
CFDictionaryRef SaveClassInfo(AudioUnit unit)
{
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    EXPECT_EQ(size, sizeof(CFPropertyListRef));
    return static_cast<CFDictionaryRef>(state);
}

// The property value is the reference itself, so the address of the local variable and the size of
// a pointer are passed. A null state therefore reaches the unit as a valid buffer holding a null
// reference, not as a missing buffer.
OSStatus RestoreClassInfo(AudioUnit unit, CFPropertyListRef state)
{
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                &state, sizeof(state));
}

// Gives -1 when the key is absent, a value that neither version 0 nor an unsigned four-character
// code widened to 64 bits can equal. The looked-up number is borrowed from the dictionary; only
// the key made here is released.
SInt64 NumberAt(CFDictionaryRef dict, const char* key)
{
    CFStringRef k = Str(key);
    auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, k));
    CFRelease(k);
    SInt64 v = -1;
    if (n != nullptr)
    {
        CFNumberGetValue(n, kCFNumberSInt64Type, &v);
    }
    return v;
}

// Starts from -99, which no test here expects, so a failed read cannot pass for a stored value.
float Get(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitParameterValue v = -99;
    EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v), noErr);
    return v;
}

// Gives an empty string when the property cannot be read or has no name. The name that comes with
// the preset belongs to the caller, so it is released once its text has been copied out.
std::string CurrentPresetName(AudioUnit unit)
{
    AUPreset preset{};
    UInt32 size = sizeof(preset);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                             &preset, &size) != noErr ||
        preset.presetName == nullptr)
    {
        return "";
    }
    char text[64] = {};
    CFStringGetCString(preset.presetName, text, sizeof(text), kCFStringEncodingUTF8);
    CFRelease(preset.presetName);
    return text;
}

} // namespace

TEST(AUSavedState, ClassInfoCarriesTheStandardKeys)
{
    OpenUnit unit;
    CFDictionaryRef state = SaveClassInfo(unit);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    EXPECT_EQ(NumberAt(state, kAUPresetVersionKey), 0);
    EXPECT_EQ(NumberAt(state, kAUPresetTypeKey), static_cast<SInt64>(kTestType));
    EXPECT_EQ(NumberAt(state, kAUPresetSubtypeKey), static_cast<SInt64>(kTestSubType));
    EXPECT_EQ(NumberAt(state, kAUPresetManufacturerKey), static_cast<SInt64>(kTestManufacturer));
    CFStringRef dataKey = Str(kAUPresetDataKey);
    CFStringRef nameKey = Str(kAUPresetNameKey);
    // CFDictionaryGetValue lends its result, so data and name below stay usable only while state
    // is held; that is why state is released last.
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, dataKey));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(CFGetTypeID(data), CFDataGetTypeID());
    // One record: global scope, element 0, three parameters.
    EXPECT_EQ(CFDataGetLength(data), 12 + kNumParams * 8);
    CFTypeRef name = CFDictionaryGetValue(state, nameKey);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(CFGetTypeID(name), CFStringGetTypeID());
    CFRelease(dataKey);
    CFRelease(nameKey);
    CFRelease(state);
}

TEST(AUSavedState, RestoresIntoASecondInstance)
{
    OpenUnit first;
    // 0.125 and 2.0 are exact in binary floating point, so the restored values can be compared
    // with plain equality.
    ASSERT_EQ(AudioUnitSetParameter(first, kGain, kAudioUnitScope_Global, 0, 0.125f, 0), noErr);
    ASSERT_EQ(AudioUnitSetParameter(first, kMode, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
    // A negative preset number marks a user preset, which is identified by its name and not by an
    // entry in the factory list.
    AUPreset named{-1, Str("My Sound")};
    ASSERT_EQ(AudioUnitSetProperty(first, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &named, sizeof(named)),
              noErr);
    // The test drops its reference before saving, so the name in the saved state has to come from
    // one the unit holds itself.
    CFRelease(named.presetName);
    CFDictionaryRef state = SaveClassInfo(first);

    OpenUnit second;
    ASSERT_EQ(SetFormats(second, 1, 1), noErr);
    ASSERT_EQ(AudioUnitInitialize(second), noErr); // restoring works on an initialised unit too
    ASSERT_EQ(RestoreClassInfo(second, state), noErr);
    EXPECT_EQ(Get(second, kGain), 0.125f);
    EXPECT_EQ(Get(second, kMode), 2.0f);
    // kSpare was not set in the first instance, so it has to come through the round trip still at
    // 0.
    EXPECT_EQ(Get(second, kSpare), 0.0f);
    EXPECT_EQ(CurrentPresetName(second), "My Sound");
    CFRelease(state);
}

TEST(AUSavedState, ValuesOfParametersTheUnitLacksAreSkipped)
{
    // A "data" blob naming ids and elements the unit does not have sets what it has and adds
    // nothing, initialised or not.
    OpenUnit source;
    CFDictionaryRef saved = SaveClassInfo(source);
    // Capacity 0 sets no limit on the number of entries. The copy holds its own references to the
    // values, so saved can go at once.
    CFMutableDictionaryRef state = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, saved);
    CFRelease(saved);
    // {scope global, element 0, 2 values: gain 0.75, id 500 1.0}, {global, element 3, 1 value}
    const unsigned char blob[] = {0, 0, 0, 0,    0,    0,    0, 0, 0, 0, 0, 2, //
                                  0, 0, 0, 0,    0x3F, 0x40, 0, 0,             // gain 0.75
                                  0, 0, 1, 0xF4, 0x3F, 0x80, 0, 0,             // 500: 1.0
                                  0, 0, 0, 0,    0,    0,    0, 3, 0, 0, 0, 1, //
                                  0, 0, 0, 0,    0x3F, 0x80, 0, 0};            // element 3
    // Fields are big-endian: a 12-byte header of scope, element and count, then 8 bytes of id and
    // float per value. The 48 bytes here are 12 + 2 x 8 for the first record and 12 + 8 for the
    // second.
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, blob, sizeof(blob));
    CFStringRef dataKey = Str(kAUPresetDataKey);
    CFDictionarySetValue(state, dataKey, data);
    CFRelease(dataKey);
    CFRelease(data);

    OpenUnit target;
    ASSERT_EQ(RestoreClassInfo(target, state), noErr);
    // The record for element 3 carries 1.0 for the same id 0. Reading 0.75 shows that the first
    // record was applied and that the second did not land on element 0 instead.
    EXPECT_EQ(Get(target, kGain), 0.75f);
    UInt32 size = 0;
    // The target is not initialised, a state in which setting an unknown id directly would add it.
    // The unchanged list size shows that restoring does not create id 500 that way.
    ASSERT_EQ(AudioUnitGetPropertyInfo(target, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    EXPECT_EQ(size, kNumParams * sizeof(AudioUnitParameterID));
    AudioUnitParameterValue v = 0;
    EXPECT_EQ(AudioUnitGetParameter(target, 500, kAudioUnitScope_Global, 0, &v),
              kAudioUnitErr_InvalidParameter);
    CFRelease(state);
}

TEST(AUSavedState, BadDictionariesAreRefusedAndChangeNothing)
{
    OpenUnit source;
    // 3.0 differs from the default of 1.0 that each target starts with, so a value leaking out of
    // a refused dictionary would show.
    ASSERT_EQ(AudioUnitSetParameter(source, kGain, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
    CFDictionaryRef good = SaveClassInfo(source);
    ASSERT_NE(good, nullptr);

    auto setNumber = [](CFMutableDictionaryRef d, const char* key, SInt32 value)
    {
        CFStringRef k = Str(key);
        CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
        CFDictionarySetValue(d, k, n);
        CFRelease(n);
        CFRelease(k);
    };
    // The caller keeps ownership of value and releases it after the call; only the key is made and
    // released here.
    auto setValue = [](CFMutableDictionaryRef d, const char* key, CFTypeRef value)
    {
        CFStringRef k = Str(key);
        CFDictionarySetValue(d, k, value);
        CFRelease(k);
    };
    auto remove = [](CFMutableDictionaryRef d, const char* key)
    {
        CFStringRef k = Str(key);
        CFDictionaryRemoveValue(d, k);
        CFRelease(k);
    };
    // Builds the string from pointer and length because the blob contains zero bytes, which would
    // end a C string early.
    auto dataBytes = [&](CFDictionaryRef d)
    {
        CFStringRef k = Str(kAUPresetDataKey);
        auto data = static_cast<CFDataRef>(CFDictionaryGetValue(d, k));
        CFRelease(k);
        return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                           static_cast<size_t>(CFDataGetLength(data)));
    };
    auto setData = [&](CFMutableDictionaryRef d, const std::string& bytes)
    {
        CFDataRef data =
            CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes.data()),
                         static_cast<CFIndex>(bytes.size()));
        setValue(d, kAUPresetDataKey, data);
        CFRelease(data);
    };
    const std::string blob = dataBytes(good);

    // Each spoil function makes one change to a fresh copy of the good dictionary, so a refusal
    // can be traced to that change; what labels the failure message.
    struct Case
    {
        const char* what;
        std::function<void(CFMutableDictionaryRef)> spoil;
    };
    const Case cases[] = {
        {"missing version", [&](CFMutableDictionaryRef d) { remove(d, kAUPresetVersionKey); }},
        {"missing type", [&](CFMutableDictionaryRef d) { remove(d, kAUPresetTypeKey); }},
        {"missing subtype", [&](CFMutableDictionaryRef d) { remove(d, kAUPresetSubtypeKey); }},
        {"missing manufacturer",
         [&](CFMutableDictionaryRef d) { remove(d, kAUPresetManufacturerKey); }},
        {"missing data", [&](CFMutableDictionaryRef d) { remove(d, kAUPresetDataKey); }},
        {"version 1", [&](CFMutableDictionaryRef d) { setNumber(d, kAUPresetVersionKey, 1); }},
        {"another type",
         [&](CFMutableDictionaryRef d) { setNumber(d, kAUPresetTypeKey, kAudioUnitType_Mixer); }},
        {"another subtype",
         [&](CFMutableDictionaryRef d) { setNumber(d, kAUPresetSubtypeKey, 0x6F746872); }},
        {"another manufacturer",
         [&](CFMutableDictionaryRef d) { setNumber(d, kAUPresetManufacturerKey, 0x6F746872); }},
        {"type as a string",
         [&](CFMutableDictionaryRef d)
         {
             CFStringRef s = Str("aufx");
             setValue(d, kAUPresetTypeKey, s);
             CFRelease(s);
         }},
        {"data as a string",
         [&](CFMutableDictionaryRef d)
         {
             CFStringRef s = Str("data");
             setValue(d, kAUPresetDataKey, s);
             CFRelease(s);
         }},
        {"name as a number", [&](CFMutableDictionaryRef d) { setNumber(d, kAUPresetNameKey, 5); }},
        {"data cut in a header", [&](CFMutableDictionaryRef d) { setData(d, blob.substr(0, 7)); }},
        {"data cut in a value",
         [&](CFMutableDictionaryRef d) { setData(d, blob.substr(0, blob.size() - 3)); }},
        {"data with a count beyond its end",
         [&](CFMutableDictionaryRef d)
         {
             std::string b = blob;
             // Byte 11 is the lowest byte of the big-endian count. The header now promises one
             // value more than the blob holds, 4 where there are 3.
             b[11] = static_cast<char>(kNumParams + 1);
             setData(d, b);
         }},
        {"data with bytes left over",
         [&](CFMutableDictionaryRef d) { setData(d, blob + std::string(5, '\0')); }},
        {"data naming scope 9",
         [&](CFMutableDictionaryRef d)
         {
             std::string b = blob;
             // Byte 3 is the lowest byte of the record's scope field, which was 0 for global.
             b[3] = 9;
             setData(d, b);
         }},
        {"data holding a NaN",
         [&](CFMutableDictionaryRef d)
         {
             std::string b = blob;
             const char nan[4] = {0x7F, static_cast<char>(0xC0), 0, 0};
             // Offset 16 skips the 12-byte header and the 4-byte id of the first pair; the bytes
             // are in the blob's big-endian order.
             std::memcpy(&b[12 + 4], nan, 4); // the first value
             setData(d, b);
         }},
    };

    for (const Case& c : cases)
    {
        // A new instance for each case keeps one case's outcome from hiding or causing another's.
        OpenUnit target;
        AUPreset named{-1, Str("Kept")};
        ASSERT_EQ(AudioUnitSetProperty(target, kAudioUnitProperty_PresentPreset,
                                       kAudioUnitScope_Global, 0, &named, sizeof(named)),
                  noErr);
        CFRelease(named.presetName);
        CFMutableDictionaryRef spoiled =
            CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, good);
        c.spoil(spoiled);
        EXPECT_EQ(RestoreClassInfo(target, spoiled), kAudioUnitErr_InvalidPropertyValue) << c.what;
        // Some blobs start out well formed: cut by 3 bytes, the 36-byte blob still holds two whole
        // values, and the one with 5 extra bytes holds a complete record. The gain stays at 1.0
        // only if the unit checks everything before it applies anything.
        EXPECT_EQ(Get(target, kGain), 1.0f) << c.what;
        // The good dictionary carries a name entry too, so the name must be left alone along with
        // the values.
        EXPECT_EQ(CurrentPresetName(target), "Kept") << c.what;
        CFRelease(spoiled);
    }

    // Not a dictionary at all.
    OpenUnit target;
    CFStringRef notADictionary = Str("state");
    EXPECT_EQ(RestoreClassInfo(target, notADictionary), kAudioUnitErr_InvalidPropertyValue);
    CFRelease(notADictionary);
    EXPECT_EQ(RestoreClassInfo(target, nullptr), kAudioUnitErr_InvalidPropertyValue);
    CFRelease(good);
}

TEST(AUSavedState, CodesWrittenAsUnsignedNumbersAreAccepted)
{
    // Property lists written by other tools may hold the four-character codes as 64-bit numbers.
    OpenUnit source;
    CFDictionaryRef good = SaveClassInfo(source);
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, good);
    // SInt64 holds any unsigned 32-bit code as a positive number, while a code with its top bit
    // set would turn negative in the SInt32 that setNumber uses above.
    SInt64 manufacturer = kTestManufacturer;
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &manufacturer);
    CFStringRef k = Str(kAUPresetManufacturerKey);
    CFDictionarySetValue(copy, k, n);
    OpenUnit target;
    EXPECT_EQ(RestoreClassInfo(target, copy), noErr);
    CFRelease(k);
    CFRelease(n);
    CFRelease(copy);
    CFRelease(good);
}
