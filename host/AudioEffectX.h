// AudioEffectX: the effect base class. Toward the effect class it is the VST 2.x effect
// interface (programs, normalised parameters with names and texts, chunks, suspend/resume,
// sample rate, block size, latency, value texts); toward the host it is an Audio Unit, built on
// AUBase, whose overrides translate every Audio Unit call into that interface.
//
// Threads: the render thread (ProcessBufferLists, setBypass), any host thread (parameters,
// properties, state, presets, initialisation) and the main thread (the editor). The fields that
// more than one of them touch are atomics; the editor is reached from the effect only through the
// wait-free mailbox below, never through `editor()` off the main thread.
#pragma once

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "AUBase.h"

#include <atomic>
#include <cstdint>
#include <memory>

typedef std::int32_t VstInt32;

class AEffGUIEditor;
class CAAUParameter;

// The editor as the effect sees it; the editor adapter implements it. Main thread only.
class AEffEditorLink
{
public:
    // The effect is going away: forget it.
    virtual void effectDestroyed() = 0;
    // The listener that sends the editor's automation (the view's parameter listener).
    virtual AUParameterListenerRef parameterListener() = 0;
    // Tells the host's view listener that a gesture on `parameter` begins or ends.
    virtual void tellGesture(const CAAUParameter& parameter, bool begin) = 0;

protected:
    ~AEffEditorLink() = default;
};

// Private Audio Unit property (global scope, element 0, read-only) whose value is the address of
// the effect object (sizeof(void*) bytes), so the editor in the same process can reach it.
enum
{
    kEffectInstanceProperty = 64000
};

// Largest number of programs the factory-preset records hold.
enum
{
    kMaxEffectPresets = 128
};

// Wait-free hand-over of "this parameter changed" and "refresh everything" from any thread to the
// editor on the main thread: one bit per parameter and one update-all flag. Posting never blocks
// or allocates; the main thread drains and then re-reads the values from the effect itself.
class EffectEditorMailbox
{
public:
    explicit EffectEditorMailbox(VstInt32 numParams);

    // Marks one parameter changed; any thread. Indices outside the table are ignored.
    void postParameter(VstInt32 index) noexcept;
    // Asks for a full refresh; any thread.
    void postUpdateAll() noexcept;

    // Main thread: takes everything posted so far. Returns true when a full refresh was asked for
    // (the parameter bits are then cleared too, since a refresh covers them); otherwise calls
    // fn(index) once for every parameter posted since the last drain, in ascending order.
    template <class Fn> bool drain(Fn&& fn);

    // Main thread: forgets everything posted so far (an editor that opens refreshes anyway).
    void clear() noexcept;

    bool hasPending() const noexcept;

private:
    VstInt32 numParams_;
    VstInt32 numWords_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
    std::atomic<bool> updateAllPending_{false};
};

// Who the effect is. The effect class hands it to AudioEffectX, so that the host layer names no
// product of its own.
struct AudioEffectIdentity
{
    // The plug-in bundle's identifier (a text that lives as long as the program); the effect's
    // icon is that bundle's resource "Icon.icns".
    const char* bundleIdentifier;
    // Subtype and manufacturer of the effect's one view component (type 'auvw').
    OSType viewSubtype;
    OSType manufacturer;
    // The component's and the vendor's version, 0xMMMMmmbb (1.3.2 is 0x00010302).
    UInt32 version;
};

class AudioEffectX : public AUBase
{
public:
    // Builds the Audio Unit side (one input and one output element, created at once), gives every
    // parameter id 0..numParams-1 a slot in the global scope, names every program "Default" and
    // detects the host application. numPrograms is at most kMaxEffectPresets; identity names
    // the effect's bundle, view component and version.
    AudioEffectX(AudioUnit instance, const AudioEffectIdentity& identity, VstInt32 numPrograms,
                 VstInt32 numParams);
    // Clears the attached editor's link to this effect and releases the name caches.
    ~AudioEffectX() override;

