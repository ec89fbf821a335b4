// ComponentBase: the C++ object behind one component instance.
//
// A component's entry function creates the object on the open selector, stores it as the
// instance's storage and hands every later call to ComponentEntryDispatch (AUBase adds the Audio
// Unit selectors). Errors inside the object are thrown as OSStatus values (COMPONENT_THROW) and
// become the call's result at the dispatcher.
#pragma once

#include <AudioUnit/AudioUnit.h>

#include <new>

// Throws a status out of the component; the dispatcher turns it into the call's result.
#define COMPONENT_THROW(err) throw static_cast<OSStatus>(err)

class ComponentBase
{
public:
    // Called by the entry function on the open selector.
    explicit ComponentBase(AudioComponentInstance inInstance);
    virtual ~ComponentBase();

    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    // Second construction step, run by the entry after the constructor (virtual calls work here).
    virtual void PostConstructor();
    // First destruction step, run by the close selector before the object is deleted.
    virtual void PreDestructor();

    // The answer to the version selector.
    virtual OSStatus Version();

    // Whether the object answers a selector (the can-do selector).
    virtual bool CanDo(SInt16 inSelector) const;

    AudioComponentInstance GetComponentInstance() const { return componentInstance_; }

    // The description the instance's component was registered with (zeroes when unknown).
    AudioComponentDescription GetComponentDescription() const;

    // Handles the selectors common to all components (close, version, can-do); returns
    // badComponentSelector for the others. Close runs PreDestructor and deletes the object.
    // Exceptions are caught and returned as statuses.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This);

    // The status an exception in flight stands for: a thrown OSStatus or OSErr as it is,
    // std::bad_alloc as kAudio_MemFullError (-108), anything else -1. Call inside a catch block.
    static OSStatus StatusOfCurrentException();

protected:
    AudioComponentInstance componentInstance_;
};

// A ready-made entry for a component class: the open selector constructs Class with the
// instance, runs PostConstructor and stores the object; every other selector goes to
// Class::ComponentEntryDispatch. Exceptions become the result; an object whose construction
// fails is freed.
template <class Class> class ComponentEntryPoint
{
public:
    static ComponentResult Dispatch(ComponentParameters* params, void* storage)
    {
        if (params == nullptr)
        {
            return kAudio_ParamError;
        }
        if (params->what == kComponentOpenSelect)
        {
            if (params->params == nullptr || params->paramSize != sizeof(ComponentOpenParams))
            {
                return kAudio_ParamError;
            }
            const AudioComponentInstance self =
                static_cast<const ComponentOpenParams*>(params->params)->self;
            Class* object = nullptr;
            try
            {
                object = new Class(self);
                object->PostConstructor();
            }
            catch (...)
            {
                const OSStatus status = ComponentBase::StatusOfCurrentException();
                delete object;
                return status;
            }
            SetComponentInstanceStorage(self, object);
            return noErr;
        }
        return Class::ComponentEntryDispatch(params, static_cast<Class*>(storage));
    }
};
