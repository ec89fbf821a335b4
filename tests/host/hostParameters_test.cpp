// Parameters, parameter information, value texts, factory presets, saved state and the edit
// gestures of the host adapter, through the AudioUnit C calls on the test effect.
#include "hostTestUnit.h"

#include "CAAUParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// CFRelease crashes when it is given null, hence the check. The unique_ptr destructor already
// skips the deleter for an empty pointer, so it matters for direct calls.
struct CFRelease_
{
    void operator()(const void* r) const
    {
        if (r)
            CFRelease(r);
    }
};
// Takes the CF reference type itself and strips its pointer, so get() returns that same type. It
// adopts one reference without retaining, so wrap what a Create or Copy call returned. Wrapping
// the result of a Get call would release something the caller does not own.
template <class T> using Owned = std::unique_ptr<std::remove_pointer_t<T>, CFRelease_>;

// Borrows the string and copies it out; the caller still has to release it where it owns it. Null
// and unconvertible strings become markers, so a comparison fails with a readable message instead
// of crashing.
std::string text(CFStringRef s)
{
    if (!s)
        return "<null>";
    // The size covers the UTF-8 bytes and the terminator. A string that does not fit makes
    // CFStringGetCString return false, which gives "<?>" rather than a shortened text.
    char buffer[512];
    return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<?>";
}

// The result comes from a Create call, so the caller owns it; the tests put it straight into
// Owned.
CFStringRef key(const char* k)
{
    return CFStringCreateWithCString(nullptr, k, kCFStringEncodingUTF8);
}

// EXPECT does not stop the helper, so a failed read still returns. Starting from -1 then gives a
// number that lies below the parameter ranges tested here.
float hostValue(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v), noErr);
    return v;
}

// Returns the status instead of checking it, because several tests expect the call to fail. The
// last argument is the frame offset within the render buffer, here its start.
OSStatus setHostValue(AudioUnit unit, AudioUnitParameterID id, float v)
{
    return AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, v, 0);
}

// For this property the parameter id is passed in the element argument, after the scope. Where a
// name comes back, its release depends on kAudioUnitParameterFlag_CFNameRelease; this helper
// leaves that to the caller.
OSStatus parameterInfo(AudioUnit unit, AudioUnitParameterID id, AudioUnitParameterInfo& info,
                       AudioUnitScope scope = kAudioUnitScope_Global)
{
    // Zeroing first means that a field left unset reads as 0 or null, not as data from an earlier
    // query that used the same struct.
    std::memset(&info, 0, sizeof info);
    UInt32 size = sizeof info;
    return AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &info, &size);
}

// The value text the host gets; "status N" when the request fails.
std::string valueText(AudioUnit unit, AudioUnitParameterID id, const float* value)
{
    // A null value pointer asks for the text of the parameter's current value; otherwise the
    // pointed-to number is in host units, such as 2.0 for the third value of a discrete parameter.
    AudioUnitParameterStringFromValue request{id, value, nullptr};
    UInt32 size = sizeof request;
    const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                                                 kAudioUnitScope_Global, 0, &request, &size);
    if (status != noErr)
        return "status " + std::to_string(status);
    // The returned string belongs to the requester. text() copies it before owner goes out of
    // scope and releases it, so the return value does not depend on the CF object.
    Owned<CFStringRef> owner(request.outString);
    return text(request.outString);
}

// The flags expected both for ids in the table and for unknown ones. The tests add the differing
// flags and compare the whole word, so an unexpected extra flag fails too.
constexpr UInt32 kBaseFlags = kAudioUnitParameterFlag_IsReadable |
                              kAudioUnitParameterFlag_IsWritable |
                              kAudioUnitParameterFlag_HasCFNameString;

// ---- Values and their conversions ----

