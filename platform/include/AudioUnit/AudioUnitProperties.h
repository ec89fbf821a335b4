// Audio Unit properties, parameter information, presets and the saved-state keys of the stand-in
// platform. The size of every property is sizeof its record below (pointers at full width).
#pragma once

#include <AudioUnit/AUComponent.h>

CF_EXTERN_C_BEGIN

// Property identifiers. The comment gives the value's type and the scopes it lives in.
enum
{
    kAudioUnitProperty_ClassInfo = 0,      // CFPropertyListRef; global
    kAudioUnitProperty_MakeConnection = 1, // AudioUnitConnection; input
    kAudioUnitProperty_SampleRate = 2,     // Float64; input, output
    kAudioUnitProperty_ParameterList = 3,  // AudioUnitParameterID[]; any
    kAudioUnitProperty_ParameterInfo = 4,  // AudioUnitParameterInfo; element = parameter id
    kAudioUnitProperty_StreamFormat = 8,   // AudioStreamBasicDescription; input, output
    kAudioUnitProperty_ElementCount = 11,  // UInt32; any
    kAudioUnitProperty_BusCount = kAudioUnitProperty_ElementCount,
    kAudioUnitProperty_Latency = 12,                  // Float64 seconds; global
    kAudioUnitProperty_SupportedNumChannels = 13,     // AUChannelInfo[]; global
    kAudioUnitProperty_MaximumFramesPerSlice = 14,    // UInt32; global
    kAudioUnitProperty_ParameterValueStrings = 16,    // CFArrayRef of CFStringRef; element = id
    kAudioUnitProperty_GetUIComponentList = 18,       // AudioComponentDescription[]; global
    kAudioUnitProperty_TailTime = 20,                 // Float64 seconds; global
    kAudioUnitProperty_BypassEffect = 21,             // UInt32; global
    kAudioUnitProperty_LastRenderError = 22,          // OSStatus; global
    kAudioUnitProperty_SetRenderCallback = 23,        // AURenderCallbackStruct; input
    kAudioUnitProperty_FactoryPresets = 24,           // CFArrayRef of AUPreset*; global
    kAudioUnitProperty_RenderQuality = 26,            // UInt32; global
    kAudioUnitProperty_CurrentPreset = 28,            // AUPreset (name not retained); global
    kAudioUnitProperty_InPlaceProcessing = 29,        // UInt32; global
    kAudioUnitProperty_ElementName = 30,              // CFStringRef; any
    kAudioUnitProperty_ParameterStringFromValue = 33, // AudioUnitParameterStringFromValue
    kAudioUnitProperty_ParameterValueName = kAudioUnitProperty_ParameterStringFromValue,
    kAudioUnitProperty_PresentPreset = 36,            // AUPreset (name retained for the caller)
    kAudioUnitProperty_ParameterValueFromString = 38, // AudioUnitParameterValueFromString
    kAudioUnitProperty_IconLocation = 39,             // CFURLRef (the caller releases it); global
    kAudioUnitProperty_ShouldAllocateBuffer = 51,     // UInt32; input, output
    kMusicDeviceProperty_InstrumentCount = 1000       // UInt32; global
};

// Render quality values.
enum
{
    kRenderQuality_Max = 0x7F,
    kRenderQuality_High = 0x60,
    kRenderQuality_Medium = 0x40,
    kRenderQuality_Low = 0x20,
    kRenderQuality_Min = 0
};

// The source of an input element: output `sourceOutputNumber` of another unit.
typedef struct AudioUnitConnection
{
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
} AudioUnitConnection;

// An input element's render callback; a null inputProc removes it.
typedef struct AURenderCallbackStruct
{
    AURenderCallback inputProc;
    void* inputProcRefCon;
} AURenderCallbackStruct;

// One supported channel configuration (input channels, output channels).
typedef struct AUChannelInfo
{
    SInt16 inChannels;
    SInt16 outChannels;
} AUChannelInfo;

