// Carbon clock, event loops and event-loop timers.
//
// An event loop is a thread's Core Foundation run loop seen through Carbon: its timers are run
// loop timers, and running the event loop runs that run loop. TickCount and GetCurrentEventTime
// read the platform's one clock (real time, or the manual clock of Platform/PlatformTest.h).
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

typedef double EventTime;
typedef EventTime EventTimeout;
typedef EventTime EventTimerInterval;

#define kEventDurationSecond ((EventTime)1.0)
#define kEventDurationMillisecond ((EventTime)(kEventDurationSecond / 1000))
#define kEventDurationMicrosecond ((EventTime)(kEventDurationSecond / 1000000))
#define kEventDurationNanosecond ((EventTime)(kEventDurationSecond / 1000000000))
#define kEventDurationMinute ((EventTime)(kEventDurationSecond * 60))
#define kEventDurationHour ((EventTime)(kEventDurationMinute * 60))
#define kEventDurationDay ((EventTime)(kEventDurationHour * 24))
#define kEventDurationNoWait ((EventTime)0.0)
#define kEventDurationForever ((EventTime)(-1.0))

enum
{
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventNotHandledErr = -9874,
    eventInternalErr = -9868
};

typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct __EventLoopTimer* EventLoopTimerRef;

typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

static inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr userRoutine)
{
    return userRoutine;
}
static inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP userUPP)
{
    (void)userUPP;
}
static inline void InvokeEventLoopTimerUPP(EventLoopTimerRef inTimer, void* inUserData,
                                           EventLoopTimerUPP userUPP)
{
    userUPP(inTimer, inUserData);
}

// Sixtieths of a second since the clock's start (wraps at 2^32).
CF_EXPORT UInt32 TickCount(void);
// Seconds on the same clock.
CF_EXPORT EventTime GetCurrentEventTime(void);

// The main thread's event loop (from any thread) and the calling thread's.
CF_EXPORT EventLoopRef GetMainEventLoop(void);
CF_EXPORT EventLoopRef GetCurrentEventLoop(void);
// The CFRunLoopRef behind an event loop.
CF_EXPORT CFTypeRef GetCFRunLoopFromEventLoop(EventLoopRef inEventLoop);

// Runs the current thread's event loop for inTimeout seconds (kEventDurationForever: until
// QuitEventLoop). Returns eventLoopTimedOutErr or eventLoopQuitErr.
CF_EXPORT OSStatus RunCurrentEventLoop(EventTimeout inTimeout);
// Makes the innermost RunCurrentEventLoop of that loop return eventLoopQuitErr.
CF_EXPORT OSStatus QuitEventLoop(EventLoopRef inEventLoop);
// Runs the main event loop until QuitApplicationEventLoop (on the main thread).
CF_EXPORT void RunApplicationEventLoop(void);
CF_EXPORT void QuitApplicationEventLoop(void);

// A timer on inEventLoop that first fires inFireDelay seconds from now (kEventDurationForever:
// not until SetEventLoopTimerNextFireTime) and then every inInterval seconds (0: once). The timer
// stays installed after a single firing until RemoveEventLoopTimer, which also frees it.
CF_EXPORT OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                                         EventTimerInterval inInterval,
                                         EventLoopTimerUPP inTimerProc, void* inTimerData,
                                         EventLoopTimerRef* outTimer);
CF_EXPORT OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
// Next firing inNextFire seconds from now (kEventDurationForever: not until set again).
CF_EXPORT OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer,
                                                 EventTimerInterval inNextFire);

CF_EXTERN_C_END
