// AUBase: the base class of an Audio Unit's C++ object.
//
// AUBase unpacks every Audio Unit call (ComponentEntryDispatch) and answers it: scopes and
// elements, stream formats, buffer lists, parameter storage, the standard properties, saved
// state (the class-info dictionary), factory presets, render notifications, property listeners
// and scheduled parameters. A unit derives from it and overrides the virtual operations it
// needs; the overrides usually handle their own cases and pass the rest to AUBase's version.
//
// Threads: the render call (DoRender and what it calls) takes no lock of AUBase's own and
// allocates nothing; parameter values may be read and written from any thread while the unit
// renders; listener and notification lists may change while the render thread walks them.
// Scheduled parameter events belong to the render thread: ScheduleParameter is called on it
// (before a render call or from a render notification), never from another thread.
// Everything else (initialisation, formats, element counts, state) is meant for one host thread
// at a time, not concurrently with rendering, as with any Audio Unit.
#pragma once

#include "AUInputElement.h"
#include "AUOutputElement.h"
#include "AUScopeElement.h"
#include "AUThreadSafeList.h"
#include "CAStreamBasicDescription.h"
#include "ComponentBase.h"

#include <array>
#include <atomic>
#include <mutex>

// The parameter events scheduled for the next render call. Its room is reserved once, so
// scheduling allocates nothing; events beyond kCapacity are refused. Only the render thread
// touches it (it schedules, renders and clears), so it needs no lock.
class ParameterEventList
{
public:
    static constexpr UInt32 kCapacity = 1024;

    ParameterEventList() : events_(new AudioUnitParameterEvent[kCapacity]) {}

    UInt32 size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() { count_ = 0; }
    // Appends an event; false when the list is full.
    bool push_back(const AudioUnitParameterEvent& event)
    {
        if (count_ >= kCapacity)
        {
            return false;
        }
        events_[count_++] = event;
        return true;
    }
    const AudioUnitParameterEvent& operator[](UInt32 i) const { return events_[i]; }
    const AudioUnitParameterEvent* begin() const { return events_.get(); }
    const AudioUnitParameterEvent* end() const { return events_.get() + count_; }

private:
    std::unique_ptr<AudioUnitParameterEvent[]> events_;
    UInt32 count_ = 0;
};

class AUBase : public ComponentBase
{
public:
    // The state-blob version written under "version" in the class-info dictionary.
    static constexpr SInt32 kCurrentSavedStateVersion = 0;
    // The largest slice before kAudioUnitProperty_MaximumFramesPerSlice is set.
    static constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;
    // Bounds of the values accepted for the largest slice and for element counts.
    static constexpr UInt32 kMaxFramesPerSliceLimit = 65536;
    static constexpr UInt32 kMaxElementsPerScope = 64;