TEST(HostParameters, DiscreteValuesTravelAsIndices)
{
    HostTestUnit unit;
    const AudioUnitParameterID mode = hostTestEffect::kMode; // 3 values
    unit.effect->setParameter(mode, 0.5f);
    EXPECT_EQ(hostValue(unit.unit, mode), 1.0f);
    const struct
    {
        // Input in host units, rounded to the nearest index before scaling: 1.4 becomes index 1
        // and then 1/2 = 0.5, while 1.6 becomes index 2 and then 2/2 = 1.0.
        float host;
        float effect;
    } cases[] = {{2.0f, 1.0f}, {1.4f, 0.5f}, {1.6f, 1.0f},
                 {0.0f, 0.0f}, {7.0f, 1.0f}, {-3.0f, 0.0f}}; // out-of-range values are clamped
    for (const auto& c : cases)
    {
        ASSERT_EQ(setHostValue(unit.unit, mode, c.host), noErr);
        EXPECT_EQ(unit.effect->getParameter(mode), c.effect) << "host value " << c.host;
    }
}

// The comparisons are exact on purpose: 0.3f has to come back bit for bit, so any scaling round
// trip that alters the last digit would show up here.
TEST(HostParameters, ContinuousValuesPassUnchangedAndAreClamped)
{
    HostTestUnit unit;
    const AudioUnitParameterID gain = hostTestEffect::kGain;
    ASSERT_EQ(setHostValue(unit.unit, gain, 0.3f), noErr);
    EXPECT_EQ(unit.effect->getParameter(gain), 0.3f);
    EXPECT_EQ(hostValue(unit.unit, gain), 0.3f);
    ASSERT_EQ(setHostValue(unit.unit, gain, 1.5f), noErr);
    EXPECT_EQ(unit.effect->getParameter(gain), 1.0f);
    ASSERT_EQ(setHostValue(unit.unit, gain, -0.5f), noErr);
    EXPECT_EQ(unit.effect->getParameter(gain), 0.0f);
}

// Clamping cannot stand in for this check: infinity would end up as a plausible 1.0, and NaN fails
// every ordered comparison.
TEST(HostParameters, ValuesThatAreNotFiniteAreRefused)
{
    HostTestUnit unit;
    const int calls = unit.effect->setParameterCalls.load();
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // Both routes are tried, the C call and the method called directly on the object, so a
        // check made in just one of them would not pass.
        EXPECT_NE(setHostValue(unit.unit, hostTestEffect::kGain, bad), noErr);
        EXPECT_NE(
            unit.effect->SetParameter(hostTestEffect::kGain, kAudioUnitScope_Global, 0, bad, 0),
            noErr);
    }
    // An unchanged counter proves more than an unchanged value: the effect was not called at all,
    // not even with a number that happened to equal the old one.
    EXPECT_EQ(unit.effect->setParameterCalls.load(), calls);
    EXPECT_EQ(unit.effect->getParameter(hostTestEffect::kGain), 0.5f);
}

// The base storage has to hold the host's scale. Index 3 is stored as 3.0, not as the effect's own
// 1.0 for the top step.
TEST(HostParameters, TheEffectWritesHostValuesBackIntoTheBaseStorage)
{
    HostTestUnit unit;
    ASSERT_EQ(setHostValue(unit.unit, hostTestEffect::kSteps, 3.0f), noErr);
    AudioUnitParameterValue stored = -1;
    ASSERT_TRUE(unit.effect->Globals()->GetParameterIfExists(hostTestEffect::kSteps, stored));
    EXPECT_EQ(stored, 3.0f);
}