    // ---- AUBase overrides: life cycle, properties, render (the bridge) ----
    OSStatus Version() override;
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* inData, UInt32 inDataSize) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;
    bool BusCountWritable(AudioUnitScope scope) override;
    OSStatus SetBusCount(AudioUnitScope scope, UInt32 count) override;
    UInt32 GetNumCustomUIComponents() override;
    void GetUIComponentDescs(ComponentDescription* inDescArray) override;
    CFURLRef CopyIconLocation() override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const CAStreamBasicDescription& prevFormat,
                                const CAStreamBasicDescription& newFormat) override;
    OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                   UInt32 inSliceFramesToProcess,
                                   UInt32 inTotalBufferFrames) override;

    // ---- AUBase overrides: parameters, presets, saved state ----
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          Float32& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          Float32 value, UInt32 bufferOffsetInFrames) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& outInfo) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;
    OSStatus GetPresets(CFArrayRef* outData) const override;
    OSStatus NewFactoryPresetSet(const AUPreset& preset) override;

    // ---- The VST 2.x effect interface, in slot order ----

    // The render bridge: calls processReplacing with at most two channel pointers per side.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                        const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                        UInt32 frames);
    // Processes `frames` samples of the two input channels into the two output channels (a mono
    // side comes as two identical pointers; in place the input and output pointers are equal).
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) = 0;
    virtual void setProgram(VstInt32 program);
    virtual VstInt32 getProgram();
    // Writes the current program's name into `name` (at least 29 bytes); default: untouched.
    virtual void getProgramName(char* name);
    virtual void setProgramName(char* name);
    // Writes program `index`'s name into `text`; false (text untouched) outside 0..numPrograms-1.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    // Sets parameter `index` to the normalised `value` and applies it.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    virtual float getParameterDefault(VstInt32 index);
    // The texts below write into the caller's buffer: label (unit) 64 bytes, display 128 bytes,
    // name 24 bytes.
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    virtual bool canParameterBeAutomated(VstInt32 index);
    // Hands out the effect's state (isPreset: the current program only); returns its size in
    // bytes, 0 when there is none. The data stays owned by the effect.
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 size, bool isPreset);
    virtual void suspend();
    virtual void resume();
    // Rebuilds the factory-preset names and tells the host; false while uninitialised.
    virtual bool updateDisplay();
    virtual void masterIdle();
    virtual void setSampleRate(float rate);
    virtual bool preProcess();
    // Prepares the effect for blocks of up to `frames` frames: called off the render thread when
    // the unit is initialised and when the host's largest block changes while uninitialised.
    virtual void setBlockSize(VstInt32 frames);
    // Render thread, at the first block after bypass is switched: returns true when the effect
    // bypasses itself (it keeps being called and plays its input, keeping its latency); false
    // lets the adapter copy the input instead and not call the effect. Default: false.
    virtual bool setBypass(bool onOff);
    // Tells the host that the latency changed (after setInitialDelay).
    virtual bool ioChanged();
    // Stores the latency in samples at the current output rate; does not notify the host.
    virtual void setInitialDelay(VstInt32 samples);
    virtual VstInt32 getGetTailSize();
    // The identity's version.
    virtual VstInt32 getVendorVersion();
    // Edit gestures from the editor; always false.
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    // Value texts: each writes a terminated C string of at most 8 characters into a buffer of at
    // least 9 bytes.
    virtual void dB2string(float value, char* text);
    virtual void Hz2string(float samples, char* text);
    virtual void ms2string(float samples, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(VstInt32 value, char* text);
    // Number of discrete values of a parameter (0: continuous) and the text of one of them.
    virtual VstInt32 getParameterNumValues(VstInt32 index);
    virtual bool getParameterValueText(VstInt32 index, VstInt32 valueIndex, char* text);
    // Loads factory program `index` (0..numPrograms-1) into the current state.
    virtual void loadFactoryPreset(VstInt32 index, bool* refresh) = 0;
    // The display text parameter `index` would show at the normalised `value`, written into `text`
    // (128 bytes) without changing the effect. The host's value-text request uses it; the default
    // gives the current display when `value` is the current value and float2string(value) else.
    virtual void getParameterDisplayForValue(VstInt32 index, float value, char* text);
    // The size of the chunk setChunk loads in each form: one program (isPreset) or the whole
    // bank; 0 for a form the effect does not have. A restored state must carry a chunk of one
    // of these sizes; the default, 0 for both, means the effect keeps no chunk.
    virtual VstInt32 chunkSize(bool isPreset);

    // ---- Non-virtual operations ----

    // Fills the factory-preset names from the programs, once per object.
    void buildProgramNames();
    // The host application's bundle identifier and CFBundleVersion as Mac Roman C strings (at most
    // 254 characters each) in buffers of the calling thread, valid until its next call; null when
    // absent (without an identifier the version is not looked up).
    static void getHostBundleInfo(const char** identifier, const char** version);
    // Editor edits (main thread): sends the value through the parameter-listener service so that
    // the host records the automation; nothing without an editor.
    void setParameterAutomated(VstInt32 index, float value);

    // Editor link (main thread only): attachEditor sets `editor()` and remembers the link, through
    // which the destructor tells the editor that the effect is gone; detachEditor forgets both.
    void attachEditor(AEffGUIEditor* newEditor, AEffEditorLink* link) noexcept;
    void detachEditor() noexcept;

    // Effect -> editor notifications, any thread, wait-free: a parameter's value changed / every
    // value may have changed. The editor drains them on the main thread (editorMailbox.drain).
    void notifyEditorParameter(VstInt32 index) noexcept { editorMailbox_.postParameter(index); }
    void notifyEditorUpdateAll() noexcept { editorMailbox_.postUpdateAll(); }

    // Host value <-> normalised value of one parameter (discrete ones travel as indices).
    float toHostValue(VstInt32 index, float normalised);
    float fromHostValue(VstInt32 index, float hostValue);

    // Formats the text the host sees for parameter `id` at host value *value, as SetParameter
    // would hold it (clamped, a discrete one rounded to its nearest index; the current value when
    // null), into `text`, without changing the effect. -10878 for an id outside the table,
    // -66743 for a value that is not finite.
    OSStatus formatParameterValueText(VstInt32 id, const Float32* value, char* text,
                                      std::size_t capacity);

    // The sample rate of output element 0, also stored (as float) as `sampleRate()`; throws -10877
    // without that element.
    double readOutputSampleRate();

    // ---- Accessors ----
    VstInt32 numPrograms() const noexcept { return numPrograms_; }
    VstInt32 numParams() const noexcept { return numParams_; }
    // The open editor; main thread only. Null while no view is open.
    AEffGUIEditor* editor() const noexcept { return editor_; }
    // Hz: a float copy of output element 0's rate, the most recent one any thread stored.
    float sampleRate() const noexcept { return sampleRate_.load(std::memory_order_relaxed); }
    // The largest block the effect is prepared for, in frames.
    VstInt32 blockSize() const noexcept { return blockSize_.load(std::memory_order_relaxed); }
    // Channel counts the effect is built for, and whether the mono configurations are offered.
    VstInt32 numInputs() const noexcept { return numInputs_; }
    VstInt32 numOutputs() const noexcept { return numOutputs_; }
    bool supportsMono() const noexcept { return supportsMono_; }
    // The host application as the constructor recognised it (all false for an unknown host).
    bool hostIsLogic6() const noexcept { return hostIsLogic6_; }
    bool hostIsLogicOrGarageBand() const noexcept { return hostIsLogicOrGarageBand_; }
    bool hostIsAULab() const noexcept { return hostIsAULab_; }
    bool hostIsSparkXL() const noexcept { return hostIsSparkXL_; }
    bool hostIsDigitalPerformer() const noexcept { return hostIsDigitalPerformer_; }
    bool hostIsDP41() const noexcept { return hostIsDP41_; }
    // The effect -> editor mailbox: posted by notifyEditor*, drained by the editor.
    EffectEditorMailbox& editorMailbox() noexcept { return editorMailbox_; }

protected:
    // The channel counts and the mono configurations the effect is built for; set by the
    // effect's constructor, before the host asks for the channel table.
    void setNumInputs(VstInt32 inputs) noexcept { numInputs_ = inputs; }
    void setNumOutputs(VstInt32 outputs) noexcept { numOutputs_ = outputs; }
    void setSupportsMono(bool mono) noexcept { supportsMono_ = mono; }

    // Stores what the host sees of parameter `index` at the normalised value (an index for a
    // discrete parameter) in the base class's parameter storage of the global scope, so that a
    // saved state and every reader of that storage see the value that plays. The effect calls
    // it after every change of a value it holds. Ids outside the table are ignored (the storage
    // holds the table's ids only); a value that is not finite is stored as 0, since a saved
    // state cannot carry it. Lock free and allocation free; any thread.
    void storeHostValue(VstInt32 index, float normalised);
    // What the base class's storage holds for parameter `index` (a restored state's `data` puts
    // the host's values there before the chunk is loaded); NaN for an id outside the table.
    float storedHostValue(VstInt32 index);

private:
    void detectHost();
    void rebuildProgramNames();
    // Passes the scheduled values that the base class stored at a slice start (or, with
    // afterBlock, those due at or after the block's end) to setParameter.
    void forwardScheduledParameters(UInt32 sliceStart, UInt32 blockFrames, bool afterBlock);
    // One block of the render bridge without the silence rule: the bypass copy or the effect.
    OSStatus renderBlock(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                         UInt32 frames);
    void copyBypassed(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 frames);
    // The silence rule: whether a silent input may be skipped now, and what a rendered block
    // (of a silent input or not) says about the ring-out.
    bool hasRungOut() const;
    void followRingOut(bool silentInput, const AudioBufferList& output, UInt32 frames);
    // One past the last frame from `first` on at which some output sample is not below
    // kQuietLevel (NaN included); `first` when there is none.
    static UInt32 loudFramesEnd(const AudioBufferList& output, UInt32 first, UInt32 frames);
    void sendGesture(VstInt32 index, bool begin);
    CFStringRef cachedParameterName(VstInt32 index);

    // ---- Fields (the accessors above are their only way out) ----
    VstInt32 numPrograms_;
    VstInt32 numParams_;
    VstInt32 curProgram_ = 0;
    // The open editor; main thread only. Null while no view is open.
    AEffGUIEditor* editor_ = nullptr;
    AUPreset presets_[kMaxEffectPresets];
    bool hostIsLogic6_ = false;
    bool hostIsLogicOrGarageBand_ = false;
    bool hostIsAULab_ = false;
    bool hostIsSparkXL_ = false;
    bool hostIsDigitalPerformer_ = false;
    bool hostIsDP41_ = false;
    std::atomic<bool> bypass_{false};
    // The largest block the effect is prepared for, in frames.
    std::atomic<VstInt32> blockSize_{1024};
    // Hz; a float copy of output element 0's rate.
    std::atomic<float> sampleRate_{44100.0f};
    // Parameter-name cache, numParams_ entries, filled on the first info request of each id (any
    // host thread; the first string stored wins).
    std::unique_ptr<std::atomic<CFStringRef>[]> parameterNames_;
    std::atomic<double> latencySeconds_{0.0};
    AudioUnit audioUnit_;
    AudioUnitEvent gestureEvent_{};
    VstInt32 numInputs_ = 2;
    VstInt32 numOutputs_ = 2;
    bool supportsMono_ = false;
    std::atomic<bool> inPlace_{false};
    bool programNamesBuilt_ = false;
    VstInt32 numPresets_;
    EffectEditorMailbox editorMailbox_;

    const AudioEffectIdentity identity_;
    AEffEditorLink* editorLink_ = nullptr;
    // The silence rule. A silent input is skipped once the output that belongs to it (from one
    // latency after the last sound on) has stayed below kQuietLevel (-120 dBFS) for a whole
    // block, and for at least kMinQuietFrames, so that a few quiet samples of a tiny block do not
    // end a ring-out.
    static constexpr float kQuietLevel = 1e-6f;
    static constexpr std::uint64_t kMinQuietFrames = 256;
    static constexpr std::uint64_t kRungOut = UINT64_MAX;
    // Frames rendered since the last input that was not flagged silent, or kRungOut once the
    // output has decayed: counted by the render thread, set to kRungOut by initialisation and
    // Reset (which a host may call from another thread).
    std::atomic<std::uint64_t> framesSinceSound_{kRungOut};
    // Render thread: output frames of the silent input below kQuietLevel since the last one that
    // was not.
    std::uint64_t quietFrames_ = 0;
    // Render thread: the bypass state the effect was last told, and its answer.
    bool effectBypassed_ = false;
    bool effectBypassesItself_ = false;
};

template <class Fn> bool EffectEditorMailbox::drain(Fn&& fn)
{
    const bool all = updateAllPending_.exchange(false, std::memory_order_acq_rel);
    for (VstInt32 w = 0; w < numWords_; ++w)
    {
        std::uint64_t bits = words_[w].exchange(0, std::memory_order_acq_rel);
        if (all)
            continue;
        while (bits != 0)
        {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            fn(static_cast<VstInt32>(w * 64 + bit));
        }
    }
    return all;
}
