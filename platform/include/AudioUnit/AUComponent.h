// Audio Unit component calls of the stand-in platform.
//
// Each AudioUnit... call packs its arguments into the typed record named after it (below) and
// hands it to the unit's entry function with its selector through CallComponent. The records are
// 64-bit clean and are shared by the caller side (platform/au) and the unpacking dispatcher of
// the SDK base classes (AUBase::ComponentEntryDispatch), which checks each record's size.
#pragma once

#include <AudioUnit/CoreAudioTypes.h>
#include <AudioUnit/AudioComponent.h>

CF_EXTERN_C_BEGIN

typedef AudioComponentInstance AudioUnit;

typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;

// Component types of Audio Units and views.
enum
{
    kAudioUnitType_Output = 0x61756F75,            // 'auou'
    kAudioUnitType_MusicDevice = 0x61756D75,       // 'aumu'
    kAudioUnitType_MusicEffect = 0x61756D66,       // 'aumf'
    kAudioUnitType_FormatConverter = 0x61756663,   // 'aufc'
    kAudioUnitType_Effect = 0x61756678,            // 'aufx'
    kAudioUnitType_Mixer = 0x61756D78,             // 'aumx'
    kAudioUnitType_Panner = 0x6175706E,            // 'aupn'
    kAudioUnitType_Generator = 0x6175676E,         // 'augn'
    kAudioUnitCarbonViewComponentType = 0x61757677 // 'auvw'
};

// Scopes of an Audio Unit's elements, properties and parameters.
enum
{
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
    kAudioUnitScope_Note = 5,
    kAudioUnitScope_Layer = 6,
    kAudioUnitScope_LayerItem = 7
};

// Status codes of Audio Units.
enum
{
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidOfflineRender = -10848,
    kAudioUnitErr_Unauthorized = -10847,
    kAudioUnitErr_InvalidParameterValue = -66743
};

// Render action flags, passed to and from render calls and render notifications.
typedef UInt32 AudioUnitRenderActionFlags;
enum
{
    kAudioUnitRenderAction_PreRender = (1U << 2),
    kAudioUnitRenderAction_PostRender = (1U << 3),
    kAudioUnitRenderAction_OutputIsSilence = (1U << 4),
    kAudioOfflineUnitRenderAction_Preflight = (1U << 5),
    kAudioOfflineUnitRenderAction_Render = (1U << 6),
    kAudioOfflineUnitRenderAction_Complete = (1U << 7),
    kAudioUnitRenderAction_PostRenderError = (1U << 8),
    kAudioUnitRenderAction_DoNotCheckRenderArgs = (1U << 9)
};

// A render callback (an input callback or a render notification). For a render notification
// the action flags carry PreRender or PostRender.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);

// A property listener, called by the unit after the property changed, on the thread that
// changed it.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit,
                                              AudioUnitPropertyID inID, AudioUnitScope inScope,
                                              AudioUnitElement inElement);

// Parameter events scheduled for the next render call.
typedef UInt32 AUParameterEventType;
enum
{
    kParameterEvent_Immediate = 1,
    kParameterEvent_Ramped = 2
};

