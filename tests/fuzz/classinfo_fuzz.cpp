// The class-info restore through the AudioUnit C calls, with a dictionary built from the input:
// a restore applies the whole state or is refused and changes nothing, and a state that was
// applied saves a document that restores to the same document.
//
// Input: a first byte below 0x80 makes the rest a property list (XML or binary), restored as it
// is. Otherwise the next eight bytes choose, for each key of the unit's own saved state (in the
// order of kKeys), to keep it, remove it or replace it by a value of another type or by a
// program record or bank with bytes of the input laid over them; the values' bytes follow.
#include "fuzzTarget.h"

#include "ComponentBase.h"
#include "bwKQ.h"

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

const char* const kKeys[] = {"version", "type", "subtype",    "manufacturer",
                             "data",    "name", "mChunkData", "mCurPreset"};

AudioComponent equaliser()
{
    const AudioComponentDescription desc{kAudioUnitType_Effect, 0x62774B51 /* 'bwKQ' */,
                                         0x4272576C /* 'BrWl' */, 0, 0};
    return RegisterComponentEntry(&desc, &ComponentEntryPoint<bwKQ>::Dispatch,
                                  "Brimwell: bwKQ (fuzz)", 0x00010302);
}

CFStringRef key(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

struct Unit
{
    explicit Unit(AudioComponent component)
    {
        fuzzCheck(AudioComponentInstanceNew(component, &unit) == noErr, "the unit opens");
    }
    ~Unit() { AudioComponentInstanceDispose(unit); }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    CFDictionaryRef save() const
    {
        CFPropertyListRef state = nullptr;
        UInt32 size = sizeof state;
        fuzzCheck(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                       0, &state, &size) == noErr,
                  "the state can be saved");
        return static_cast<CFDictionaryRef>(state);
    }
    std::string savedXml() const
    {
        CFDictionaryRef state = save();
        CFDataRef xml =
            CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
        fuzzCheck(xml != nullptr, "a saved state can be written as XML");
        std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(xml)),
                         static_cast<size_t>(CFDataGetLength(xml)));
        CFRelease(xml);
        CFRelease(state);
        return text;
    }
    OSStatus restore(CFPropertyListRef state) const
    {
        return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                    &state, sizeof state);
    }

    AudioUnit unit = nullptr;
};

struct Fixture
{
    Fixture() : component(equaliser()), target(component), second(component)
    {
        // A unit's own state is the template the structured inputs change.
        Unit fresh(component);
        tmpl = fresh.save();
        void* object = nullptr;
        UInt32 size = sizeof object;
        AudioUnitGetProperty(fresh.unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0,
                             &object, &size);
        auto* effect = static_cast<bwKQ*>(static_cast<AudioEffectX*>(object));
        void* chunk = nullptr;
        const VstInt32 bankSize = effect->getChunk(&chunk, false);
        bank.assign(static_cast<UInt8*>(chunk), static_cast<UInt8*>(chunk) + bankSize);
        record.assign(bank.begin(), bank.begin() + kProgramRecordSize);
    }
    PlatformScopedPreferencesFolder preferences; // never the user's own "Init" preset
    AudioComponent component;
    Unit target;
    Unit second;
    CFDictionaryRef tmpl = nullptr;
    std::vector<UInt8> record;
    std::vector<UInt8> bank;
};

Fixture& fixture()
{
    static Fixture* f = new Fixture;
    return *f;
}

CFDataRef patched(std::vector<UInt8> bytes, FuzzReader& in)
{
    const std::size_t offset = in.integer(2) % bytes.size();
    const std::vector<UInt8> patch = in.bytes(in.integer(2));
    for (std::size_t i = 0; i < patch.size() && offset + i < bytes.size(); ++i)
        bytes[offset + i] = patch[i];
    return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

// The value an action puts under a key; null removes the key, kCFNull keeps it.
CFTypeRef valueFor(std::uint8_t action, FuzzReader& in, const Fixture& f)
{
    switch (action % 12)
    {
    case 0:
        return kCFNull;
    case 1:
        return nullptr;
    case 2:
    {
        const std::vector<std::uint8_t> text = in.bytes(in.byte());
        CFStringRef s = CFStringCreateWithBytes(
            nullptr, text.data(), static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
        return s ? static_cast<CFTypeRef>(s) : CFStringCreateWithCString(nullptr, "", 0);
    }
    case 3:
    {
        const SInt32 v = static_cast<SInt32>(in.integer(4));
        return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    }
    case 4:
    {
        const SInt64 v = static_cast<SInt64>(in.integer(8));
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    case 5:
    {
        const std::uint64_t bits = in.integer(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    case 6:
    {
        const std::vector<std::uint8_t> bytes = in.bytes(in.integer(2));
        return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    }
    case 7:
        return CFRetain(in.byte() & 1 ? kCFBooleanTrue : kCFBooleanFalse);
    case 8:
        return CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    case 9:
        return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                  &kCFTypeDictionaryValueCallBacks);
    case 10:
        return patched(f.record, in);
    default:
        return patched(f.bank, in);
    }
}

CFPropertyListRef stateFrom(const std::uint8_t* data, std::size_t size, const Fixture& f)
{
    FuzzReader in(data, size);
    if (in.byte() < 0x80)
    {
        const std::vector<std::uint8_t> bytes = in.rest();
        CFDataRef list = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
        CFPropertyListRef state =
            CFPropertyListCreateWithData(nullptr, list, kCFPropertyListImmutable, nullptr, nullptr);
        CFRelease(list);
        return state;
    }
    std::uint8_t actions[8];
    for (std::uint8_t& a : actions)
        a = in.byte();
    CFMutableDictionaryRef state = CFDictionaryCreateMutableCopy(nullptr, 0, f.tmpl);
    for (int k = 0; k < 8; ++k)
    {
        CFTypeRef value = valueFor(actions[k], in, f);
        if (value == kCFNull)
            continue;
        CFStringRef name = key(kKeys[k]);
        if (value)
        {
            CFDictionarySetValue(state, name, value);
            CFRelease(value);
        }
        else
        {
            CFDictionaryRemoveValue(state, name);
        }
        CFRelease(name);
    }
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = fixture();
    CFPropertyListRef state = stateFrom(data, size, f);
    const std::string before = f.target.savedXml();
    const OSStatus status = f.target.restore(state);
    if (state)
        CFRelease(state);
    if (status != noErr)
    {
        fuzzCheck(status == kAudioUnitErr_InvalidPropertyValue, "a refusal says -10851");
        fuzzCheck(f.target.savedXml() == before, "a refused state changes nothing");
        return 0;
    }
    // An applied state saves a document that restores to itself.
    CFDictionaryRef saved = f.target.save();
    fuzzCheck(f.second.restore(saved) == noErr, "a saved state restores");
    CFRelease(saved);
    fuzzCheck(f.second.savedXml() == f.target.savedXml(),
              "a saved state restores to the same document");
    return 0;
}
