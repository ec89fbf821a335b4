// The event record shared by the Carbon stand-in's event calls, its handler routing and its
// event queue.
#pragma once

#include <Carbon/Carbon.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

struct OpaqueEventRef
{
    std::atomic<int> references{1};
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventTime time = 0;
    struct Param
    {
        EventParamType type;
        std::vector<unsigned char> bytes;
    };
    std::mutex lock;
    std::map<EventParamName, Param> params;
    bool queued = false;
};
