// The equaliser's saved state through the AudioUnit C calls: a class-info dictionary is applied
// whole or refused whole, a saved state restores to the same bytes, and the parameter storage
// only holds the table's ids.
#include "coreTestSupport.h"

#include "ComponentBase.h"
#include "testAudioUnit.h"

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{

// The caller owns the returned string, as with any Core Foundation Create call, and has to release
// it after use.
CFStringRef key(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// One open unit of the equaliser, closed on destruction.
struct Unit
{
    // The checks here are EXPECT rather than ASSERT because a fatal gtest assertion returns from
    // its function with a value, which a constructor cannot do. The effect pointer reaches the C++
    // object behind the same unit, so a test can drive the C calls and read the result directly
    // from the object. The unit owns that object; nothing here deletes it separately.
    Unit()
    {
        EXPECT_EQ(AudioComponentInstanceNew(equaliserComponent(), &unit), noErr);
        effect = static_cast<bwKQ*>(effectInstanceOf(unit));
        EXPECT_NE(effect, nullptr);
    }
    ~Unit() { AudioComponentInstanceDispose(unit); }
    // A copy would dispose of the same unit a second time on destruction, so copying is ruled out.
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    OSStatus choosePreset(SInt32 number)
    {
        // Only the number selects the preset; the name is left null on the way in.
        AUPreset preset{number, nullptr};
        return AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                    0, &preset, sizeof preset);
    }
    std::string presentPresetName()
    {
        AUPreset preset{};
        UInt32 size = sizeof preset;
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset,
                                       kAudioUnitScope_Global, 0, &preset, &size),
                  noErr);
        // Starts as an empty string, so a preset without a name reads as "" and not as
        // uninitialised bytes.
        char text[64] = "";
        if (preset.presetName)
        {
            // The name that comes back with the property is a reference this function has to
            // release, so its text is copied out first.
            CFStringGetCString(preset.presetName, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(preset.presetName);
        }
        return text;
    }
    // The class-info dictionary, owned by the caller.
    CFMutableDictionaryRef save()
    {
        CFPropertyListRef state = nullptr;
        UInt32 size = sizeof state;
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                       0, &state, &size),
                  noErr);
        // The copy is mutable so that a test can swap entries, and capacity 0 sets no limit on its
        // size. It is shallow: the values are shared with the original, so tests replace an entry
        // and never edit a value in place. The original is released here and only the copy goes to
        // the caller.
        CFMutableDictionaryRef copy =
            CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state));
        CFRelease(state);
        return copy;
    }
    // The class-info dictionary as the XML a host would store.
    std::string savedXml()
    {
        CFMutableDictionaryRef state = save();
        CFDataRef xml =
            CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
        std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)),
                         static_cast<size_t>(CFDataGetLength(xml)));
        CFRelease(xml);
        CFRelease(state);
        return text;
    }
    OSStatus restore(CFPropertyListRef state)
    {
        // The property's value is the dictionary reference itself, hence the address and the size
        // of the pointer and not of what it points to. The caller keeps its own reference and
        // still releases it.
        return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                    &state, sizeof state);
    }

    AudioUnit unit = nullptr;
    bwKQ* effect = nullptr;
};

// A null value removes the entry, which is how a test makes a key go missing. The dictionary holds
// its own references to key and value, so the key is released here and callers may release their
// value straight after the call.
void setValue(CFMutableDictionaryRef dict, const char* name, CFTypeRef value)
{
    CFStringRef k = key(name);
    if (value)
        CFDictionarySetValue(dict, k, value);
    else
        CFDictionaryRemoveValue(dict, k);
    CFRelease(k);
}

CFDataRef dataOf(const std::vector<UInt8>& bytes)
{
    // CFDataCreate copies the bytes, so the vector may go away while the data lives on.
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

// The state must hold data under this key, since the result is used without a null check. The
// looked-up data is borrowed from the dictionary and so is not released; copying its bytes into a
// vector lets the result outlive the dictionary.
std::vector<UInt8> chunkOf(CFDictionaryRef state)
{
    CFStringRef k = key("mChunkData");
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, k));
    CFRelease(k);
    return std::vector<UInt8>(CFDataGetBytePtr(data),
                              CFDataGetBytePtr(data) + CFDataGetLength(data));
}

// The ids whose stored host value is not what GetParameter reads from the effect (the ids
// without a parameter hold what the host put there).
std::string storageDisagreements(AudioUnit unit, bwKQ& fx)
{
    std::string out;
    for (int i = 0; i < kNumParams; ++i)
    {
        // Host values in these tests run from 0 upwards, so -1 stands out if the call writes
        // nothing.
        Float32 read = -1;
        EXPECT_EQ(AudioUnitGetParameter(unit, i, kAudioUnitScope_Global, 0, &read), noErr);
        // The comparison is exact, with no tolerance. Ids are collected rather than checked one by
        // one, so a single failure shows them all, such as "3 17 ", and an empty string means full
        // agreement.
        if (!isAbsentParam(i) && hostStorage(fx, i) != read)
            out += std::to_string(i) + " ";
    }
    return out;
}

