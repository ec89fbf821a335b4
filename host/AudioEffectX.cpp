// The effect base class: construction, host detection, the default behaviour of the effect
// interface, the program names, latency and the editor hand-over.
#include "AudioEffectX.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// ---- EffectEditorMailbox ----

EffectEditorMailbox::EffectEditorMailbox(VstInt32 count)
    : numParams_(std::max<VstInt32>(count, 0)), numWords_((numParams_ + 63) / 64),
      words_(new std::atomic<std::uint64_t>[static_cast<std::size_t>(
          std::max<VstInt32>(numWords_, 1))])
{
    // The array from new[] may hold unset values, so every word is stored once. The word count
    // rounds up, 65 parameters giving two, and an effect with no parameters still gets one word.
    for (VstInt32 w = 0; w < std::max<VstInt32>(numWords_, 1); ++w)
        words_[w].store(0);
}

// Posts coalesce: parameter 70 sets bit 6 of word 1, and posting it again before the next drain
// leaves that one bit set. An index out of range is ignored.
void EffectEditorMailbox::postParameter(VstInt32 index) noexcept
{
    if (index < 0 || index >= numParams_)
        return;
    // Release: the drain that takes the bit also sees the value stored before this post.
    words_[index / 64].fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_release);
}

void EffectEditorMailbox::postUpdateAll() noexcept
{
    updateAllPending_.store(true, std::memory_order_release);
}

void EffectEditorMailbox::clear() noexcept
{
    updateAllPending_.store(false, std::memory_order_relaxed);
    for (VstInt32 w = 0; w < numWords_; ++w)
        words_[w].store(0, std::memory_order_relaxed);
}

bool EffectEditorMailbox::hasPending() const noexcept
{
    if (updateAllPending_.load(std::memory_order_acquire))
        return true;
    for (VstInt32 w = 0; w < numWords_; ++w)
        if (words_[w].load(std::memory_order_acquire) != 0)
            return true;
    return false;
}

// ---- Construction ----

namespace
{

CFStringRef makeMacRomanString(const char* text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingMacRoman);
}

// A null text matches nothing, which detectHost relies on when the host reports no version.
bool startsWith(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool contains(const char* text, const char* part)
{
    return text && std::strstr(text, part);
}

} // namespace

AudioEffectX::AudioEffectX(AudioUnit instance, const AudioEffectIdentity& identity,
                           VstInt32 programs, VstInt32 params)
    : AUBase(instance, 1, 1, 0, 0),
      numPrograms_(std::clamp<VstInt32>(programs, 0, kMaxEffectPresets)),
      numParams_(std::max<VstInt32>(params, 0)),
      parameterNames_(
          new std::atomic<CFStringRef>[static_cast<std::size_t>(std::max<VstInt32>(params, 1))]),
      audioUnit_(instance), numPresets_(std::clamp<VstInt32>(programs, 0, kMaxEffectPresets)),
      editorMailbox_(params), identity_(identity)
{
    // The elements must exist first: the sample rate is read from output 0, and the parameter loop
    // below writes to the global scope.
    CreateElements();
    for (VstInt32 i = 0; i < numParams_; ++i)
        parameterNames_[i].store(nullptr);
    sampleRate_ = static_cast<float>(GetOutput(0)->GetStreamFormat().mSampleRate);
    // Slots past numPrograms_ also start with a null name, so the destructor can walk the whole
    // array and release only the names that were made.
    for (VstInt32 i = 0; i < kMaxEffectPresets; ++i)
        presets_[i] = AUPreset{i, nullptr};
    // Placeholder names, since a derived class's getProgramName cannot be reached while this
    // constructor runs; rebuildProgramNames replaces them later.
    for (VstInt32 i = 0; i < numPrograms_; ++i)
        presets_[i].presetName = makeMacRomanString("Default");
    for (VstInt32 i = 0; i < numParams_; ++i)
        AUBase::SetParameter(static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, 0.0f,
                             0);
    detectHost();
    SetMaxFramesPerSlice(4096);
}

AudioEffectX::~AudioEffectX()
{
    // The link clears the editor's effect_ before anything is released, so an editor that outlives
    // the effect finds null and does not call back into it.
    if (editorLink_)
        editorLink_->effectDestroyed();
    editorLink_ = nullptr;
    editor_ = nullptr;
    for (VstInt32 i = 0; i < numParams_; ++i)
        if (CFStringRef name = parameterNames_[i].load())
            CFRelease(name);
    for (VstInt32 i = 0; i < kMaxEffectPresets; ++i)
        if (presets_[i].presetName)
            CFRelease(presets_[i].presetName);
}

