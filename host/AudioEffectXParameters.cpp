// Audio Unit parameters, their information and value texts, factory presets, saved state and
// the editor's edit gestures.
#include "AudioEffectX.h"

#include "CAAUParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// The effect's text callbacks receive only a pointer, so these sizes are the room a display, label
// or name text has, terminator included.
constexpr UInt32 kDisplayBytes = 128;
constexpr UInt32 kLabelBytes = 64;
constexpr UInt32 kNameBytes = 24;

// The caller owns the result and must release it; it is null when the bytes cannot be read in the
// given encoding. Mac Roman, the default used for the effect's texts, assigns a character to each
// byte value.
CFStringRef makeString(const char* text, CFStringEncoding encoding = kCFStringEncodingMacRoman)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, encoding);
}

// Copies a CFString into `out` as UTF-8, cut at a character boundary to fit `capacity` bytes
// with the terminator.
void copyUtf8Cut(CFStringRef s, char* out, std::size_t capacity)
{
    out[0] = 0;
    if (!s || capacity == 0)
        return;
    const CFIndex length = CFStringGetLength(s);
    // Worst-case UTF-8 size plus the terminator, so the conversion below cannot fail for lack of
    // room.
    std::vector<char> full(static_cast<std::size_t>(
        CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1));
    if (!CFStringGetCString(s, full.data(), static_cast<CFIndex>(full.size()),
                            kCFStringEncodingUTF8))
        return;
    std::size_t n = std::strlen(full.data());
    if (n >= capacity)
    {
        n = capacity - 1;
        // full[n] is the first byte left out. If it is a continuation byte, the cut would split a
        // character, so n moves back to that character's lead byte. With capacity 4 and "abé" (61
        // 62 C3 A9), n starts at 3, sees A9, steps to 2, sees C3 and stops: "ab" is copied.
        while (n > 0 && (static_cast<unsigned char>(full[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, full.data(), n);
    out[n] = 0;
}

// The caller releases the key; the dictionary calls below need it only while they run.
CFStringRef keyString(const char* key)
{
    return makeString(key, kCFStringEncodingUTF8);
}

} // namespace

// ---- Conversions between the host's values and the effect's ----
// A parameter is discrete when getParameterNumValues gives N > 0; the host sees it as an index
// 0..N-1. Continuous parameters pass their normalised value.

float AudioEffectX::toHostValue(VstInt32 index, float normalised)
{
    const VstInt32 n = getParameterNumValues(index);
    if (n <= 0)
        return normalised;
    // With a single value, index 0 is the only answer.
    if (n < 2)
        return 0.0f;
    // Rounds to the nearest index: with N = 5, 0.6 becomes floor(2.4 + 0.5) = 2.
    const float v = std::floor(normalised * static_cast<float>(n - 1) + 0.5f);
    // The finite test is needed because std::clamp lets a NaN through; such values become index 0.
    return std::isfinite(v) ? std::clamp(v, 0.0f, static_cast<float>(n - 1)) : 0.0f;
}

float AudioEffectX::fromHostValue(VstInt32 index, float hostValue)
{
    const VstInt32 n = getParameterNumValues(index);
    if (n <= 0)
        return std::clamp(hostValue, 0.0f, 1.0f);
    // One value means N - 1 is 0, which must not reach the division below.
    if (n < 2)
        return 0.0f;
    const float v = std::clamp(hostValue, 0.0f, static_cast<float>(n - 1));
    // Rounds to a whole index before dividing, so the effect only sees exact steps: with N = 5,
    // host value 2.4 becomes 2 / 4 = 0.5, which toHostValue turns back into 2.
    return std::floor(v + 0.5f) / static_cast<float>(n - 1);
}

// ---- Parameter values ----

// In the global scope only the table's ids exist: others are refused, so that no host can make
// the base storage (and the saved states) grow.
OSStatus AudioEffectX::GetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                    AudioUnitElement element, Float32& outValue)
{
    if (scope != kAudioUnitScope_Global)
        return AUBase::GetParameter(id, scope, element, outValue);
    // The id is unsigned, so this one comparison guards both ends of the range before the cast to
    // a signed index.
    if (id >= static_cast<UInt32>(numParams_))
        return kAudioUnitErr_InvalidParameter;
    const VstInt32 index = static_cast<VstInt32>(id);
    // Read from the effect on each call; for global parameters AUBase's own storage is not
    // consulted.
    outValue = toHostValue(index, getParameter(index));
    return noErr;
}

// A host value reaches the effect at once on the calling thread. A value that is not finite is
// refused; others are clamped to the parameter's range first.
OSStatus AudioEffectX::SetParameter(AudioUnitParameterID id, AudioUnitScope scope,
                                    AudioUnitElement element, Float32 value,
                                    UInt32 bufferOffsetInFrames)
{
    // Only this path uses bufferOffsetInFrames; a global value is applied without regard to it.
    if (scope != kAudioUnitScope_Global)
        return AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
    if (id >= static_cast<UInt32>(numParams_))
        return kAudioUnitErr_InvalidParameter;
    // Must come before fromHostValue, whose clamp would pass a NaN on to the effect.
    if (!std::isfinite(value))
        return kAudioUnitErr_InvalidParameterValue;
    const VstInt32 index = static_cast<VstInt32>(id);
    setParameter(index, fromHostValue(index, value));
    return noErr;
}

// Returns a reference that the cache keeps, so callers must not release it. While the slot is
// filled the effect is not asked for the name again. The index is not checked here and must lie
// within the table.
CFStringRef AudioEffectX::cachedParameterName(VstInt32 index)
{
    CFStringRef name = parameterNames_[index].load(std::memory_order_acquire);
    if (name)
        return name;
    char text[kNameBytes] = {};
    getParameterName(index, text);
    text[kNameBytes - 1] = 0;
    CFStringRef made = makeString(text);
    if (!made)
        made = makeString("");
    // Two threads may both find the slot empty and build a string. The exchange lets one win; for
    // the loser it puts the winner's pointer in `expected`, so the loser releases its own copy and
    // both return the same object.
    CFStringRef expected = nullptr;
    if (parameterNames_[index].compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    CFRelease(made);
    return expected;
}

// An id past the table still gets a description, the generic one at the end, although GetParameter
// and SetParameter refuse it.
OSStatus AudioEffectX::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                        AudioUnitParameterInfo& outInfo)
{
    if (scope != kAudioUnitScope_Global)
        return kAudioUnitErr_InvalidParameter;
    // Capped so that a large id stays positive after the cast: 0xFFFFFFFF becomes 2147483647, not
    // -1.
    const VstInt32 index = static_cast<VstInt32>(std::min<UInt32>(id, INT32_MAX));
    outInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    // This flag depends on when the host asks: the same parameter is described differently before
    // and after initialisation.
    if (!IsInitialized())
        outInfo.flags |= kAudioUnitParameterFlag_IsGlobalMeta;
    if (!canParameterBeAutomated(index))
        outInfo.flags |= kAudioUnitParameterFlag_NonRealTime;

    if (id < static_cast<UInt32>(numParams_))
    {
        CFStringRef name = cachedParameterName(index);
        // CFNameRelease is left out on purpose of ownership: the name belongs to the cache, and a
        // host releasing it would leave the cache with a dangling pointer.
        outInfo.flags |=
            kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_ValuesHaveStrings;
        outInfo.cfNameString = name;
        copyUtf8Cut(name, outInfo.name, sizeof outInfo.name);
        const VstInt32 n = getParameterNumValues(index);
        if (n > 0)
        {
            // The range is in indices, as in toHostValue: N = 5 gives 0..4, and the default is
            // converted the same way.
            outInfo.unit = kAudioUnitParameterUnit_Indexed;
            outInfo.minValue = 0;
            outInfo.maxValue = static_cast<float>(n - 1);
            outInfo.defaultValue = toHostValue(index, getParameterDefault(index));
        }
        else
        {
            // The host flag changes only the unit; the range stays 0..1 either way.
            outInfo.unit =
                hostIsDP41_ ? kAudioUnitParameterUnit_Rate : kAudioUnitParameterUnit_Generic;
            outInfo.minValue = 0;
            outInfo.maxValue = 1;
            outInfo.defaultValue = getParameterDefault(index);
        }
        return noErr;
    }

    // Here the string is made afresh for each call, so CFNameRelease hands its release to the
    // host.
    outInfo.flags |=
        kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease;
    outInfo.cfNameString = makeString("Generic");
    std::snprintf(outInfo.name, sizeof outInfo.name, "Generic");
    outInfo.unit = kAudioUnitParameterUnit_Generic;
    outInfo.minValue = 0;
    outInfo.maxValue = 1;
    outInfo.defaultValue = getParameterDefault(index);
    return noErr;
}

// ---- Value texts ----

// The host's text of a value: the effect's display text, a blank and its unit. A value other
// than the current one is formatted without being set, so asking changes nothing; it reads as
// the value that setting it would hold.
OSStatus AudioEffectX::formatParameterValueText(VstInt32 id, const Float32* value, char* text,
                                                std::size_t capacity)
{
    if (id < 0 || id >= numParams_)
        return kAudioUnitErr_InvalidParameter;
    char display[kDisplayBytes] = {};
    char label[kLabelBytes] = {};
    if (!value)
    {
        getParameterDisplay(id, display);
        getParameterLabel(id, label);
    }
    else
    {
        const float v = *value;
        if (!std::isfinite(v))
            return kAudioUnitErr_InvalidParameterValue;
        // The value SetParameter would hold: the host value clamped into the parameter's range,
        // and for a discrete parameter the nearest index.
        const float x = fromHostValue(id, v);
        const VstInt32 n = getParameterNumValues(id);
        if (n <= 0 ||
            !getParameterValueText(id, static_cast<VstInt32>(toHostValue(id, x)), display))
        {
            getParameterDisplayForValue(id, x, display);
            getParameterLabel(id, label);
        }
    }
    display[kDisplayBytes - 1] = 0;
    label[kLabelBytes - 1] = 0;
    std::snprintf(text, capacity, "%s %s", display, label);
    return noErr;
}

// ---- Factory presets ----

OSStatus AudioEffectX::GetPresets(CFArrayRef* outData) const
{
    if (numPrograms_ == 0)
        return kAudioUnitErr_InvalidProperty;
    // A null outData only asks whether there are presets, so nothing is created.
    if (!outData)
        return noErr;
    // The array is created without callbacks and holds bare pointers into presets_: nothing is
    // copied or retained, so those records must outlive it. The caller releases the array itself.
    const void* records[kMaxEffectPresets];
    for (VstInt32 i = 0; i < numPresets_; ++i)
        records[i] = &presets_[i];
    *outData = CFArrayCreate(kCFAllocatorDefault, records, numPresets_, nullptr);
    return noErr;
}

OSStatus AudioEffectX::NewFactoryPresetSet(const AUPreset& preset)
{
    if (numPresets_ < 1)
        return kAudioUnitErr_InvalidPropertyValue;
    for (VstInt32 i = 0; i < numPresets_; ++i)
    {
        // Presets are matched by number alone; the name the host passes is ignored.
        if (presets_[i].presetNumber != preset.presetNumber)
            continue;
        bool refresh = true;
        loadFactoryPreset(i, &refresh);
        // Passes the effect's own record rather than the host's, so the current preset carries the
        // name from the table.
        SetAFactoryPresetAsCurrent(presets_[i]);
        return noErr;
    }
    return kAudioUnitErr_InvalidPropertyValue;
}

// ---- Saved state ----

OSStatus AudioEffectX::SaveState(CFPropertyListRef* outData)
{
    CFPropertyListRef base = nullptr;
    if (const OSStatus status = AUBase::SaveState(&base))
        return status;
    // The keys are added to a mutable copy; the base state is owned here and is released once
    // copied.
    CFMutableDictionaryRef state =
        CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(base));
    CFRelease(base);
    if (!state)
        return kAudio_MemFullError;
    void* data = nullptr;
    // Asks for the program form, the one RestoreState tests first. CFDataCreate copies the bytes,
    // so the saved state does not depend on the effect's buffer afterwards.
    const VstInt32 size = getChunk(&data, true);
    if (size > 0 && data)
    {
        CFDataRef chunk = CFDataCreate(kCFAllocatorDefault, static_cast<const UInt8*>(data), size);
        CFStringRef key = keyString("mChunkData");
        // The dictionary retains both key and chunk, so the local references are released right
        // after.
        CFDictionarySetValue(state, key, chunk);
        CFRelease(key);
        CFRelease(chunk);
    }
    *outData = state;
    return noErr;
}

// A state is applied whole or not at all: the keys the effect adds are checked here and the
// standard ones by AUBase::RestoreState, all before anything changes, so a refused state leaves
// the values, the present preset and the base storage as they were.
OSStatus AudioEffectX::RestoreState(CFPropertyListRef inData)
{
    // The type has to be known before the cast to a dictionary below.
    if (!inData || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    const auto state = static_cast<CFDictionaryRef>(inData);

    CFStringRef presetKey = keyString("mCurPreset");
    // A borrowed reference, valid as long as inData, so it is not released; the same holds for the
    // chunk.
    CFTypeRef preset = CFDictionaryGetValue(state, presetKey);
    CFRelease(presetKey);
    long number = 0;
    // A missing preset number is accepted and leaves the program alone; one of the wrong type
    // refuses the whole state.
    if (preset && (CFGetTypeID(preset) != CFNumberGetTypeID() ||
                   !CFNumberGetValue(static_cast<CFNumberRef>(preset), kCFNumberLongType, &number)))
        return kAudioUnitErr_InvalidPropertyValue;

    // The chunk must have the size of one of the effect's forms (when it has chunks at all).
    CFStringRef chunkKey = keyString("mChunkData");
    CFTypeRef chunk = CFDictionaryGetValue(state, chunkKey);
    CFRelease(chunkKey);
    const VstInt32 programSize = chunkSize(true);
    const VstInt32 bankSize = chunkSize(false);
    const bool keepsChunks = programSize > 0 || bankSize > 0;
    bool isPreset = true;
    if (keepsChunks)
    {
        if (!chunk || CFGetTypeID(chunk) != CFDataGetTypeID())
            return kAudioUnitErr_InvalidPropertyValue;
        const CFIndex length = CFDataGetLength(static_cast<CFDataRef>(chunk));
        // The length alone tells the forms apart. The program form is tested first, so it wins if
        // both sizes are equal.
        if (programSize > 0 && length == programSize)
            isPreset = true;
        else if (bankSize > 0 && length == bankSize)
            isPreset = false;
        else
            return kAudioUnitErr_InvalidPropertyValue;
    }

    // The last step that can refuse the state; what follows changes the effect and reports no
    // failure.
    if (const OSStatus status = AUBase::RestoreState(inData))
        return status;
    // The program is selected before the chunk is applied, so the saved chunk has the last word.
    // The clamp keeps a wide number from wrapping: 2^32 becomes INT32_MAX, not 0.
    if (preset)
        setProgram(static_cast<VstInt32>(std::clamp<long>(number, INT32_MIN, INT32_MAX)));
    if (keepsChunks)
    {
        // The effect gets a copy it may read in place; the dictionary stays untouched.
        const auto data = static_cast<CFDataRef>(chunk);
        std::vector<UInt8> bytes(CFDataGetBytePtr(data),
                                 CFDataGetBytePtr(data) + CFDataGetLength(data));
        setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), isPreset);
    }
    return noErr;
}

