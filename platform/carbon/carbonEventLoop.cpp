// Carbon's clock, event loops and event-loop timers on top of the run loops.
#include "cf/cfClock.h"
#include "cf/cfRunLoop.h"

#include <Carbon/CarbonEventLoop.h>
#include <Platform/PlatformRunLoop.h>

#include <atomic>

// A Carbon timer: a run-loop timer that stays installed after it fires until it is removed.
struct __EventLoopTimer
{
    // The reference from CFRunLoopTimerCreate, held until RemoveEventLoopTimer releases it.
    CFRunLoopTimerRef timer = nullptr;
    EventLoopTimerUPP proc = nullptr;
    void* userData = nullptr;
};

namespace
{

// Interval standing for "not again": a one-shot Carbon timer stays installed and re-armable.
constexpr double kNeverSeconds = 1.0e9;

std::atomic<bool> gQuitApplication{false};

void fireTimer(CFRunLoopTimerRef, void* info)
{
    // The info pointer is the record InstallEventLoopTimer put in the timer's context. Nothing
    // here reads t after the callback returns, because the callback may remove its own timer and
    // so delete the record.
    auto* t = static_cast<__EventLoopTimer*>(info);
    t->proc(t, t->userData);
}

CFAbsoluteTime fireDateAfter(EventTimerInterval delay)
{
    // A negative delay parks the timer far in the future, while 0 makes it due at once.
    if (delay < 0)
        return CFAbsoluteTimeGetCurrent() + kNeverSeconds;
    return CFAbsoluteTimeGetCurrent() + delay;
}

} // namespace

UInt32 TickCount(void)
{
    int64_t ns = cf::clock::now();
    if (ns < 0)
        ns = 0;
    // Ticks are sixtieths of a second: 1,500,000,000 ns gives 90. Multiplying before dividing
    // keeps the part below a second, and 128 bits leave room for the product.
    unsigned __int128 ticks = static_cast<unsigned __int128>(ns) * 60u / 1000000000u;
    return static_cast<UInt32>(ticks);
}

EventTime GetCurrentEventTime(void)
{
    return cf::clock::toSeconds(cf::clock::now());
}

EventLoopRef GetMainEventLoop(void)
{
    // An EventLoopRef is the run loop pointer itself under another type, so
    // GetCFRunLoopFromEventLoop only has to cast it back.
    return reinterpret_cast<EventLoopRef>(CFRunLoopGetMain());
}

EventLoopRef GetCurrentEventLoop(void)
{
    return reinterpret_cast<EventLoopRef>(CFRunLoopGetCurrent());
}

CFTypeRef GetCFRunLoopFromEventLoop(EventLoopRef inEventLoop)
{
    return reinterpret_cast<CFRunLoopRef>(inEventLoop);
}

OSStatus RunCurrentEventLoop(EventTimeout inTimeout)
{
    double seconds = inTimeout < 0 ? 1.0e10 : inTimeout;
    for (;;)
    {
        CFRunLoopRunResult r = cf::runloop::run(seconds, false, true);
        if (r == kCFRunLoopRunStopped)
            return eventLoopQuitErr;
        // A wait without end goes round again when the run returns without being stopped. Under
        // the manual clock it reports a timeout instead, which RunApplicationEventLoop relies on
        // to return.
        if (inTimeout >= 0 || cf::clock::isManual())
            return eventLoopTimedOutErr;
    }
}

OSStatus QuitEventLoop(EventLoopRef inEventLoop)
{
    if (!inEventLoop)
        return paramErr;
    CFRunLoopStop(reinterpret_cast<CFRunLoopRef>(inEventLoop));
    return noErr;
}

void RunApplicationEventLoop(void)
{
    // Clears the flag left by an earlier quit, which would otherwise end this run before it began.
    gQuitApplication.store(false);
    while (!gQuitApplication.load())
    {
        if (RunCurrentEventLoop(kEventDurationForever) == eventLoopTimedOutErr &&
            cf::clock::isManual())
            return; // under the manual clock nothing more can happen by waiting
    }
}

void QuitApplicationEventLoop(void)
{
    // The flag is set before the stop, so the loop that the stop wakes finds it true and does not
    // start another round.
    gQuitApplication.store(true);
    CFRunLoopStop(CFRunLoopGetMain());
}

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer)
{
    if (outTimer)
        *outTimer = nullptr;
    if (!inEventLoop || !inTimerProc)
        return paramErr;
    auto* t = new __EventLoopTimer;
    t->proc = inTimerProc;
    t->userData = inTimerData;
    CFRunLoopTimerContext context = {0, t, nullptr, nullptr, nullptr};
    // A run-loop timer with interval 0 would be invalidated after firing. The huge interval keeps
    // a one-shot timer valid, so SetEventLoopTimerNextFireTime can arm it again.
    double interval = inInterval > 0 ? inInterval : kNeverSeconds;
    t->timer = CFRunLoopTimerCreate(nullptr, fireDateAfter(inFireDelay), interval, 0, 0, fireTimer,
                                    &context);
    CFRunLoopAddTimer(reinterpret_cast<CFRunLoopRef>(inEventLoop), t->timer, kCFRunLoopCommonModes);
    // Without outTimer nobody can remove the timer: it runs for the life of the loop.
    if (outTimer)
        *outTimer = t;
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer)
{
    if (!inTimer)
        return paramErr;
    // Invalidating takes the timer out of its loop before the record that fireTimer would use is
    // deleted.
    CFRunLoopTimerInvalidate(inTimer->timer);
    CFRelease(inTimer->timer);
    delete inTimer;
    return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire)
{
    if (!inTimer)
        return paramErr;
    CFRunLoopTimerSetNextFireDate(inTimer->timer, fireDateAfter(inNextFire));
    return noErr;
}