TEST(HostParameters, IdsBeyondTheTableAreRefusedAndNeverStored)
{
    HostTestUnit unit;
    for (AudioUnitParameterID id : {5u, 700u, 30000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(setHostValue(unit.unit, id, 0.25f), kAudioUnitErr_InvalidParameter);
        AudioUnitParameterValue value = -1;
        EXPECT_EQ(AudioUnitGetParameter(unit.unit, id, kAudioUnitScope_Global, 0, &value),
                  kAudioUnitErr_InvalidParameter);
        // A refused read leaves the caller's variable as it was, so the initial -1 must survive.
        EXPECT_EQ(value, -1.0f);
    }
    // Checked after the refused writes: none of them may have added an entry to the global
    // element's parameter storage.
    EXPECT_EQ(unit.effect->Globals()->GetNumberOfParameters(),
              static_cast<UInt32>(hostTestEffect::kNumParams));
    // The info keeps answering for any id.
    AudioUnitParameterInfo info{};
    EXPECT_EQ(parameterInfo(unit.unit, 700, info), noErr);
    // For ids outside the table the name is handed over with a reference the caller must release,
    // unlike the cached names of real parameters.
    if (info.cfNameString)
        CFRelease(info.cfNameString);
}

// ---- Parameter information ----

TEST(HostParameterInfo, FlagsUnitsRangesAndDefaults)
{
    HostTestUnit unit;
    AudioUnitParameterInfo info;
    ASSERT_EQ(parameterInfo(unit.unit, hostTestEffect::kGain, info), noErr);
    EXPECT_EQ(info.flags, kBaseFlags | kAudioUnitParameterFlag_ValuesHaveStrings |
                              kAudioUnitParameterFlag_IsGlobalMeta);
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Generic);
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    EXPECT_EQ(info.defaultValue, 0.5f);
    EXPECT_STREQ(info.name, "Gain");
    EXPECT_EQ(text(info.cfNameString), "Gain");

    ASSERT_EQ(parameterInfo(unit.unit, hostTestEffect::kSteps, info), noErr);
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Indexed);
    EXPECT_EQ(info.maxValue, 3.0f);
    EXPECT_EQ(info.defaultValue, 1.0f); // 1/3 of the way: index 1

    ASSERT_EQ(parameterInfo(unit.unit, hostTestEffect::kLocked, info), noErr);
    // Tests the one bit alone, as the other flags of this parameter are not at issue.
    EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_NonRealTime);

    // Once initialised no parameter is global-meta.
    ASSERT_EQ(unit.initialize(), noErr);
    ASSERT_EQ(parameterInfo(unit.unit, hostTestEffect::kGain, info), noErr);
    EXPECT_FALSE(info.flags & kAudioUnitParameterFlag_IsGlobalMeta);
}

TEST(HostParameterInfo, NamesAreCachedAndOwnedByTheEffect)
{
    HostTestUnit unit;
    AudioUnitParameterInfo first, second;
    ASSERT_EQ(parameterInfo(unit.unit, hostTestEffect::kMode, first), noErr);
    ASSERT_EQ(parameterInfo(unit.unit, hostTestEffect::kMode, second), noErr);
    EXPECT_FALSE(first.flags & kAudioUnitParameterFlag_CFNameRelease);
    // Compares the references, not the characters: both queries must return the same cached
    // object. Releasing either one here would take away a reference that belongs to the effect.
    EXPECT_EQ(first.cfNameString, second.cfNameString);
    EXPECT_EQ(text(first.cfNameString), "Mode");
}

TEST(HostParameterInfo, IdsBeyondTheTableAreGenericWithANameTheHostReleases)
{
    HostTestUnit unit;
    AudioUnitParameterInfo info;
    ASSERT_EQ(parameterInfo(unit.unit, 700, info), noErr);
    // Compared with a table parameter, ValuesHaveStrings is missing and CFNameRelease is added.
    // The release at the end of the test answers that second flag.
    EXPECT_EQ(info.flags, kBaseFlags | kAudioUnitParameterFlag_CFNameRelease |
                              kAudioUnitParameterFlag_IsGlobalMeta);
    EXPECT_STREQ(info.name, "Generic");
    EXPECT_EQ(text(info.cfNameString), "Generic");
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    CFRelease(info.cfNameString);
}

