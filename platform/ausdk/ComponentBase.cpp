/*
 * Answers the selectors that all components share and keeps C++ exceptions from crossing the C
 * call boundary. ComponentEntryDispatch calls the object's virtual methods and turns whatever they
 * throw into a status through StatusOfCurrentException. It also ends the object's life on close,
 * so the pointer passed in must not be used after that call.
 */
#include "ComponentBase.h"

#include <cstring>

ComponentBase::ComponentBase(AudioComponentInstance inInstance) : componentInstance_(inInstance) {}

ComponentBase::~ComponentBase() = default;

void ComponentBase::PostConstructor() {}

void ComponentBase::PreDestructor() {}

OSStatus ComponentBase::Version()
{
    return 0x00000001;
}

bool ComponentBase::CanDo(SInt16 inSelector) const
{
    // Open is listed although the dispatcher below has no case for it: ComponentEntryPoint handles
    // it before an object exists.
    return inSelector == kComponentOpenSelect || inSelector == kComponentCloseSelect ||
           inSelector == kComponentCanDoSelect || inSelector == kComponentVersionSelect;
}

AudioComponentDescription ComponentBase::GetComponentDescription() const
{
    AudioComponentDescription desc;
    std::memset(&desc, 0, sizeof(desc));
    const AudioComponent component = AudioComponentInstanceGetComponent(componentInstance_);
    if (component != nullptr)
    {
        AudioComponentGetDescription(component, &desc);
    }
    return desc;
}

OSStatus ComponentBase::StatusOfCurrentException()
{
    try
    {
        // Throws the current exception again so that its type can be matched below. With no
        // exception in flight this would end the program.
        throw;
    }
    catch (OSStatus status)
    {
        return status;
    }
    catch (OSErr status)
    {
        // Needs its own clause because catch does not convert between integer types. The value is
        // kept when widened: -50 stays -50.
        return status;
    }
    catch (const std::bad_alloc&)
    {
        return kAudio_MemFullError;
    }
    catch (...)
    {
        return -1;
    }
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This)
{
    if (params == nullptr)
    {
        return kAudio_ParamError;
    }
    if (This == nullptr)
    {
        // Close without an object (an open that failed before storing one) has nothing to do.
        return params->what == kComponentCloseSelect ? OSStatus(noErr)
                                                     : OSStatus(badComponentInstance);
    }
    try
    {
        switch (params->what)
        {
        case kComponentCloseSelect:
        {
            // The object goes whatever PreDestructor throws: the instance is closed either way.
            OSStatus status = noErr;
            try
            {
                This->PreDestructor();
            }
            catch (...)
            {
                status = StatusOfCurrentException();
            }
            delete This;
            // Clears the storage so that the instance no longer leads to the deleted object.
            if (params->instance != nullptr)
            {
                SetComponentInstanceStorage(params->instance, nullptr);
            }
            return status;
        }
        case kComponentVersionSelect:
            return This->Version();
        case kComponentCanDoSelect:
            // The block is read as ComponentCanDoParams only once its size matches.
            if (params->params == nullptr || params->paramSize != sizeof(ComponentCanDoParams))
            {
                return kAudio_ParamError;
            }
            return This->CanDo(static_cast<const ComponentCanDoParams*>(params->params)->selector)
                       ? 1
                       : 0;
        default:
            return badComponentSelector;
        }
    }
    catch (...)
    {
        return StatusOfCurrentException();
    }
}
