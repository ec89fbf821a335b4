// Extensions of this platform to the run loops (not Apple API): the main-thread test and a
// thread-safe way to run work on a given run loop's thread.
#pragma once

#include <CoreFoundation/CFRunLoop.h>

#ifdef __cplusplus
#include <functional>
#endif

CF_EXTERN_C_BEGIN

// True on the process's first thread, the thread of CFRunLoopGetMain().
CF_EXPORT Boolean PlatformIsMainThread(void);

// Thread-safe: queues fn(info) to run once on rl's thread at its next run (posted work runs in
// the order posted, before timers that are due at the same pass) and wakes the loop. Work still
// queued when a thread's loop ends, and work posted to it afterwards, is dropped. Takes a lock and
// allocates: never call it from a render thread.
CF_EXPORT void PlatformRunLoopPerform(CFRunLoopRef rl, void (*fn)(void* info), void* info);

CF_EXTERN_C_END

#ifdef __cplusplus
// The same for a C++ callable.
__attribute__((visibility("default"))) void PlatformRunLoopPerform(CFRunLoopRef rl,
                                                                   std::function<void()> work);
// PlatformRunLoopPerform on the main run loop.
__attribute__((visibility("default"))) void PlatformPostToMainThread(std::function<void()> work);
#endif