// ---- Edits from the editor ----

void AudioEffectX::setParameterAutomated(VstInt32 index, float value)
{
    // An index outside the table has no host parameter to notify, so the value goes straight to
    // the effect.
    if (index < 0 || index >= numParams_)
    {
        setParameter(index, value);
        return;
    }
    if (!editorLink_)
        return;
    CAAUParameter parameter(audioUnit_, static_cast<AudioUnitParameterID>(index),
                            kAudioUnitScope_Global, 0);
    // Maps the editor's 0..1 onto the host's range: for a parameter with 5 values, 0.6 becomes
    // 2.4, which fromHostValue later rounds to index 2.
    const float v =
        parameter.GetMinValue() + (parameter.GetMaxValue() - parameter.GetMinValue()) * value;
    // The change goes through the Audio Unit, so it comes back to the effect by way of
    // SetParameter. Naming the listener and this object as the sender spares them a notice of
    // their own change.
    AUParameterSet(editorLink_->parameterListener(), this, &parameter, v, 0);
}

// Needs a valid index and an editor link; beginEdit and endEdit check both before calling.
void AudioEffectX::sendGesture(VstInt32 index, bool begin)
{
    CAAUParameter parameter(audioUnit_, static_cast<AudioUnitParameterID>(index),
                            kAudioUnitScope_Global, 0);
    editorLink_->tellGesture(parameter, begin);
    // The event record is a member that each gesture refills before sending.
    gestureEvent_.mEventType = begin ? kAudioUnitEvent_BeginParameterChangeGesture
                                     : kAudioUnitEvent_EndParameterChangeGesture;
    gestureEvent_.mArgument.mParameter = AudioUnitParameter{
        audioUnit_, static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0};
    // With no sending listener or object named, no listener is left out of the notice.
    AUEventListenerNotify(nullptr, nullptr, &gestureEvent_);
}

// The result is false whether or not a gesture was sent, so it says nothing about success.
bool AudioEffectX::beginEdit(VstInt32 index)
{
    if (index >= 0 && index < numParams_ && editorLink_)
        sendGesture(index, true);
    return false;
}

// Closes the gesture opened by beginEdit. No record of open gestures is kept here, so the caller
// must pair the two calls for the same index.
bool AudioEffectX::endEdit(VstInt32 index)
{
    if (index >= 0 && index < numParams_ && editorLink_)
        sendGesture(index, false);
    return false;
}
