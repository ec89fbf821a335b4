// Carbon events and the main event queue: event records with their typed parameters, and the
// queue that holds posted events until they are taken.
#include "carbonEvent.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

namespace
{

// The queue owns one reference to each event it holds, taken on posting and given up on removal or
// flush.
struct Queue
{
    std::mutex lock;
    std::deque<EventRef> events;
};

Queue& mainQueue()
{
    // Allocated once and never destroyed, so it can still be used while static objects are torn
    // down at exit.
    static Queue* q = new Queue;
    return *q;
}

} // namespace

// Has no content; the address of the single instance in GetMainEventQueue is the handle that the
// queue calls compare against.
struct OpaqueEventQueueRef
{
};

extern "C"
{

    OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 kind, EventTime when,
                         EventAttributes, EventRef* outEvent)
    {
        if (outEvent == nullptr)
            return paramErr;
        // The record starts with one reference, which belongs to the caller and is given up with
        // ReleaseEvent.
        auto* e = new OpaqueEventRef;
        e->eventClass = eventClass;
        e->kind = kind;
        // A time of 0 means now.
        e->time = when != 0 ? when : GetCurrentEventTime();
        *outEvent = e;
        return noErr;
    }

    EventRef RetainEvent(EventRef event)
    {
        if (event != nullptr)
            event->references.fetch_add(1);
        return event;
    }

    void ReleaseEvent(EventRef event)
    {
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference.
        if (event != nullptr && event->references.fetch_sub(1) == 1)
            delete event;
    }

    UInt32 GetEventClass(EventRef event)
    {
        return event ? event->eventClass : 0;
    }

    UInt32 GetEventKind(EventRef event)
    {
        return event ? event->kind : 0;
    }

    EventTime GetEventTime(EventRef event)
    {
        return event ? event->time : 0;
    }

    OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type,
                               UInt32 size, const void* data)
    {
        // Null data is accepted only with size 0, which stores an empty parameter. A value may
        // have at most 1024 bytes.
        if (event == nullptr || (data == nullptr && size > 0) || size > 1024)
            return paramErr;
        std::lock_guard<std::mutex> guard(event->lock);
        // Setting a name again replaces both its type and its bytes.
        auto& p = event->params[name];
        p.type = type;
        const auto* bytes = static_cast<const unsigned char*>(data);
        p.bytes.assign(bytes, bytes + size);
        return noErr;
    }

    OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                               EventParamType* outActualType, UInt32 bufferSize,
                               UInt32* outActualSize, void* outData)
    {
        if (event == nullptr)
            return paramErr;
        std::lock_guard<std::mutex> guard(event->lock);
        auto it = event->params.find(name);
        if (it == event->params.end())
            return eventParameterNotFoundErr;
        // The type must match exactly, as no conversion is done. Neither this failure nor a
        // missing name touches the output arguments, which readHIPoint depends on.
        if (desiredType != it->second.type)
            return paramErr;
        const UInt32 size = static_cast<UInt32>(it->second.bytes.size());
        if (outActualType)
            *outActualType = it->second.type;
        if (outActualSize)
            *outActualSize = size;
        // Copies what fits and still returns noErr, while outActualSize has the full size: an
        // 8-byte value read into 4 bytes copies 4 and reports 8. A null outData therefore serves
        // to ask for the size first.
        if (outData != nullptr && bufferSize > 0)
            std::memcpy(outData, it->second.bytes.data(), std::min(size, bufferSize));
        return noErr;
    }

    EventQueueRef GetMainEventQueue(void)
    {
        static OpaqueEventQueueRef queue;
        return &queue;
    }

    EventQueueRef GetCurrentEventQueue(void)
    {
        // Threads have no queues of their own here; each caller gets the main one.
        return GetMainEventQueue();
    }

    OSStatus PostEventToQueue(EventQueueRef queue, EventRef event, EventPriority)
    {
        if (queue != GetMainEventQueue() || event == nullptr)
            return paramErr;
        Queue& q = mainQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        // The same record can wait in the queue only once, but may be posted again after it has
        // been removed.
        if (std::find(q.events.begin(), q.events.end(), event) != q.events.end())
            return eventAlreadyPostedErr;
        // The queue takes its own reference, so the poster still has to release the one it holds.
        q.events.push_back(RetainEvent(event));
        return noErr;
    }

    EventRef AcquireFirstMatchingEventInQueue(EventQueueRef queue, UInt32 numTypes,
                                              const EventTypeSpec* list, UInt32)
    {
        if (queue != GetMainEventQueue())
            return nullptr;
        Queue& q = mainQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        // Searches from the oldest event. The match stays in the queue and the caller gets an
        // extra reference to release; taking it out needs a separate RemoveEventFromQueue.
        for (EventRef e : q.events)
        {
            if (numTypes == 0 || list == nullptr)
                return RetainEvent(e);
            for (UInt32 i = 0; i < numTypes; ++i)
                if (list[i].eventClass == e->eventClass && list[i].eventKind == e->kind)
                    return RetainEvent(e);
        }
        return nullptr;
    }

    OSStatus RemoveEventFromQueue(EventQueueRef queue, EventRef event)
    {
        if (queue != GetMainEventQueue())
            return paramErr;
        Queue& q = mainQueue();
        EventRef found = nullptr;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            auto it = std::find(q.events.begin(), q.events.end(), event);
            if (it == q.events.end())
                return paramErr;
            found = *it;
            q.events.erase(it);
        }
        // Gives up the queue's reference once the lock is released. A caller that needs the event
        // afterwards must hold a reference of its own, such as the one from
        // AcquireFirstMatchingEventInQueue.
        ReleaseEvent(found);
        return noErr;
    }

    UInt32 GetNumEventsInQueue(EventQueueRef queue)
    {
        if (queue != GetMainEventQueue())
            return 0;
        Queue& q = mainQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        return static_cast<UInt32>(q.events.size());
    }

    OSStatus FlushEventQueue(EventQueueRef queue)
    {
        if (queue != GetMainEventQueue())
            return paramErr;
        Queue& q = mainQueue();
        std::deque<EventRef> events;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            // Empties the queue in one step under the lock and releases the events outside it.
            // Events posted meanwhile land in the new, empty queue and stay.
            events.swap(q.events);
        }
        for (EventRef e : events)
            ReleaseEvent(e);
        return noErr;
    }

} // extern "C"