// Id 0 has information in the global scope, so the refusal comes from the scope and not from the
// id.
TEST(HostParameterInfo, OtherScopesAreRefused)
{
    HostTestUnit unit;
    AudioUnitParameterInfo info;
    EXPECT_EQ(parameterInfo(unit.unit, 0, info, kAudioUnitScope_Input),
              kAudioUnitErr_InvalidParameter);
}

// ---- Value texts ----

TEST(HostValueTexts, TextsOfAskedValuesLeaveTheEffectAlone)
{
    HostTestUnit unit;
    ASSERT_EQ(setHostValue(unit.unit, hostTestEffect::kGain, 0.5f), noErr);
    // Read after the setup call, so the later comparison counts just what the text requests cause.
    const int calls = unit.effect->setParameterCalls.load();
    const float quarter = 0.25f, two = 2.0f, twoPointSix = 2.6f;
    // This parameter shows twice its value: 0.25 gives 0.5. The null request further down uses the
    // current 0.5 and therefore gives 1.0.
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kGain, &quarter), "0.500000 x");
    // The trailing space belongs to the expected text. The other texts have a unit after the
    // space; this one has none.
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kMode, &two), "Hard ");
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kMode, &twoPointSix), "Hard ");     // held at 2
    // The same 2.6 rounds to 3 for both parameters. That is a valid index here, whereas the mode
    // parameter ends at 2.
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kSteps, &twoPointSix), "step3 st"); // rounded
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kGain, nullptr), "1.000000 x");
    // Texts must not be produced by setting the value for a moment and putting it back, since the
    // processing could pick up the temporary value. The counter would reveal that even if the
    // value were restored.
    EXPECT_EQ(unit.effect->setParameterCalls.load(), calls);
    EXPECT_EQ(unit.effect->getParameter(hostTestEffect::kGain), 0.5f);
}

TEST(HostValueTexts, BadRequestsAreRefused)
{
    HostTestUnit unit;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // kNumParams is one past the last valid index, the closest id that must fail. The NaN case
    // below has a valid id, and so gets a different error.
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kNumParams, nullptr),
              "status " + std::to_string(kAudioUnitErr_InvalidParameter));
    EXPECT_EQ(valueText(unit.unit, hostTestEffect::kGain, &nan),
              "status " + std::to_string(kAudioUnitErr_InvalidParameterValue));
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterStringFromValue,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    EXPECT_EQ(size, sizeof(AudioUnitParameterStringFromValue));
}

// ---- Factory presets and program names ----

std::vector<std::pair<SInt32, std::string>> presetList(AudioUnit unit)
{
    CFArrayRef array = nullptr;
    UInt32 size = sizeof array;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global,
                                   0, &array, &size),
              noErr);
    Owned<CFArrayRef> owner(array);
    std::vector<std::pair<SInt32, std::string>> out;
    // The array stays null if the request failed, and CFArrayGetCount must not be called on null.
    // The caller then gets an empty list along with the recorded failure.
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i)
    {
        // The elements are plain AUPreset structs, not CF objects, so they are read through a
        // pointer and not released one by one.
        const auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        out.emplace_back(p->presetNumber, text(p->presetName));
    }
    return out;
}

OSStatus choosePreset(AudioUnit unit, SInt32 number)
{
    // The preset is chosen by its number alone, so no name is supplied.
    AUPreset preset{number, nullptr};
    return AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                &preset, sizeof preset);
}