    // The elements of the input, output, group and part scopes are created by CreateElements
    // (called by PostConstructor, or earlier by a subclass constructor); the global scope has
    // its element 0 from the start. Elements start with 44100 Hz stereo in the canonical format.
    AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0, UInt32 numPartElements = 0);
    ~AUBase() override;

    // CreateElements.
    void PostConstructor() override;
    // DoCleanup.
    void PreDestructor() override;

    // Creates the elements of every scope once (later calls do nothing).
    void CreateElements();
    // Called by CreateElements after the standard elements exist.
    virtual void CreateExtendedElements() {}
    // Makes the element of a scope: AUInputElement for input, AUOutputElement for output,
    // AUElement otherwise. The scope takes ownership.
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element);

    // ---- life cycle

    // Initialises once: calls Initialize and, when it succeeds, allocates the buffers and marks
    // the unit initialised. On an initialised unit it does nothing and returns noErr.
    OSStatus DoInitialize();
    // Uninitialises: calls Cleanup when initialised.
    void DoCleanup();
    // Forgets the last rendered time stamp, then calls Reset.
    OSStatus DoReset(AudioUnitScope inScope, AudioUnitElement inElement);

    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);

    bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }

    // ---- properties

    // The built-in properties: ClassInfo, MakeConnection, SampleRate, ParameterList,
    // ParameterInfo, StreamFormat, ElementCount, Latency, SupportedNumChannels,
    // MaximumFramesPerSlice, ParameterValueStrings, GetUIComponentList, TailTime,
    // LastRenderError, SetRenderCallback, FactoryPresets, CurrentPreset, PresentPreset,
    // ElementName, IconLocation, ShouldAllocateBuffer. Others: kAudioUnitErr_InvalidProperty.
    // The dispatcher calls these virtual operations first, so an override sees every property.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable);
    // Writes the value into outData, which holds at least the size GetPropertyInfo gives.
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData);
    // inDataSize is at least the size GetPropertyInfo gives (the dispatcher checks it).
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    // A set with null data: removes the element name; other properties refuse it
    // (kAudioUnitErr_InvalidPropertyValue).
    virtual OSStatus RemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement);

    virtual OSStatus AddPropertyListener(AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc, void* inRefCon);
    virtual OSStatus RemovePropertyListener(AudioUnitPropertyID inID,
                                            AudioUnitPropertyListenerProc inProc, void* inRefCon,
                                            bool refConSpecified);
    // Tells the property listeners of inID about a change, on the calling thread (lock free).
    void PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement);

    virtual OSStatus SetRenderNotification(AURenderCallback inProc, void* inRefCon);
    virtual OSStatus RemoveRenderNotification(AURenderCallback inProc, void* inRefCon);

    // ---- parameters

    // The value in the element's storage: kAudioUnitErr_InvalidScope, kAudioUnitErr_InvalidElement
    // or kAudioUnitErr_InvalidParameter when it does not exist. Lock free.
    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue& outValue);
    // Stores the value; an unknown id is added while the unit is not initialised (afterwards
    // kAudioUnitErr_InvalidParameter). Setting an existing id is lock free.
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                  UInt32 inBufferOffsetInFrames);
    // Queues events for the next render call (the values reach the storage only when that call
    // processes them, see ProcessForScheduledParams). Refuses an unknown event type or a
    // non-finite value with kAudio_ParamError, a full list likewise; nothing is queued then.
    // Render thread only: before a render call, or from a pre- or post-render notification.
    virtual OSStatus ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                       UInt32 inNumEvents);

    // The parameter information (kAudioUnitProperty_ParameterInfo); outParameterInfo arrives
    // zeroed. Default: kAudioUnitErr_InvalidParameter.
    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    // The value names of an indexed parameter, a new array the caller releases; with a null
    // outStrings only whether names exist. Default: kAudioUnitErr_InvalidProperty.
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope,
                                              AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);
    // The ids of an element's parameters, ascending; outParameterList may be null (the count
    // only). With a list, ioNumParameters is its capacity on entry and the count written on
    // return.
    virtual OSStatus GetParameterList(AudioUnitScope inScope, AudioUnitElement inElement,
                                      AudioUnitParameterID* outParameterList,
                                      UInt32& ioNumParameters);

    // ---- saved state and presets

    // The class-info dictionary, a new CFDictionary the caller releases: "version" (0), "type",
    // "subtype", "manufacturer" (the component description), "data" (every element's
    // parameter values) and "name" (the current preset's name).
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    // Checks the whole dictionary first: a missing key, a value of the wrong type, another
    // version, type, subtype or manufacturer, or a malformed "data" blob is refused with
    // kAudioUnitErr_InvalidPropertyValue (the unit is not changed). Then stores the values in
    // the parameter storage (ids the unit does not have are skipped) and makes "name", when
    // present, the current preset (number -1).
    virtual OSStatus RestoreState(CFPropertyListRef inData);

    // The factory presets: a new array of AUPreset pointers (the caller releases the array, not
    // the records); with a null outData only whether there are any. Default:
    // kAudioUnitErr_InvalidProperty.
    virtual OSStatus GetPresets(CFArrayRef* outData) const;
    // Called for a set of PresentPreset or CurrentPreset with a number of 0 or more. Default:
    // kAudioUnitErr_InvalidProperty.
    virtual OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset);
    // Called for a set with a negative number: makes it the current preset.
    virtual OSStatus NewCustomPresetSet(const AUPreset& inNewCustomPreset);
    // Makes a factory preset the current preset (its name retained); false for a negative
    // number or a null name.
    bool SetAFactoryPresetAsCurrent(const AUPreset& inPreset);
    // The current preset; its name is retained for the caller (release it).
    AUPreset CopyCurrentPreset() const;

    // ---- rendering

    // A render call: checks the arguments (initialised, bus, frames, ioData), runs the
    // pre-render notifications, renders when the time stamp is new (RenderBus), hands the
    // output to ioData (copying into its buffers, or pointing null buffers at the element's),
    // runs the post-render notifications and clears the scheduled events.
    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);

    // Renders the output bus when the time stamp is new (NeedsToRender); else nothing.
    virtual OSStatus RenderBus(AudioUnitRenderActionFlags& ioActionFlags,
                               const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                               UInt32 inNumberFrames);
    // Renders nFrames into the output elements' buffer lists. Default: noErr, nothing written.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags,
                            const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames);

    // True when the time stamp differs from the last one rendered (or none was rendered since
    // the last reset, or it carries no sample time); records it as rendered.
    bool NeedsToRender(const AudioTimeStamp& inTimeStamp);

    // Splits the block at the offsets of the scheduled events: for each slice it stores the
    // values due at its start in the elements' storage (immediate values; ramps interpolated
    // at the slice start) and calls ProcessScheduledSlice. Events at or beyond the block's end
    // are stored after the last slice. Returns the first failing slice's status.
    OSStatus ProcessForScheduledParams(ParameterEventList& inParamList, UInt32 inFramesToProcess,
                                       void* inUserData);
    // One slice of ProcessForScheduledParams. Default: noErr.
    virtual OSStatus ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                           UInt32 inSliceFramesToProcess,
                                           UInt32 inTotalBufferFrames);

    // The events scheduled for the current render call.
    ParameterEventList& GetParamEventList() { return paramList_; }
    bool HasScheduledParameters() const { return !paramList_.empty(); }

    // ---- formats, channels, buses

    // Whether a stream format may be set now. Default: only while not initialised.
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    // Whether the unit accepts a format (beyond the platform's own check, which always applies:
    // see CAStreamBasicDescription::IsSupportedAUFormat). Default: true.
    virtual bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const CAStreamBasicDescription& inNewFormat);
    // Stores a new format in the element (called only with a valid, different format).
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const CAStreamBasicDescription& inPrevFormat,
                                        const CAStreamBasicDescription& inNewFormat);
    // The element's format; throws kAudioUnitErr_InvalidScope or kAudioUnitErr_InvalidElement.
    const CAStreamBasicDescription& GetStreamFormat(AudioUnitScope inScope,
                                                    AudioUnitElement inElement);

    // The channel configurations; the table stays owned by the unit. Default: 0, no table.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);

    // Whether the element count of a scope may be set. Default: false.
    virtual bool BusCountWritable(AudioUnitScope inScope);
    // Sets the element count of the input or output scope: kAudioUnitErr_Initialized while
    // initialised.
    virtual OSStatus SetBusCount(AudioUnitScope inScope, UInt32 inCount);

    UInt32 GetMaxFramesPerSlice() const { return maxFramesPerSlice_; }
    // Sets the largest slice; buffers are made anew when the unit is initialised.
    void SetMaxFramesPerSlice(UInt32 nFrames);

    // ---- latency, tail, views, icon

    virtual Float64 GetLatency();  // seconds; default 0
    virtual Float64 GetTailTime(); // seconds; default 0
    virtual bool SupportsTail();   // default false

    virtual UInt32 GetNumCustomUIComponents(); // default 0
    // Writes GetNumCustomUIComponents() descriptions.
    virtual void GetUIComponentDescs(ComponentDescription* inDescArray);
    // The URL of the unit's icon, owned by the caller; default null.
    virtual CFURLRef CopyIconLocation();

    // ---- scopes and elements

    AUScope& GetScope(AudioUnitScope inScope); // throws kAudioUnitErr_InvalidScope
    // Global element 0 (it always exists), which holds the unit's global parameters.
    AUElement* Globals() { return globals_.GetElement(0); }
    AUScope& GlobalScope() { return globals_; }
    AUScope& Inputs() { return inputs_; }
    AUScope& Outputs() { return outputs_; }
    AUScope& Groups() { return groups_; }
    AUScope& Parts() { return parts_; }

    // The element or null (a bad scope still throws kAudioUnitErr_InvalidScope).
    AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    // The element; throws kAudioUnitErr_InvalidScope or kAudioUnitErr_InvalidElement.
    AUElement* SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    AUIOElement* GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement);
    // Throw kAudioUnitErr_InvalidElement when the element does not exist.
    AUInputElement* GetInput(AudioUnitElement inElement);
    AUOutputElement* GetOutput(AudioUnitElement inElement);
    bool HasInput(AudioUnitElement inElement);

    // ---- the dispatcher

    // Unpacks a call's argument record (checking its size), calls the operation and returns its
    // status; exceptions become statuses (ComponentBase::StatusOfCurrentException). A null
    // object answers badComponentInstance. Close runs PreDestructor and deletes the object.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);

    bool CanDo(SInt16 inSelector) const override;

