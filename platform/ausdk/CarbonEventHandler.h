// CarbonEventHandler: an object that receives Carbon events through one virtual operation.
//
// WantEventTypes installs one handler per event target; every event of the listed types that
// reaches a target goes to HandleEvent. The handlers are removed with the object. Main thread.
#pragma once

#include <Carbon/Carbon.h>

#include <vector>

class CarbonEventHandler
{
public:
    CarbonEventHandler() = default;
    virtual ~CarbonEventHandler();

    CarbonEventHandler(const CarbonEventHandler&) = delete;
    CarbonEventHandler& operator=(const CarbonEventHandler&) = delete;

    // Asks for the events of the listed types sent to target (added to those asked for before
    // on the same target). Returns the status of installing the handler.
    OSStatus WantEventTypes(EventTargetRef target, UInt32 inNumTypes, const EventTypeSpec* inList);

    // One event that reached a target: noErr when it was taken, eventNotHandledErr to let the
    // rest of the target's chain have it.
    virtual OSStatus HandleEvent(EventHandlerCallRef inHandlerRef, EventRef event) = 0;

protected:
    // Removes every handler installed so far (the destructor does it too).
    void RemoveEventHandlers();

private:
    static OSStatus TheEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent,
                                    void* inUserData);

    struct Installed
    {
        EventTargetRef target;
        EventHandlerRef handler;
    };
    std::vector<Installed> handlers_;
};