TEST(HostPresets, TheProgramsAreTheFactoryPresets)
{
    HostTestUnit unit;
    EXPECT_EQ(presetList(unit.unit), (std::vector<std::pair<SInt32, std::string>>{
                                         {0, "Init"}, {1, "Loud"}, {2, "Delayed"}}));
    // Switched on after construction, so calls made while the unit was being set up do not appear
    // in the list compared below.
    unit.effect->recordCalls = true;
    ASSERT_EQ(choosePreset(unit.unit, 1), noErr);
    EXPECT_EQ(unit.effect->calls, (std::vector<std::string>{"loadFactoryPreset 1", "resume"}));
    EXPECT_EQ(unit.effect->getParameter(hostTestEffect::kGain), 1.0f);
    AUPreset current{};
    UInt32 size = sizeof current;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_PresentPreset,
                                   kAudioUnitScope_Global, 0, &current, &size),
              noErr);
    EXPECT_EQ(current.presetNumber, 1);
    EXPECT_EQ(text(current.presetName), "Loud");
    // The name returned with the present preset carries a reference for the caller, unlike those
    // read from the factory preset array.
    CFRelease(current.presetName);
    // With three programs numbered 0 to 2, 3 is the first invalid number; 9 lies well outside.
    EXPECT_EQ(choosePreset(unit.unit, 3), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(choosePreset(unit.unit, 9), kAudioUnitErr_InvalidPropertyValue);
}

TEST(HostPresets, UpdateDisplayRenamesThePresetsOnlyWhileInitialised)
{
    HostTestUnit unit;
    char name[] = "Renamed";
    unit.effect->setProgramName(name); // program 0
    // The program already has its new name, but before initialisation the update is declined and
    // the preset list keeps the old one. After initialize() the same call succeeds and refreshes
    // the list.
    EXPECT_FALSE(unit.effect->updateDisplay());
    EXPECT_EQ(presetList(unit.unit)[0].second, "Init");
    ASSERT_EQ(unit.initialize(), noErr);
    EXPECT_TRUE(unit.effect->updateDisplay());
    EXPECT_EQ(presetList(unit.unit)[0].second, "Renamed");
}