void AudioEffectX::storeHostValue(VstInt32 index, float normalised)
{
    if (index < 0 || index >= numParams_)
        return;
    // A conversion that gives NaN or infinity is stored as 0, so neither reaches the global
    // element through this method.
    const float value = toHostValue(index, normalised);
    Globals()->SetParameterIfExists(static_cast<AudioUnitParameterID>(index),
                                    std::isfinite(value) ? value : 0.0f);
}

float AudioEffectX::storedHostValue(VstInt32 index)
{
    // Starting from NaN lets a caller tell an index out of range from a parameter whose stored
    // value is 0.
    AudioUnitParameterValue value = std::numeric_limits<float>::quiet_NaN();
    if (index >= 0 && index < numParams_)
        Globals()->GetParameterIfExists(static_cast<AudioUnitParameterID>(index), value);
    return value;
}

void AudioEffectX::getHostBundleInfo(const char** identifier, const char** version)
{
    // The returned pointers refer to these per-thread buffers, so they stay readable after the
    // call, but the next call on the same thread overwrites them. Text that does not fit in 255
    // bytes with its terminator counts as absent.
    thread_local char identifierText[255];
    thread_local char versionText[255];
    *identifier = nullptr;
    *version = nullptr;
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return;
    CFStringRef id = CFBundleGetIdentifier(bundle);
    if (!id ||
        !CFStringGetCString(id, identifierText, sizeof identifierText, kCFStringEncodingMacRoman))
        return;
    *identifier = identifierText;
    CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleVersionKey);
    if (v && CFGetTypeID(v) == CFStringGetTypeID() &&
        CFStringGetCString(static_cast<CFStringRef>(v), versionText, sizeof versionText,
                           kCFStringEncodingMacRoman))
        *version = versionText;
}

// Host-specific behaviour is keyed on the host application's identity; the first rule that
// matches applies.
void AudioEffectX::detectHost()
{
    const char* id = nullptr;
    const char* version = nullptr;
    getHostBundleInfo(&id, &version);
    // Without an identifier no rule can match, and every host flag keeps its initial value.
    if (!id)
        return;
    if (std::strcmp(id, "de.TCWorks.SparkXL") == 0)
    {
        hostIsSparkXL_ = true;
    }
    else if (std::strcmp(id, "com.motu.DigitalPerformer") == 0 && version)
    {
        hostIsDigitalPerformer_ = true;
        hostIsDP41_ = startsWith(version, "4.1");
    }
    else if (contains(id, "apple.garageband") || contains(id, "apple.logic"))
    {
        hostIsLogicOrGarageBand_ = true;
    }
    else if (contains(id, "emagic.Logic"))
    {
        hostIsLogicOrGarageBand_ = true;
        // The dot keeps a version such as 60.1 from matching. This flag makes the editor repaint
        // its whole frame at the first timer idle.
        hostIsLogic6_ = startsWith(version, "6.");
    }
    else if (contains(id, ".aulab"))
    {
        hostIsAULab_ = true;
    }
}

// ---- Default behaviour of the effect interface ----

void AudioEffectX::setProgram(VstInt32 program)
{
    curProgram_ = program;
}
VstInt32 AudioEffectX::getProgram()
{
    return curProgram_;
}
void AudioEffectX::getProgramName(char*) {}
void AudioEffectX::setProgramName(char*) {}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= numPrograms_)
        return false;
    // getProgramName takes no index, so the program is switched for the query and then switched
    // back: with program 3 current, asking for 5 runs setProgram(5), then setProgram(3). If
    // getProgramName writes nothing, the caller's text keeps its content.
    const VstInt32 remembered = curProgram_;
    setProgram(index);
    getProgramName(text);
    setProgram(remembered);
    return true;
}