// Source and target use different presets, so a restore that applied even part of the source's
// state would show in the target's name, filter count or saved document.
TEST(CoreState, ARestoreThatCannotApplyEverythingChangesNothing)
{
    Unit source;
    ASSERT_EQ(source.choosePreset(6), noErr); // "Master EQ"
    CFMutableDictionaryRef good = source.save();
    const std::vector<UInt8> record = chunkOf(good);
    // One program's record is 2672 bytes. A bank is 21376 bytes, which is eight of these, so the
    // sizes tried below match neither.
    ASSERT_EQ(record.size(), 2672u);

    Unit target;
    ASSERT_EQ(target.choosePreset(2), noErr); // "50Hz Hum Removal"
    const std::string before = target.savedXml();

    struct Case
    {
        const char* what;
        std::function<void(CFMutableDictionaryRef)> spoil;
    };
    auto chunkBytes = [&](size_t size)
    {
        // The size is captured by value because this lambda outlives the call that made it; the
        // record is captured by reference and outlives the case table. Resizing cuts or pads with
        // zeros: 2000 keeps the first 2000 bytes, while 2673 is the whole valid record plus one
        // zero byte, so only its length is wrong.
        return [&record, size](CFMutableDictionaryRef d)
        {
            std::vector<UInt8> bytes = record;
            bytes.resize(size, 0);
            CFDataRef data = dataOf(bytes);
            setValue(d, "mChunkData", data);
            CFRelease(data);
        };
    };
    auto text = [](const char* name)
    {
        return [name](CFMutableDictionaryRef d)
        {
            CFStringRef s = key("not a number");
            setValue(d, name, s);
            CFRelease(s);
        };
    };
    const Case cases[] = {
        {"truncated chunk", chunkBytes(2000)},
        {"empty chunk", chunkBytes(0)},
        {"one byte too many", chunkBytes(2673)},
        {"a string for the chunk", text("mChunkData")},
        {"no chunk", [](CFMutableDictionaryRef d) { setValue(d, "mChunkData", nullptr); }},
        {"a string for the present preset", text("mCurPreset")},
        {"a string for the version", text("version")},
        {"a string for the base data", text("data")},
        {"a number for the name",
         [](CFMutableDictionaryRef d)
         {
             const SInt32 seven = 7;
             CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
             setValue(d, "name", n);
             CFRelease(n);
         }},
        {"a name that no saved state could hold",
         [](CFMutableDictionaryRef d)
         {
             // The length is passed explicitly, so the zero byte stays inside a five-character
             // string. Read as a C string it would end after "My", and the name could not survive
             // a save and restore.
             const UInt8 bytes[] = {'M', 'y', 0, 'E', 'Q'};
             CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, sizeof bytes,
                                                     kCFStringEncodingUTF8, false);
             setValue(d, "name", s);
             CFRelease(s);
         }},
        {"another subtype",
         [](CFMutableDictionaryRef d)
         {
             const SInt32 other = 0x6F746872;
             CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &other);
             setValue(d, "subtype", n);
             CFRelease(n);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the good state, so exactly one entry is wrong at a
        // time and a refusal can be put down to it.
        CFMutableDictionaryRef spoiled = CFDictionaryCreateMutableCopy(nullptr, 0, good);
        c.spoil(spoiled);
        EXPECT_EQ(target.restore(spoiled), kAudioUnitErr_InvalidPropertyValue);
        CFRelease(spoiled);
        // The target is shared by all cases and compared with the one document taken before the
        // loop, so a change that slipped in is reported under the case that caused it.
        EXPECT_EQ(target.presentPresetName(), "50Hz Hum Removal");
        EXPECT_EQ(target.effect->getParameterReal(kNumFilters), 9.0f);
        EXPECT_EQ(target.savedXml(), before);
    }
    CFRelease(good);
}

