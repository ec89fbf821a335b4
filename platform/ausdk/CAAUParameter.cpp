/*
 * Holds the address of a parameter (unit, ID, scope, element) together with what the unit says
 * about it. Init asks the unit once, at construction, while GetValue and SetValue go to the unit
 * on each call. The object owns its own references to the name, the unit text and the value names:
 * Init or CopyFrom takes them and Release drops them. Init and CopyFrom overwrite those pointers
 * without releasing them, so they may run only on an object that is new or just released.
 */
#include "CAAUParameter.h"

#include <cstring>

CAAUParameter::CAAUParameter()
{
    // The C base struct and paramInfo_ have no initialisers, so they are cleared by hand. The
    // other constructors delegate here first, which is what gives Init and CopyFrom their clean
    // start.
    std::memset(static_cast<AudioUnitParameter*>(this), 0, sizeof(AudioUnitParameter));
    std::memset(&paramInfo_, 0, sizeof(paramInfo_));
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
    // Without this test, self-assignment would null the references in Release and then copy those
    // nulls.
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
    if (paramName_ != nullptr)
    {
        CFRelease(paramName_);
    }
    if (paramTag_ != nullptr)
    {
        CFRelease(paramTag_);
    }
    if (namedParams_ != nullptr)
    {
        CFRelease(namedParams_);
    }
    paramName_ = nullptr;
    paramTag_ = nullptr;
    namedParams_ = nullptr;
    // These two point to the same strings as paramName_ and paramTag_, so they would dangle if
    // left.
    paramInfo_.cfNameString = nullptr;
    paramInfo_.unitName = nullptr;
}

void CAAUParameter::CopyFrom(const CAAUParameter& other)
{
    *static_cast<AudioUnitParameter*>(this) = other;
    paramInfo_ = other.paramInfo_;
    valid_ = other.valid_;
    // CFRetain does not accept null, so a missing string or array stays null in the copy.
    paramName_ = other.paramName_ != nullptr ? static_cast<CFStringRef>(CFRetain(other.paramName_))
                                             : nullptr;
    paramTag_ =
        other.paramTag_ != nullptr ? static_cast<CFStringRef>(CFRetain(other.paramTag_)) : nullptr;
    namedParams_ = other.namedParams_ != nullptr
                       ? static_cast<CFArrayRef>(CFRetain(other.namedParams_))
                       : nullptr;
    // Our copy of the information refers to our own references.
    paramInfo_.cfNameString = paramName_;
    paramInfo_.unitName = paramTag_;
}

void CAAUParameter::Init(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
                         AudioUnitElement element)
{
    // The address is stored before the unit is asked, so GetValue and SetValue still have it when
    // the information cannot be read.
    mAudioUnit = au;
    mParameterID = param;
    mScope = scope;
    mElement = element;

    AudioUnitParameterInfo info;
    std::memset(&info, 0, sizeof(info));
    UInt32 size = sizeof(info);
    // This property takes the parameter ID where others take the element, so the element plays no
    // part in the information.
    if (au == nullptr || AudioUnitGetProperty(au, kAudioUnitProperty_ParameterInfo, scope, param,
                                              &info, &size) != noErr)
    {
        return;
    }
    valid_ = true;
    paramInfo_ = info;

    // Take our own reference to the name: adopt the one the unit handed over when it asked the
    // receiver to release it, otherwise retain the unit's.
    const bool hasName =
        (info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 && info.cfNameString != nullptr;
    if (hasName)
    {
        paramName_ = (info.flags & kAudioUnitParameterFlag_CFNameRelease) != 0
                         ? info.cfNameString
                         : static_cast<CFStringRef>(CFRetain(info.cfNameString));
    }
    else
    {
        // One byte longer than the field: a name that fills it completely has no terminator of its
        // own.
        char name[sizeof(info.name) + 1];
        std::memcpy(name, info.name, sizeof(info.name));
        name[sizeof(info.name)] = '\0';
        paramName_ = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingUTF8);
    }
    paramInfo_.cfNameString = paramName_;
    // The reference handed over now belongs to paramName_. A caller of ParamInfo() who still saw
    // this flag would release a string that this object owns.
    paramInfo_.flags &= ~kAudioUnitParameterFlag_CFNameRelease;

    if (info.unitName != nullptr)
    {
        paramTag_ = static_cast<CFStringRef>(CFRetain(info.unitName));
    }
    paramInfo_.unitName = paramTag_;

    if (IsIndexedParam() && ValuesHaveStrings())
    {
        CFArrayRef strings = nullptr;
        UInt32 stringsSize = sizeof(strings);
        if (AudioUnitGetProperty(au, kAudioUnitProperty_ParameterValueStrings, scope, param,
                                 &strings, &stringsSize) == noErr)
        {
            // The array comes with a reference for the receiver, so it is adopted without a retain
            // and dropped in Release.
            namedParams_ = strings;
        }
    }
}

bool CAAUParameter::IsIndexedParam() const
{
    return paramInfo_.unit == kAudioUnitParameterUnit_Indexed ||
           paramInfo_.unit == kAudioUnitParameterUnit_Boolean;
}

AudioUnitParameterValue CAAUParameter::GetValue() const
{
    AudioUnitParameterValue value = 0;
    if (mAudioUnit == nullptr ||
        AudioUnitGetParameter(mAudioUnit, mParameterID, mScope, mElement, &value) != noErr)
    {
        // The caller cannot tell this from a parameter whose value really is 0.
        return 0;
    }
    return value;
}

OSStatus CAAUParameter::SetValue(AUParameterListenerRef inListener, void* inObject,
                                 AudioUnitParameterValue inValue) const
{
    // The listener and object name the sender, which is then not notified of its own change. The
    // last argument is the offset in frames into the next buffer.
    return AUParameterSet(inListener, inObject, this, inValue, 0);
}

bool CAAUParameter::operator==(const CAAUParameter& other) const
{
    return mAudioUnit == other.mAudioUnit && mParameterID == other.mParameterID &&
           mScope == other.mScope && mElement == other.mElement;
}

// Orders by unit, scope, element and then ID, so scope 0 with ID 9 comes before scope 1 with ID 2.
// It uses the same four fields as operator==, so two parameters are equivalent in a sorted
// container exactly when they are equal.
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
