// CAAUParameter: one parameter of a unit together with its information, read through the
// unit's kAudioUnitProperty_ParameterInfo (so it works on any unit handle, in this process or
// through the C calls only).
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>

class CAAUParameter : public AudioUnitParameter
{
public:
    // An empty parameter (no unit, zero information).
    CAAUParameter();
    // Reads the information of the unit's parameter. When the unit does not answer, the
    // information stays zeroed (name "", range 0 to 0) and IsValid() is false.
    CAAUParameter(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
                  AudioUnitElement element);
    explicit CAAUParameter(const AudioUnitParameter& param);
    CAAUParameter(const CAAUParameter& other);
    CAAUParameter& operator=(const CAAUParameter& other);
    ~CAAUParameter();

    bool IsValid() const { return valid_; }

    // The information as the unit gave it; its cfNameString is owned by this object.
    const AudioUnitParameterInfo& ParamInfo() const { return paramInfo_; }

    // The name: the information's full name, or its C name. Not retained for the caller.
    CFStringRef GetName() const { return paramName_; }
    // The unit text given with the information (may be null). Not retained.
    CFStringRef GetParamTag() const { return paramTag_; }

    AudioUnitParameterValue GetMinValue() const { return paramInfo_.minValue; }
    AudioUnitParameterValue GetMaxValue() const { return paramInfo_.maxValue; }
    AudioUnitParameterValue GetDefaultValue() const { return paramInfo_.defaultValue; }

    bool IsIndexedParam() const;
    bool HasNamedParams() const { return namedParams_ != nullptr; }
    bool IsGlobalMeta() const
    {
        return (paramInfo_.flags & kAudioUnitParameterFlag_IsGlobalMeta) != 0;
    }
    bool ValuesHaveStrings() const
    {
        return (paramInfo_.flags & kAudioUnitParameterFlag_ValuesHaveStrings) != 0;
    }
    // The value names of an indexed parameter (null when the unit has none). Not retained.
    CFArrayRef GetNamedParams() const { return namedParams_; }

    // The current value from the unit (0 when it cannot be read).
    AudioUnitParameterValue GetValue() const;
    // Sets the value through AUParameterSet with the given sender; the status.
    OSStatus SetValue(AUParameterListenerRef inListener, void* inObject,
                      AudioUnitParameterValue inValue) const;

    bool operator==(const CAAUParameter& other) const;
    bool operator<(const CAAUParameter& other) const;

private:
    void Init(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
              AudioUnitElement element);
    void Release();
    void CopyFrom(const CAAUParameter& other);

    AudioUnitParameterInfo paramInfo_;
    CFStringRef paramName_ = nullptr;
    CFStringRef paramTag_ = nullptr;
    CFArrayRef namedParams_ = nullptr;
    bool valid_ = false;
};