TEST(CoreState, AStateAHostMadeRestoresToTheSameDocument)
{
    // Every parameter at a pseudo-random host value (an index for a discrete one), all bands in
    // use: the restored unit saves the very document it was given, values, name and chunk.
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Unit source;
        // The preset supplies the name "Master EQ", which the target, set to another preset, can
        // only get from the restored state.
        ASSERT_EQ(source.choosePreset(6), noErr);
        std::uint32_t state = seed;
        for (AudioUnitParameterID id = 0; id < kNumParams; ++id)
        {
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and a seed
            // gives the same values on every run.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 fit a float exactly and give a value from 0 up to
            // but not including 1.
            const float x = static_cast<float>(state >> 8) / 16777216.0f;
            const VstInt32 n = source.effect->getParameterNumValues(static_cast<VstInt32>(id));
            // A count above 0 marks a discrete parameter, whose host value is an index. With n =
            // 4, x = 0.7 gives 2.8 and so index 2; since x stays below 1, the highest index is n -
            // 1.
            const float value = n > 0 ? std::floor(x * static_cast<float>(n)) : x;
            ASSERT_EQ(AudioUnitSetParameter(source.unit, id, kAudioUnitScope_Global, 0, value, 0),
                      noErr);
        }
        // This has to follow the loop, which also gives the filter count a random value.
        ASSERT_EQ(
            AudioUnitSetParameter(source.unit, kNumFilters, kAudioUnitScope_Global, 0, 63.0f, 0),
            noErr);
        CFMutableDictionaryRef saved = source.save();

        Unit target;
        ASSERT_EQ(target.choosePreset(2), noErr);
        ASSERT_EQ(target.restore(saved), noErr);
        EXPECT_EQ(target.presentPresetName(), "Master EQ");
        EXPECT_EQ(target.effect->getParameterReal(kNumFilters), 63.0f);
        // Equal documents alone would not show that the stored host values and the effect's own
        // parameters agree after the load, so that is checked separately.
        EXPECT_EQ(storageDisagreements(target.unit, *target.effect), "");
        EXPECT_EQ(target.savedXml(), source.savedXml());
        CFRelease(saved);
    }
}

TEST(CoreState, ANewUnitAndEveryFactoryPresetRestoreToTheSameDocument)
{
    // Here -1 stands for a new unit on which no preset is chosen; 0 to 7 are the factory presets.
    for (SInt32 preset = -1; preset < 8; ++preset)
    {
        SCOPED_TRACE(testing::Message() << "preset " << preset);
        Unit source;
        if (preset >= 0)
        {
            ASSERT_EQ(source.choosePreset(preset), noErr);
        }
        CFMutableDictionaryRef state = source.save();
        Unit target;
        ASSERT_EQ(target.restore(state), noErr);
        EXPECT_EQ(target.savedXml(), source.savedXml());
        CFRelease(state);
    }
}

TEST(CoreState, ABankSizedChunkLoadsTheBank)
{
    Unit source;
    ASSERT_EQ(source.choosePreset(5), noErr);
    void* data = nullptr;
    // Passing false asks for the whole bank instead of the current program: 8 records of 2672
    // bytes make 21376. The effect provides the buffer, so the bytes are copied before anything
    // else is called on it.
    ASSERT_EQ(source.effect->getChunk(&data, false), 21376);
    std::vector<UInt8> bank(static_cast<UInt8*>(data), static_cast<UInt8*>(data) + 21376);
    CFMutableDictionaryRef state = source.save();
    CFDataRef bankData = dataOf(bank);
    // Only the chunk is replaced; the other entries stay as saved, so its size is what makes this
    // a bank load.
    setValue(state, "mChunkData", bankData);
    CFRelease(bankData);

    Unit target;
    ASSERT_EQ(target.restore(state), noErr);
    char name[29];
    target.effect->getProgramName(name);
    EXPECT_STREQ(name, "Black Penta Reso");
    EXPECT_EQ(target.effect->getParameterReal(kNumFilters), 8.0f);
    CFRelease(state);
}

TEST(CoreState, TheStorageAndTheSavedStateHoldOnlyTheTablesIds)
{
    Unit unit;
    // The table's ids run from 0 to 655, so 656 is the first one outside it. Each id is tried
    // through the C call, which must report an error, and directly on the effect, where only the
    // parameter count and the saved data below can show that nothing was added.
    for (AudioUnitParameterID id : {656u, 700u, 100000u})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(AudioUnitSetParameter(unit.unit, id, kAudioUnitScope_Global, 0, 0.5f, 0),
                  kAudioUnitErr_InvalidParameter);
        unit.effect->setParameter(static_cast<VstInt32>(id), 0.5f);
    }
    EXPECT_EQ(unit.effect->Globals()->GetNumberOfParameters(), static_cast<UInt32>(kNumParams));
    CFMutableDictionaryRef state = unit.save();
    CFStringRef k = key("data");
    // This data is borrowed from the state, which is therefore released only after the length
    // check. Three 4-byte fields and 656 pairs of 8 bytes make 12 + 5248 = 5260 bytes.
    auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, k));
    CFRelease(k);
    // scope, element, count, then 656 (id, value) pairs.
    EXPECT_EQ(CFDataGetLength(data), 12 + 8 * kNumParams);
    CFRelease(state);
}