TEST(HostPresets, DefaultProgramNameLookupRestoresTheProgram)
{
    HostTestUnit unit;
    // This local array hides the text() helper within the test. The preset content shows whether a
    // failed lookup writes to the buffer.
    char text[32] = "untouched";
    // The qualified name bypasses virtual dispatch, so the base class implementation runs even if
    // the test effect overrides it. Index 3 is one past the last program.
    EXPECT_FALSE(unit.effect->AudioEffectX::getProgramNameIndexed(0, 3, text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_TRUE(unit.effect->AudioEffectX::getProgramNameIndexed(0, 2, text));
    EXPECT_STREQ(text, "Delayed");
    // Looking up the name of program 2 must leave program 0 selected.
    EXPECT_EQ(unit.effect->getProgram(), 0);
}

// A bare effect: what the base class itself sets up.
class BareEffect : public AudioEffectX
{
public:
    BareEffect() : AudioEffectX(nullptr, hostTestEffect::kIdentity, 3, 4) {}
    void processReplacing(float**, float**, VstInt32) override {}
    void loadFactoryPreset(VstInt32, bool*) override {}
};

TEST(HostPresets, ANewEffectHasDefaultPresetsAndEveryParameterStored)
{
    BareEffect effect;
    CFArrayRef array = nullptr;
    ASSERT_EQ(effect.GetPresets(&array), noErr);
    // GetPresets hands over a reference even when called directly on the object, so it needs the
    // same release as the property call.
    Owned<CFArrayRef> owner(array);
    ASSERT_EQ(CFArrayGetCount(array), 3);
    for (CFIndex i = 0; i < 3; ++i)
    {
        const auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        EXPECT_EQ(p->presetNumber, i);
        EXPECT_EQ(text(p->presetName), "Default");
    }
    for (AudioUnitParameterID id = 0; id < 4; ++id)
    {
        // Starting from -1 separates a parameter stored as 0 from one that is absent, in which
        // case the variable might not be written.
        AudioUnitParameterValue v = -1;
        EXPECT_TRUE(effect.Globals()->GetParameterIfExists(id, v)) << id;
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(effect.Globals()->GetNumberOfParameters(), 4u);
    // The block size and the largest slice are separate defaults; the first is not derived from
    // the second.
    EXPECT_EQ(effect.blockSize(), 1024);
    EXPECT_EQ(effect.GetMaxFramesPerSlice(), 4096u);
    EXPECT_EQ(effect.getGetTailSize(), 1);
    EXPECT_EQ(effect.getVendorVersion(), 0x00010302);
}

// ---- Saved state ----

CFPropertyListRef saveState(AudioUnit unit)
{
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    return state;
}

// The property's data is the reference itself, so its address and the size of a pointer are
// passed. Ownership stays with the caller.
OSStatus restoreState(AudioUnit unit, CFPropertyListRef state)
{
    return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                &state, sizeof state);
}

TEST(HostState, TheClassInfoCarriesTheChunkIntoASecondInstance)
{
    HostTestUnit a;
    ASSERT_EQ(setHostValue(a.unit, hostTestEffect::kGain, 0.8f), noErr);
    ASSERT_EQ(setHostValue(a.unit, hostTestEffect::kMode, 2.0f), noErr);
    char name[] = "Mine";
    a.effect->setProgramName(name);
    Owned<CFPropertyListRef> state(saveState(a.unit));
    ASSERT_TRUE(state);
    const auto dict = static_cast<CFDictionaryRef>(state.get());
    Owned<CFStringRef> chunkKey(key("mChunkData"));
    // A Get call lends the chunk: it lives as long as the dictionary and must not be wrapped in
    // Owned.
    CFTypeRef chunk = CFDictionaryGetValue(dict, chunkKey.get());
    ASSERT_TRUE(chunk);
    ASSERT_EQ(CFGetTypeID(chunk), CFDataGetTypeID());
    EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(chunk)), hostTestEffect::kChunkSize);

    HostTestUnit b;
    b.effect->recordCalls = true;
    ASSERT_EQ(restoreState(b.unit, state.get()), noErr);
    // The 0.8 was set by the host on the first instance. An exact match means that the chunk
    // carries the float without loss.
    EXPECT_EQ(b.effect->getParameter(hostTestEffect::kGain), 0.8f);
    // Saved as host index 2 of 3 values, which is 2/2 = 1.0 on the effect's scale.
    EXPECT_EQ(b.effect->getParameter(hostTestEffect::kMode), 1.0f);
    char restored[32] = "";
    b.effect->getProgramName(restored);
    EXPECT_STREQ(restored, "Mine");
    // Processing resumes last, after the restored values are in place.
    EXPECT_EQ(b.effect->calls.back(), "resume");
}

TEST(HostState, AStateWithKeysOfTheWrongTypeOrNoChunkIsRefusedWhole)
{
    HostTestUnit a;
    ASSERT_EQ(setHostValue(a.unit, hostTestEffect::kGain, 0.8f), noErr);
    Owned<CFPropertyListRef> saved(saveState(a.unit));
    // The copy can be edited while saved keeps the good chunk, which is put back further down.
    Owned<CFMutableDictionaryRef> state(
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved.get())));
    Owned<CFStringRef> chunkKey(key("mChunkData")), presetKey(key("mCurPreset"));
    Owned<CFStringRef> notData(key("not data"));
    // The C type has to match kCFNumberLongType, because CFNumberCreate reads that many bytes
    // through the pointer.
    const long two = 2;
    Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberLongType, &two));

    HostTestUnit b;
    b.effect->recordCalls = true;
    CFDictionarySetValue(state.get(), chunkKey.get(), notData.get());
    EXPECT_EQ(restoreState(b.unit, state.get()), kAudioUnitErr_InvalidPropertyValue);
    // Now the chunk is missing but the program number is valid. The whole state must still be
    // refused, so the program may not switch to 2 before the chunk has been checked.
    CFDictionaryRemoveValue(state.get(), chunkKey.get());
    CFDictionarySetValue(state.get(), presetKey.get(), number.get());
    EXPECT_EQ(restoreState(b.unit, state.get()), kAudioUnitErr_InvalidPropertyValue);
    // Nothing was applied: no program change, no chunk, no resume.
    EXPECT_TRUE(b.effect->calls.empty());
    EXPECT_EQ(b.effect->getParameter(hostTestEffect::kGain), 0.5f);
    EXPECT_EQ(b.effect->getProgram(), 0);

    // With the chunk back, a number under "mCurPreset" selects the program.
    CFDictionarySetValue(
        state.get(), chunkKey.get(),
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(saved.get()), chunkKey.get()));
    // The reverse case: a good chunk with a string where the number belongs. Each key is checked
    // for its type, and one bad key is enough to refuse the state.
    CFDictionarySetValue(state.get(), presetKey.get(), notData.get());
    EXPECT_EQ(restoreState(b.unit, state.get()), kAudioUnitErr_InvalidPropertyValue);
    CFDictionarySetValue(state.get(), presetKey.get(), number.get());
    ASSERT_EQ(restoreState(b.unit, state.get()), noErr);
    EXPECT_EQ(b.effect->getProgram(), 2);
    // Program 2 is selected and the gain is still the saved 0.8, so the chunk's values are what
    // remain once both keys are applied.
    EXPECT_EQ(b.effect->getParameter(hostTestEffect::kGain), 0.8f);
}