void AudioEffectX::setParameter(VstInt32, float) {}
float AudioEffectX::getParameter(VstInt32)
{
    return 0.0f;
}
float AudioEffectX::getParameterDefault(VstInt32)
{
    return 0.5f;
}
void AudioEffectX::getParameterLabel(VstInt32, char*) {}
void AudioEffectX::getParameterDisplay(VstInt32, char*) {}
void AudioEffectX::getParameterName(VstInt32, char*) {}
bool AudioEffectX::canParameterBeAutomated(VstInt32)
{
    return true;
}
VstInt32 AudioEffectX::getChunk(void**, bool)
{
    return 0;
}
VstInt32 AudioEffectX::setChunk(void*, VstInt32, bool)
{
    return 0;
}
VstInt32 AudioEffectX::chunkSize(bool)
{
    return 0;
}
void AudioEffectX::suspend() {}
void AudioEffectX::resume() {}
void AudioEffectX::masterIdle() {}
void AudioEffectX::setSampleRate(float rate)
{
    sampleRate_ = rate;
}
bool AudioEffectX::preProcess()
{
    return true;
}
void AudioEffectX::setBlockSize(VstInt32 frames)
{
    blockSize_ = frames;
}
bool AudioEffectX::setBypass(bool)
{
    return false;
}
VstInt32 AudioEffectX::getGetTailSize()
{
    return 1;
}
VstInt32 AudioEffectX::getVendorVersion()
{
    return static_cast<VstInt32>(identity_.version);
}
VstInt32 AudioEffectX::getParameterNumValues(VstInt32)
{
    return 0;
}
bool AudioEffectX::getParameterValueText(VstInt32, VstInt32, char*)
{
    return false;
}

void AudioEffectX::getParameterDisplayForValue(VstInt32 index, float value, char* text)
{
    // getParameterDisplay is given no value and describes the current one, so it is used only on
    // an exact match. With 0.5 current, 0.5 gets the effect's own text and 0.25 goes to
    // float2string.
    if (value == getParameter(index))
        getParameterDisplay(index, text);
    else
        float2string(value, text);
}

// ---- Program names ----

void AudioEffectX::rebuildProgramNames()
{
    // Program names have at most 28 characters; the buffer is not reset between programs, so a
    // program that writes no name repeats the previous one.
    char name[64] = "Default";
    for (VstInt32 i = 0; i < numPresets_; ++i)
    {
        getProgramNameIndexed(0, i, name);
        name[sizeof name - 1] = 0;
        CFStringRef next = makeMacRomanString(name);
        if (presets_[i].presetName)
            CFRelease(presets_[i].presetName);
        presets_[i].presetName = next;
    }
}

void AudioEffectX::buildProgramNames()
{
    if (programNamesBuilt_)
        return;
    // Set before the rebuild, so a call that comes back here from setProgram or getProgramName
    // returns at once.
    programNamesBuilt_ = true;
    rebuildProgramNames();
}

bool AudioEffectX::updateDisplay()
{
    if (!IsInitialized())
        return false;
    // The names are replaced before the notification, so a listener that reads the presets in
    // response gets the new ones.
    rebuildProgramNames();
    PropertyChanged(kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0);
    return true;
}

// ---- Latency ----

double AudioEffectX::readOutputSampleRate()
{
    const double rate = GetOutput(0)->GetStreamFormat().mSampleRate;
    sampleRate_ = static_cast<float>(rate);
    return rate;
}

void AudioEffectX::setInitialDelay(VstInt32 samples)
{
    const double rate = readOutputSampleRate();
    // Latency is kept in seconds: 441 samples at 44100 Hz give 0.01. A rate that is not positive
    // gives 0 instead of being divided by. The host is not notified here; ioChanged does that.
    latencySeconds_ = rate > 0 ? samples / rate : 0.0;
}

bool AudioEffectX::ioChanged()
{
    PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    return true;
}

// ---- Editor link ----

void AudioEffectX::attachEditor(AEffGUIEditor* newEditor, AEffEditorLink* link) noexcept
{
    // A different editor's link is told to let go, which clears that editor's effect_. The same
    // link must be left alone: CreateUI sets effect_ before it calls this, so notifying it on a
    // repeated CreateUI would clear the pointer just set.
    if (editorLink_ && editorLink_ != link)
        editorLink_->effectDestroyed();
    editor_ = newEditor;
    editorLink_ = link;
    // The editor reads every value when it opens; older notifications are moot.
    editorMailbox_.clear();
}

// Sends no effectDestroyed, because the editor's detachFromEffect clears its own effect_
// afterwards. That method calls this only while editor() is still itself, so a replaced editor
// does not unhook its successor.
void AudioEffectX::detachEditor() noexcept
{
    editor_ = nullptr;
    editorLink_ = nullptr;
}