typedef struct AudioUnitParameterEvent
{
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    union
    {
        struct
        {
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct
        {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
} AudioUnitParameterEvent;

// Selectors of the Audio Unit calls.
enum
{
    kAudioUnitRange = 0x0000,
    kAudioUnitInitializeSelect = 0x0001,
    kAudioUnitUninitializeSelect = 0x0002,
    kAudioUnitGetPropertyInfoSelect = 0x0003,
    kAudioUnitGetPropertySelect = 0x0004,
    kAudioUnitSetPropertySelect = 0x0005,
    kAudioUnitGetParameterSelect = 0x0006,
    kAudioUnitSetParameterSelect = 0x0007,
    kAudioUnitResetSelect = 0x0009,
    kAudioUnitAddPropertyListenerSelect = 0x000A,
    kAudioUnitRemovePropertyListenerSelect = 0x000B,
    kAudioUnitRenderSelect = 0x000E,
    kAudioUnitAddRenderNotifySelect = 0x000F,
    kAudioUnitRemoveRenderNotifySelect = 0x0010,
    kAudioUnitScheduleParametersSelect = 0x0011,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012
};

// Argument records, one per selector (Initialize and Uninitialize take none: params is null and
// paramSize 0).
typedef struct AudioUnitGetPropertyInfoParams
{
    AudioUnitPropertyID inID;
    AudioUnitScope inScope;
    AudioUnitElement inElement;
    UInt32* outDataSize;  // may be null
    Boolean* outWritable; // may be null
} AudioUnitGetPropertyInfoParams;

typedef struct AudioUnitGetPropertyParams
{
    AudioUnitPropertyID inID;
    AudioUnitScope inScope;
    AudioUnitElement inElement;
    void* outData;      // null asks for the size only
    UInt32* ioDataSize; // in: the capacity of outData; out: the size of the value
} AudioUnitGetPropertyParams;

typedef struct AudioUnitSetPropertyParams
{
    AudioUnitPropertyID inID;
    AudioUnitScope inScope;
    AudioUnitElement inElement;
    const void* inData; // null removes the property's value where the unit allows it
    UInt32 inDataSize;
} AudioUnitSetPropertyParams;

typedef struct AudioUnitGetParameterParams
{
    AudioUnitParameterID inID;
    AudioUnitScope inScope;
    AudioUnitElement inElement;
    AudioUnitParameterValue* outValue;
} AudioUnitGetParameterParams;

typedef struct AudioUnitSetParameterParams
{
    AudioUnitParameterID inID;
    AudioUnitScope inScope;
    AudioUnitElement inElement;
    AudioUnitParameterValue inValue;
    UInt32 inBufferOffsetInFrames;
} AudioUnitSetParameterParams;

typedef struct AudioUnitResetParams
{
    AudioUnitScope inScope;
    AudioUnitElement inElement;
} AudioUnitResetParams;

typedef struct AudioUnitPropertyListenerParams
{
    AudioUnitPropertyID inID;
    AudioUnitPropertyListenerProc inProc;
    void* inProcUserData;
    Boolean inUserDataSpecified; // removal only: match the user data as well
} AudioUnitPropertyListenerParams;

typedef struct AudioUnitRenderNotifyParams
{
    AURenderCallback inProc;
    void* inProcUserData;
} AudioUnitRenderNotifyParams;

typedef struct AudioUnitScheduleParametersParams
{
    const AudioUnitParameterEvent* inParameterEvent;
    UInt32 inNumParamEvents;
} AudioUnitScheduleParametersParams;

typedef struct AudioUnitRenderParams
{
    AudioUnitRenderActionFlags* ioActionFlags;
    const AudioTimeStamp* inTimeStamp;
    UInt32 inOutputBusNumber;
    UInt32 inNumberFrames;
    AudioBufferList* ioData;
} AudioUnitRenderParams;

// Life cycle. Initialize prepares the unit for rendering (its formats are then fixed unless the
// unit allows changes); calling it on an initialised unit does nothing and succeeds.
OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
// Clears the unit's rendering state (delay lines, filters) without changing its parameters.
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

// Properties. GetPropertyInfo gives the value's size in bytes and whether it can be set; both
// out pointers may be null. GetProperty with a null outData gives the size only; with a buffer
// it needs *ioDataSize of at least the value's size (else kAudioUnitErr_InvalidPropertyValue
// and nothing written) and sets *ioDataSize to the size written. SetProperty refuses data
// shorter than the property's size.
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID,
                                  AudioUnitScope inScope, AudioUnitElement inElement,
                                  UInt32* outDataSize, Boolean* outWritable);
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);

// Property listeners: called after a property of the unit changed, on the changing thread.
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                      AudioUnitPropertyListenerProc inProc, void* inProcUserData);
OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc);
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc,
                                                     void* inProcUserData);

// Render notifications: called before and after every render call of the unit.
OSStatus AudioUnitAddRenderNotify(AudioUnit inUnit, AURenderCallback inProc, void* inProcUserData);
OSStatus AudioUnitRemoveRenderNotify(AudioUnit inUnit, AURenderCallback inProc,
                                     void* inProcUserData);

// Parameters. Non-finite values are refused with kAudioUnitErr_InvalidParameterValue.
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames);
// Schedules parameter changes at frame offsets of the next render call. Call it on the thread
// that renders the unit only: before AudioUnitRender, or from the unit's render notifications
// (events scheduled in the pre-render notification belong to the render under way, those in the
// post-render notification to the next one). The list of events is not guarded against other
// threads: scheduling from another thread while the unit renders is a data race.
OSStatus AudioUnitScheduleParameters(AudioUnit inUnit, const AudioUnitParameterEvent* inEvents,
                                     UInt32 inNumParamEvents);

// Renders inNumberFrames frames of output bus inOutputBusNumber into ioData. ioData must hold
// one buffer per output channel (non-interleaved) of at least inNumberFrames samples; buffers
// whose mData is null receive pointers to the unit's own buffers, valid until its next render
// call.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber,
                         UInt32 inNumberFrames, AudioBufferList* ioData);

CF_EXTERN_C_END