protected:
    // Makes the buffers of every input and output element for the largest slice.
    virtual void ReallocateBuffers();

    // The events scheduled for the current render call.
    ParameterEventList paramList_;

private:
    struct PropertyListener
    {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
        bool operator==(const PropertyListener& o) const
        {
            return propertyID == o.propertyID && proc == o.proc && refCon == o.refCon;
        }
    };
    struct RenderNotification
    {
        AURenderCallback proc;
        void* refCon;
        bool operator==(const RenderNotification& o) const
        {
            return proc == o.proc && refCon == o.refCon;
        }
    };

    // ---- the dispatcher's calls, one per selector (AUBaseDispatch.cpp)

    // Unpacks a call's argument record and makes the call on the unit.
    using SelectorCall = OSStatus (*)(AUBase& unit, ComponentParameters* params);
    // The call of an Audio Unit selector; null for the others (ComponentBase answers them).
    static SelectorCall FindSelectorCall(SInt16 inSelector);

    OSStatus DispatchUninitialize();
    OSStatus DispatchReset(const AudioUnitResetParams& p);
    OSStatus DispatchGetPropertyInfo(const AudioUnitGetPropertyInfoParams& p);
    OSStatus DispatchGetProperty(AudioUnitGetPropertyParams& p);
    // The size of the buffer GetProperty is filling (set by DispatchGetProperty for the
    // variable-size values; UINT32_MAX when called some other way).
    static UInt32 CurrentPropertyCapacity();
    OSStatus DispatchSetProperty(const AudioUnitSetPropertyParams& p);
    OSStatus DispatchGetParameter(const AudioUnitGetParameterParams& p);
    OSStatus DispatchSetParameter(const AudioUnitSetParameterParams& p);
    OSStatus DispatchScheduleParameters(const AudioUnitScheduleParametersParams& p);
    OSStatus DispatchAddPropertyListener(const AudioUnitPropertyListenerParams& p);
    OSStatus DispatchRemovePropertyListener(const AudioUnitPropertyListenerParams& p);
    OSStatus DispatchRemovePropertyListenerWithUserData(const AudioUnitPropertyListenerParams& p);
    OSStatus DispatchAddRenderNotify(const AudioUnitRenderNotifyParams& p);
    OSStatus DispatchRemoveRenderNotify(const AudioUnitRenderNotifyParams& p);
    OSStatus DispatchRender(const AudioUnitRenderParams& p);

    // ---- the built-in properties, one handler each (AUBaseProperties.cpp)

    // Reads a property into outData, a buffer of the size GetPropertyInfo gives; GetPropertyInfo
    // has checked scope and element.
    using PropertyGetter = OSStatus (AUBase::*)(AudioUnitScope inScope, AudioUnitElement inElement,
                                                void* outData);
    // Sets a property from inData, which holds at least the size GetPropertyInfo gives.
    using PropertySetter = OSStatus (AUBase::*)(AudioUnitScope inScope, AudioUnitElement inElement,
                                                const void* inData);
    // The handler of a built-in property; null when it has none.
    static PropertyGetter FindPropertyGetter(AudioUnitPropertyID inID);
    static PropertySetter FindPropertySetter(AudioUnitPropertyID inID);

    OSStatus GetClassInfoProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetConnectionProperty(AudioUnitScope, AudioUnitElement inElement, void* outData);
    OSStatus GetSampleRateProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                   void* outData);
    OSStatus GetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                     void* outData);
    OSStatus GetParameterListProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                      void* outData);
    OSStatus GetParameterInfoProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                      void* outData);
    OSStatus GetValueStringsProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                     void* outData);
    OSStatus GetElementCountProperty(AudioUnitScope inScope, AudioUnitElement, void* outData);
    OSStatus GetLatencyProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetTailTimeProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetChannelConfigurationsProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetMaxFramesPerSliceProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetLastRenderErrorProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetFactoryPresetsProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetPresentPresetProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetCurrentPresetProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetElementNameProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                    void* outData);
    OSStatus GetViewComponentsProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetIconLocationProperty(AudioUnitScope, AudioUnitElement, void* outData);
    OSStatus GetShouldAllocateBufferProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                             void* outData);

    OSStatus SetClassInfoProperty(AudioUnitScope inScope, AudioUnitElement, const void* inData);
    OSStatus SetConnectionProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                   const void* inData);
    OSStatus SetRenderCallbackProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                       const void* inData);
    OSStatus SetSampleRateProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                   const void* inData);
    OSStatus SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                     const void* inData);
    OSStatus SetElementCountProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                     const void* inData);
    OSStatus SetMaxFramesPerSliceProperty(AudioUnitScope inScope, AudioUnitElement,
                                          const void* inData);
    // CurrentPreset and PresentPreset.
    OSStatus SetPresetProperty(AudioUnitScope inScope, AudioUnitElement, const void* inData);
    OSStatus SetElementNameProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const void* inData);
    OSStatus SetShouldAllocateBufferProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                             const void* inData);
    // The set of SampleRate and StreamFormat: checks the new format and, when it differs from the
    // element's, changes it.
    OSStatus ApplyStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                               const CAStreamBasicDescription& inNewFormat);

    void StoreScheduledValue(const AudioUnitParameterEvent& event, AudioUnitParameterValue value);
    void RunRenderNotifications(AudioUnitRenderActionFlags flags, const AudioTimeStamp& inTimeStamp,
                                UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);
    void ForgetRenderTime();

    bool elementsCreated_ = false;
    std::atomic<bool> initialized_{false};
    UInt32 initNumInputEls_;
    UInt32 initNumOutputEls_;
    UInt32 initNumGroupEls_;
    UInt32 initNumPartEls_;
    UInt32 maxFramesPerSlice_ = kDefaultMaxFramesPerSlice;

    AUScope globals_;
    AUScope inputs_;
    AUScope outputs_;
    AUScope groups_;
    AUScope parts_;

    std::atomic<Float64> lastRenderedSampleTime_;
    std::atomic<OSStatus> lastRenderError_{noErr};

    AUThreadSafeList<PropertyListener> propertyListeners_;
    AUThreadSafeList<RenderNotification> renderNotifications_;

    mutable std::mutex presetMutex_;
    AUPreset currentPreset_{-1, nullptr};
};