// Hosts that restore a state before they set the stream format: the values whose range follows
// the sample rate are clamped to the ranges of the default rate while they load, and the rate
// the state was saved at brings back what was saved.
TEST(CoreState, AStateRestoredBeforeItsRateIsSetGetsBackItsRateDependentValues)
{
    struct Case
    {
        const char* what;
        SInt32 preset;   // chosen at 48 kHz
        float hostValue; // then of the frequency range and of every band frequency; 0: none
    };
    for (const Case& c :
         {Case{"Init", 0, 0.0f}, Case{"Master EQ", 6, 0.0f}, Case{"near the top", 6, 0.998f}})
    {
        SCOPED_TRACE(c.what);
        Unit source;
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            ASSERT_EQ(hostSetFormat(source.unit, scope, 2, 48000.0), noErr);
        ASSERT_EQ(AudioUnitInitialize(source.unit), noErr);
        // The preset is chosen after the format is set, so its values are taken against the 48 kHz
        // ranges.
        ASSERT_EQ(source.choosePreset(c.preset), noErr);
        std::vector<AudioUnitParameterID> ids = {kFreqRangeLow, kFreqRangeHigh};
        for (int k = 0; k < kNumBands; ++k)
            ids.push_back(static_cast<AudioUnitParameterID>(bandParam(k, kBandFreq)));
        // A host value of 0 keeps this loop from running at all, leaving the preset as it is.
        for (std::size_t i = 0; c.hostValue > 0.0f && i < ids.size(); ++i)
        {
            // The small step makes neighbouring ids differ, running from 0.998 down to 0.9974 and
            // starting over after seven, so values swapped between adjacent ids would be noticed.
            const float value = c.hostValue - 0.0001f * static_cast<float>(i % 7);
            ASSERT_EQ(
                AudioUnitSetParameter(source.unit, ids[i], kAudioUnitScope_Global, 0, value, 0),
                noErr);
        }
        CFMutableDictionaryRef saved = source.save();

        Unit target; // at the default rate, 44.1 kHz
        // The restore has to come before the format calls: this order is what the test is about,
        // and setting the rate first would avoid the clamping.
        ASSERT_EQ(target.restore(saved), noErr);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            ASSERT_EQ(hostSetFormat(target.unit, scope, 2, 48000.0), noErr);
        ASSERT_EQ(AudioUnitInitialize(target.unit), noErr);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(target.effect->getParameterReal(i), source.effect->getParameterReal(i))
                << "id " << i;
        // The host values and the chunk too: the document saved again is the one restored.
        EXPECT_EQ(target.savedXml(), source.savedXml());
        CFRelease(saved);
    }
}

// Only a value unchanged since the load comes back: one set after it keeps its real value, as
// any value does when the range changes.
TEST(CoreState, AValueSetAfterTheRestoreKeepsItsRealValueAtTheNewRate)
{
    Unit source;
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        ASSERT_EQ(hostSetFormat(source.unit, scope, 2, 48000.0), noErr);
    // Both bands get the same host value in the source, so any difference between them at the end
    // comes from what is done to the first one after the restore.
    const AudioUnitParameterID moved = bandParam(0, kBandFreq), untouched = bandParam(1, kBandFreq);
    for (AudioUnitParameterID id : {moved, untouched})
        ASSERT_EQ(AudioUnitSetParameter(source.unit, id, kAudioUnitScope_Global, 0, 0.998f, 0),
                  noErr);
    CFMutableDictionaryRef saved = source.save();

    Unit target;
    ASSERT_EQ(target.restore(saved), noErr);
    // Away and back to the top of the 44.1 kHz range, where the load had clamped it.
    for (float value : {0.5f, 1.0f})
        ASSERT_EQ(AudioUnitSetParameter(target.unit, moved, kAudioUnitScope_Global, 0, value, 0),
                  noErr);
    // The moved band ends on the very value the load had clamped it to, so comparing values could
    // not tell it from an untouched one. The effect has to notice that it was set in between.
    const float top = target.effect->getParameterReal(static_cast<int>(moved));
    // 0.48 times 44100 is 21168, the top of the range at the default rate.
    EXPECT_FLOAT_EQ(top, 0.48f * 44100.0f);
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
        ASSERT_EQ(hostSetFormat(target.unit, scope, 2, 48000.0), noErr);
    // The moved band stays at 21168 although the range has grown, while the untouched one returns
    // to what the source holds at 48 kHz. The target is never initialised here, so the format
    // change alone has to bring this about.
    EXPECT_EQ(target.effect->getParameterReal(static_cast<int>(moved)), top);
    EXPECT_EQ(target.effect->getParameterReal(static_cast<int>(untouched)),
              source.effect->getParameterReal(static_cast<int>(untouched)));
    CFRelease(saved);
}

} // namespace