// ---- Edits from the editor ----

// An editor link that records what the effect tells it.
class FakeEditorLink : public AEffEditorLink
{
public:
    FakeEditorLink()
    {
        // The C callback has no object of its own, so this is passed as user data and heard()
        // casts it back. The link must therefore stay at the same address until the listener is
        // disposed.
        EXPECT_EQ(AUListenerCreate(&FakeEditorLink::heard, this, nullptr, nullptr, 0.0f, &listener),
                  noErr);
    }
    ~FakeEditorLink() { AUListenerDispose(listener); }
    void effectDestroyed() override { destroyed = true; }
    AUParameterListenerRef parameterListener() override { return listener; }
    void tellGesture(const CAAUParameter& parameter, bool begin) override
    {
        // True marks the start of a gesture and false its end, so the order of the entries shows
        // whether they pair up.
        gestures.emplace_back(parameter.mParameterID, begin);
    }
    static void heard(void* self, void*, const AudioUnitParameter*, AudioUnitParameterValue)
    {
        ++static_cast<FakeEditorLink*>(self)->echoes;
    }

    AUParameterListenerRef listener = nullptr;
    bool destroyed = false;
    int echoes = 0;
    std::vector<std::pair<AudioUnitParameterID, bool>> gestures;
};

// Collects what a host would hear. Events keep their order across types, while values has one
// entry per value change.
struct HeardEvents
{
    std::vector<std::pair<AudioUnitEventType, AudioUnitParameterID>> events;
    std::vector<AudioUnitParameterValue> values;
    static void proc(void* self, void*, const AudioUnitEvent* event, UInt64,
                     AudioUnitParameterValue value)
    {
        auto* heard = static_cast<HeardEvents*>(self);
        // Reading mParameter from the union is valid because the fixture registers gesture and
        // value change events, which all carry a parameter.
        heard->events.emplace_back(event->mEventType, event->mArgument.mParameter.mParameterID);
        // A gesture event has no value of its own to record.
        if (event->mEventType == kAudioUnitEvent_ParameterValueChange)
            heard->values.push_back(value);
    }
};

class HostEditing : public ::testing::Test
{
protected:
    FakeEditorLink link_; // outlives the unit, as an editor is detached before it goes
    HostTestUnit unit_;
    HeardEvents heard_;
    AUEventListenerRef hostListener_ = nullptr;