// A preset: a factory preset has a number of 0 or more, a user preset a negative number.
typedef struct AUPreset
{
    SInt32 presetNumber;
    CFStringRef presetName;
} AUPreset;

// Names a parameter of a unit (for listeners and events).
typedef struct AudioUnitParameter
{
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
} AudioUnitParameter;

// Names a property of a unit (for listeners and events).
typedef struct AudioUnitProperty
{
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
} AudioUnitProperty;

// Units of parameter values.
typedef UInt32 AudioUnitParameterUnit;
enum
{
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26
};

// Flags of a parameter's information.
typedef UInt32 AudioUnitParameterOptions;
enum
{
    kAudioUnitParameterFlag_CFNameRelease = (1U << 4), // the receiver releases cfNameString
    kAudioUnitParameterFlag_OmitFromPresets = (1U << 13),
    kAudioUnitParameterFlag_PlotHistory = (1U << 14),
    kAudioUnitParameterFlag_MeterReadOnly = (1U << 15),
    kAudioUnitParameterFlag_DisplayMask = (7U << 16) | (1U << 22),
    kAudioUnitParameterFlag_DisplaySquareRoot = (1U << 16),
    kAudioUnitParameterFlag_DisplaySquared = (2U << 16),
    kAudioUnitParameterFlag_DisplayCubed = (3U << 16),
    kAudioUnitParameterFlag_DisplayCubeRoot = (4U << 16),
    kAudioUnitParameterFlag_DisplayExponential = (5U << 16),
    kAudioUnitParameterFlag_HasClump = (1U << 20),
    kAudioUnitParameterFlag_ValuesHaveStrings = (1U << 21),
    kAudioUnitParameterFlag_DisplayLogarithmic = (1U << 22),
    kAudioUnitParameterFlag_IsHighResolution = (1U << 23),
    kAudioUnitParameterFlag_NonRealTime = (1U << 24),
    kAudioUnitParameterFlag_CanRamp = (1U << 25),
    kAudioUnitParameterFlag_ExpertMode = (1U << 26),
    kAudioUnitParameterFlag_HasCFNameString = (1U << 27),
    kAudioUnitParameterFlag_IsGlobalMeta = (1U << 28),
    kAudioUnitParameterFlag_IsElementMeta = (1U << 29),
    kAudioUnitParameterFlag_IsReadable = (1U << 30),
    kAudioUnitParameterFlag_IsWritable = (1U << 31)
};

// Information about one parameter (kAudioUnitProperty_ParameterInfo). `name` is a C string
// (UTF-8) cut to fit with its terminator; cfNameString, when the HasCFNameString flag is set,
// is the full name, released by the receiver only when CFNameRelease is set.
typedef struct AudioUnitParameterInfo
{
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
} AudioUnitParameterInfo;

// kAudioUnitProperty_ParameterStringFromValue: the text of a parameter value (inValue null:
// the current value). outString is created for the caller, who releases it.
typedef struct AudioUnitParameterStringFromValue
{
    AudioUnitParameterID inParamID;
    const AudioUnitParameterValue* inValue;
    CFStringRef outString;
} AudioUnitParameterStringFromValue;

typedef AudioUnitParameterStringFromValue AudioUnitParameterValueName;

// kAudioUnitProperty_ParameterValueFromString: the value a text stands for.
typedef struct AudioUnitParameterValueFromString
{
    AudioUnitParameterID inParamID;
    CFStringRef inString;
    AudioUnitParameterValue outValue;
} AudioUnitParameterValueFromString;

// Keys of the class-info (saved state) dictionary.
#define kAUPresetVersionKey "version"
#define kAUPresetTypeKey "type"
#define kAUPresetSubtypeKey "subtype"
#define kAUPresetManufacturerKey "manufacturer"
#define kAUPresetDataKey "data"
#define kAUPresetNameKey "name"
#define kAUPresetRenderQualityKey "render-quality"
#define kAUPresetElementNameKey "element-name"
#define kAUPresetPartKey "part"

CF_EXTERN_C_END
