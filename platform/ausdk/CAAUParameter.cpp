#include "CAAUParameter.h"

#include <cstring>

CAAUParameter::CAAUParameter()
{
    std::memset(static_cast<AudioUnitParameter*>(this), 0, sizeof(AudioUnitParameter));
    std::memset(&mParamInfo, 0, sizeof(mParamInfo));
}

CAAUParameter::CAAUParameter(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
                             AudioUnitElement element)
    : CAAUParameter()
{
    Init(au, param, scope, element);
}

CAAUParameter::CAAUParameter(const AudioUnitParameter& param) : CAAUParameter()
{
    Init(param.mAudioUnit, param.mParameterID, param.mScope, param.mElement);
}

CAAUParameter::CAAUParameter(const CAAUParameter& other) : CAAUParameter()
{
    CopyFrom(other);
}

CAAUParameter& CAAUParameter::operator=(const CAAUParameter& other)
{
    if (this != &other)
    {
        Release();
        CopyFrom(other);
    }
    return *this;
}

CAAUParameter::~CAAUParameter()
{
    Release();
}

void CAAUParameter::Release()
{
    if (mParamName != nullptr)
    {
        CFRelease(mParamName);
    }
    if (mParamTag != nullptr)
    {
        CFRelease(mParamTag);
    }
    if (mNamedParams != nullptr)
    {
        CFRelease(mNamedParams);
    }
    mParamName = nullptr;
    mParamTag = nullptr;
    mNamedParams = nullptr;
    mParamInfo.cfNameString = nullptr;
    mParamInfo.unitName = nullptr;
}

void CAAUParameter::CopyFrom(const CAAUParameter& other)
{
    *static_cast<AudioUnitParameter*>(this) = other;
    mParamInfo = other.mParamInfo;
    mValid = other.mValid;
    mParamName = other.mParamName != nullptr ? static_cast<CFStringRef>(CFRetain(other.mParamName))
                                             : nullptr;
    mParamTag =
        other.mParamTag != nullptr ? static_cast<CFStringRef>(CFRetain(other.mParamTag)) : nullptr;
    mNamedParams = other.mNamedParams != nullptr
                       ? static_cast<CFArrayRef>(CFRetain(other.mNamedParams))
                       : nullptr;
    // Our copy of the information refers to our own references.
    mParamInfo.cfNameString = mParamName;
    mParamInfo.unitName = mParamTag;
}

void CAAUParameter::Init(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
                         AudioUnitElement element)
{
    mAudioUnit = au;
    mParameterID = param;
    mScope = scope;
    mElement = element;

    AudioUnitParameterInfo info;
    std::memset(&info, 0, sizeof(info));
    UInt32 size = sizeof(info);
    if (au == nullptr || AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo, scope, param,
                                              &info, &size) != noErr)
    {
        return;
    }
    mValid = true;
    mParamInfo = info;

    // Take our own reference to the name: adopt the one the unit handed over when it asked the
    // receiver to release it, otherwise retain the unit's.
    const bool hasName =
        (info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 && info.cfNameString != nullptr;
    if (hasName)
    {
        mParamName = (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0
                         ? info.cfNameString
                         : static_cast<CFStringRef>(CFRetain(info.cfNameString));
    }
    else
    {
        char name[sizeof(info.name) + 1];
        std::memcpy(name, info.name, sizeof(info.name));
        name[sizeof(info.name)] = '\0';
        mParamName = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    }
    mParamInfo.cfNameString = mParamName;
    mParamInfo.flags &= ~kAudioUnitParameterFlag_CFNameRelease;

    if (info.unitName != nullptr)
    {
        mParamTag = static_cast<CFStringRef>(CFRetain(info.unitName));
    }
    mParamInfo.unitName = mParamTag;

    if (IsIndexedParam() && ValuesHaveStrings())
    {
        CFArrayRef strings = nullptr;
        UInt32 stringsSize = sizeof(strings);
        if (AudioUnitGetProperty(au, kAudioUnitProperty_ParameterValueStrings, scope, param,
                                 &strings, &stringsSize) == noErr)
        {
            mNamedParams = strings;
        }
    }
}

bool CAAUParameter::IsIndexedParam() const
{
    return mParamInfo.unit == kAudioUnitParameterUnit_Indexed ||
           mParamInfo.unit == kAudioUnitParameterUnit_Boolean;
}

AudioUnitParameterValue CAAUParameter::GetValue() const
{
    AudioUnitParameterValue value = 0;
    if (mAudioUnit == nullptr ||
        AudioUnitGetParameter(mAudioUnit, mParameterID, mScope, mElement, &value) != noErr)
    {
        return 0;
    }
    return value;
}

OSStatus CAAUParameter::SetValue(AUParameterListenerRef inListener, void* inObject,
                                 AudioUnitParameterValue inValue) const
{
    return AUParameterSet(inListener, inObject, this, inValue, 0);
}

bool CAAUParameter::operator==(const CAAUParameter& other) const
{
    return mAudioUnit == other.mAudioUnit && mParameterID == other.mParameterID &&
           mScope == other.mScope && mElement == other.mElement;
}

bool CAAUParameter::operator<(const CAAUParameter& other) const
{
    if (mAudioUnit != other.mAudioUnit)
    {
        return reinterpret_cast<uintptr_t>(mAudioUnit) <
               reinterpret_cast<uintptr_t>(other.mAudioUnit);
    }
    if (mScope != other.mScope)
    {
        return mScope < other.mScope;
    }
    if (mElement != other.mElement)
    {
        return mElement < other.mElement;
    }
    return mParameterID < other.mParameterID;
}
