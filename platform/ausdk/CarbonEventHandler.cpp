/*
 * Routes Carbon events from any number of targets to one object. WantEventTypes registers the
 * static TheEventHandler with this object as user data, and that function casts the pointer back
 * and calls HandleEvent. The object must therefore stay at its address while handlers are
 * installed. handlers_ holds one entry per target, used to extend a handler later and to remove
 * them all.
 */
#include "CarbonEventHandler.h"

CarbonEventHandler::~CarbonEventHandler()
{
    RemoveEventHandlers();
}

OSStatus CarbonEventHandler::WantEventTypes(EventTargetRef target, UInt32 inNumTypes,
                                            const EventTypeSpec* inList)
{
    if (target == nullptr || (inNumTypes > 0 && inList == nullptr))
    {
        return paramErr;
    }
    for (const Installed& installed : handlers_)
    {
        if (installed.target == target)
        {
            return AddEventTypesToHandler(installed.handler, inNumTypes, inList);
        }
    }
    EventHandlerRef handler = nullptr;
    const OSStatus status = InstallEventHandler(target, &CarbonEventHandler::TheEventHandler,
                                                inNumTypes, inList, this, &handler);
    // Only a handler that was really installed is recorded, so a failed target can be tried again.
    if (status == noErr)
    {
        handlers_.push_back(Installed{target, handler});
    }
    return status;
}

void CarbonEventHandler::RemoveEventHandlers()
{
    // A handler whose target was disposed of is gone already; the call is then refused.
    for (const Installed& installed : handlers_)
    {
        RemoveEventHandler(installed.handler);
    }
    handlers_.clear();
}

OSStatus CarbonEventHandler::TheEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent,
                                             void* inUserData)
{
    return static_cast<CarbonEventHandler*>(inUserData)->HandleEvent(inHandlerRef, inEvent);
}