    void SetUp() override
    {
        // The tests read heard_ right after the edits without running a run loop in between, so
        // they count on the events having been delivered by then.
        ASSERT_EQ(AUEventListenerCreate(&HeardEvents::proc, &heard_, nullptr, nullptr, 0.0f, 0.0f,
                                        &hostListener_),
                  noErr);
        for (AudioUnitEventType type :
             {kAudioUnitEvent_BeginParameterChangeGesture,
              kAudioUnitEvent_EndParameterChangeGesture, kAudioUnitEvent_ParameterValueChange})
        {
            AudioUnitEvent event{};
            event.mEventType = type;
            // The fields are unit, parameter id, scope and element. Just the mode parameter is
            // registered, so a test that edits another one would hear nothing here.
            event.mArgument.mParameter = {unit_.unit, hostTestEffect::kMode, kAudioUnitScope_Global,
                                          0};
            ASSERT_EQ(AUEventListenerAddEventType(hostListener_, nullptr, &event), noErr);
        }
    }
    // Runs before the members are destroyed, so the listener is gone while heard_, which it points
    // to, still exists. An event listener is disposed with the same call as a parameter listener.
    void TearDown() override { AUListenerDispose(hostListener_); }
};

// Without an attached editor even setParameterAutomated leaves the value alone. beginEdit returns
// false here and in the attached case alike, so its result does not tell whether a gesture was
// sent.
TEST_F(HostEditing, WithoutAnEditorEditsDoNothing)
{
    unit_.effect->setParameterAutomated(hostTestEffect::kMode, 1.0f);
    EXPECT_FALSE(unit_.effect->beginEdit(hostTestEffect::kMode));
    EXPECT_EQ(unit_.effect->getParameter(hostTestEffect::kMode), 0.0f);
    EXPECT_TRUE(heard_.events.empty());
}

TEST_F(HostEditing, AGestureReachesTheViewAndTheHostAndTheValueTravelsAsAutomation)
{
    unit_.effect->attachEditor(nullptr, &link_);
    EXPECT_FALSE(unit_.effect->beginEdit(hostTestEffect::kMode));
    unit_.effect->setParameterAutomated(hostTestEffect::kMode, 0.5f); // host value 1.0
    EXPECT_FALSE(unit_.effect->endEdit(hostTestEffect::kMode));
    EXPECT_EQ(unit_.effect->getParameter(hostTestEffect::kMode), 0.5f);
    EXPECT_EQ(hostValue(unit_.unit, hostTestEffect::kMode), 1.0f);
    EXPECT_EQ(link_.gestures, (std::vector<std::pair<AudioUnitParameterID, bool>>{
                                  {hostTestEffect::kMode, true}, {hostTestEffect::kMode, false}}));
    // The value change has to lie between begin and end, as a host that records automation uses
    // the gesture to bracket the edit.
    EXPECT_EQ(heard_.events,
              (std::vector<std::pair<AudioUnitEventType, AudioUnitParameterID>>{
                  {kAudioUnitEvent_BeginParameterChangeGesture, hostTestEffect::kMode},
                  {kAudioUnitEvent_ParameterValueChange, hostTestEffect::kMode},
                  {kAudioUnitEvent_EndParameterChangeGesture, hostTestEffect::kMode}}));
    // The host hears its own scale: the effect's 0.5 arrives as index 1.0.
    EXPECT_EQ(heard_.values, std::vector<AudioUnitParameterValue>{1.0f});
    EXPECT_EQ(link_.echoes, 0); // the editor is not told of its own change
    // Indices beyond the table are ignored by the gestures.
    EXPECT_FALSE(unit_.effect->beginEdit(9999));
    // Still the begin and end from above; the call with 9999 added no entry.
    EXPECT_EQ(link_.gestures.size(), 2u);
}

TEST(HostEditorLink, ClosingTheUnitTellsTheAttachedEditor)
{
    // Declared outside the inner block so that the unit is destroyed first and can still call a
    // living link. The check inside the block shows that attaching alone does not set the flag.
    FakeEditorLink link;
    {
        HostTestUnit unit;
        unit.effect->attachEditor(nullptr, &link);
        EXPECT_FALSE(link.destroyed);
    }
    EXPECT_TRUE(link.destroyed);
}

} // namespace
