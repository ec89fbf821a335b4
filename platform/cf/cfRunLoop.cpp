// Run loops, sources and timers on the platform clock; posted work; the test hooks that run a
// loop until idle or through a span of manual time.
#include "cf/cfRunLoop.h"

#include "cf/cfClock.h"
#include "cf/cfObject.h"

#include <Platform/PlatformRunLoop.h>
#include <Platform/PlatformTest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Runs a loop for each thread that, pass by pass, calls posted functions, then signalled sources,
// then due timers, and sleeps on a condition variable when nothing can run. Other threads may
// register, signal or post under one mutex. The loop's thread collects what is ready under that
// mutex and calls back with it released, checking each source and timer again first, since an
// earlier callback may have removed it. A loop holds a reference to each timer and source in it.
// Times are platform-clock nanoseconds, and the hooks at the end step a manual clock from timer to
// timer.
struct __CFRunLoop;

namespace
{

// One lock for every loop, timer and source: they are few and touched briefly; callbacks always
// run with it released.
std::mutex gMutex;
// Guarded by gMutex and shared by the loops, so timers equal in date and order fire in the order
// they were added.
uint64_t gNextSequence = 0;

} // namespace

// A timer's date, sequence, loop and flags change only under gMutex; interval, order, callout and
// context are set at creation and then only read, which is why they are used without it.
struct __CFRunLoopTimer final : cf::Object
{
    __CFRunLoopTimer() : Object(cf::kTypeRunLoopTimer) {}
    ~__CFRunLoopTimer() override
    {
        // Balances the retain in CFRunLoopTimerCreate. This is client code, so the last reference
        // must not be dropped while gMutex is held: a release callback that used a run loop would
        // deadlock.
        if (context.release && context.info)
            context.release(context.info);
    }
    std::string describe() const override { return "<CFRunLoopTimer>"; }

    int64_t fireAt = 0;   // clock nanoseconds
    int64_t interval = 0; // nanoseconds; <= 0 fires once
    CFIndex order = 0;
    uint64_t sequence = 0; // order of adding, for ties
    CFRunLoopTimerCallBack callout = nullptr;
    CFRunLoopTimerContext context = {0, nullptr, nullptr, nullptr, nullptr};
    // The loop holding this timer, null when in none. It is not retained; teardown clears it
    // before the loop can go away.
    __CFRunLoop* loop = nullptr;
    // Never becomes true again once false, so an ended timer can be neither added nor fired.
    bool valid = true;
    // True while the callback runs unlocked. A nested run of the same loop then passes over this
    // timer instead of firing it inside itself.
    bool firing = false;
};

struct __CFRunLoopSource final : cf::Object
{
    __CFRunLoopSource() : Object(cf::kTypeRunLoopSource) {}
    ~__CFRunLoopSource() override
    {
        if (context.release && context.info)
            context.release(context.info);
    }
    std::string describe() const override { return "<CFRunLoopSource>"; }

    CFIndex order = 0;
    CFRunLoopSourceContext context = {};
    __CFRunLoop* loop = nullptr;
    bool valid = true;
    // A flag, not a count: three signals before the next pass give one perform call.
    bool signaled = false;
};

// gMutex guards everything in a loop and is also the mutex that wake waits with.
struct __CFRunLoop final : cf::Object
{
    __CFRunLoop() : Object(cf::kTypeRunLoop) {}
    std::string describe() const override { return "<CFRunLoop>"; }

    std::condition_variable wake;
    std::vector<__CFRunLoopTimer*> timers;   // each retained
    std::vector<__CFRunLoopSource*> sources; // each retained
    std::deque<std::function<void()>> posted;
    // Stays set until a run takes it, so a stop requested before the loop runs ends the next run
    // after its first pass.
    bool stopRequested = false;
    // Tells a real wake-up from a spurious return of the condition variable.
    bool woken = false;
    bool waiting = false;
    bool ended = false; // its thread has ended: work posted now is dropped
    // A callback may run its own loop again, so this counts nested runs; above zero means a run is
    // in progress.
    int runDepth = 0;
};

using namespace cf;

namespace
{

bool onMainThread()
{
    // On Linux the first thread's id equals the process id. The answer cannot change for a thread,
    // so each one makes the system call once.
    static thread_local const bool isMain = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
    return isMain;
}

__CFRunLoop* mainLoop()
{
    // Made on first use by whichever thread asks and never torn down, so work can be posted here
    // before the main thread runs its loop.
    static __CFRunLoop* loop = immortal(new __CFRunLoop);
    return loop;
}

// Ends a thread's loop: its timers and sources leave it and queued work is dropped.
void teardown(__CFRunLoop* loop)
{
    // Swapped into locals so that releasing items and destroying queued functions, which may run
    // client code, happens after the lock is dropped.
    std::vector<__CFRunLoopTimer*> timers;
    std::vector<__CFRunLoopSource*> sources;
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The loop object outlives its thread when someone else has retained it, so later posts
        // need this flag to be turned away.
        loop->ended = true;
        timers.swap(loop->timers);
        sources.swap(loop->sources);
        posted.swap(loop->posted);
        for (auto* t : timers)
            t->loop = nullptr;
        for (auto* s : sources)
            s->loop = nullptr;
    }
    for (auto* t : timers)
        CFRelease(t);
    for (auto* s : sources)
        CFRelease(s);
}

// Owns the loop of a thread other than the main one; as a thread_local, its destructor runs when
// that thread ends.
struct ThreadLoop
{
    ~ThreadLoop()
    {
        if (loop)
        {
            teardown(loop);
            CFRelease(loop);
        }
    }
    __CFRunLoop* loop = nullptr;
};

__CFRunLoop* currentLoop()
{
    if (onMainThread())
        return mainLoop();
    static thread_local ThreadLoop holder;
    if (!holder.loop)
        holder.loop = new __CFRunLoop;
    return holder.loop;
}

__CFRunLoop* loopRef(CFRunLoopRef rl, const char* call)
{
    return const_cast<__CFRunLoop*>(as<__CFRunLoop>(rl, kTypeRunLoop, call));
}
__CFRunLoopTimer* timerRef(CFRunLoopTimerRef t, const char* call)
{
    return const_cast<__CFRunLoopTimer*>(as<__CFRunLoopTimer>(t, kTypeRunLoopTimer, call));
}
__CFRunLoopSource* sourceRef(CFRunLoopSourceRef s, const char* call)
{
    return const_cast<__CFRunLoopSource*>(as<__CFRunLoopSource>(s, kTypeRunLoopSource, call));
}

// The caller holds gMutex. Setting woken is essential: the wait in runLoop goes back to sleep
// after a notify that finds its flags clear.
void notify(__CFRunLoop* loop)
{
    loop->woken = true;
    loop->wake.notify_all();
}

// Keeps the remaining items in the order they were added, which takeSignalledSources relies on for
// sources of equal order.
template <class T> bool eraseFrom(std::vector<T*>& items, T* item)
{
    auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

bool timerBefore(const __CFRunLoopTimer* a, const __CFRunLoopTimer* b)
{
    if (a->fireAt != b->fireAt)
        return a->fireAt < b->fireAt;
    if (a->order != b->order)
        return a->order < b->order;
    return a->sequence < b->sequence;
}

// Removes a timer from its loop (the caller holds gMutex); returns the reference to drop.
__CFRunLoopTimer* detach(__CFRunLoopTimer* t)
{
    // The loop's reference passes to the caller, who releases it after unlocking. Null means the
    // timer was in no loop and there is nothing to release.
    if (!t->loop)
        return nullptr;
    eraseFrom(t->loop->timers, t);
    t->loop = nullptr;
    return t;
}

// The work posted before this step, in order; stops after the first with stopAfterOne. Returns
// the number run.
int runPostedWork(__CFRunLoop* loop, bool stopAfterOne)
{
    size_t postedCount;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Fixed up front so that work posting more work cannot prolong this step: with 2 queued,
        // each posting 1, 2 run now and 2 wait for the next pass.
        postedCount = loop->posted.size();
    }
    int ran = 0;
    for (size_t i = 0; i < postedCount; ++i)
    {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            // A callback may have run this loop itself and emptied the queue, leaving fewer
            // entries than were counted.
            if (loop->posted.empty())
                break;
            work = std::move(loop->posted.front());
            loop->posted.pop_front();
        }
        if (work)
            work();
        ++ran;
        if (stopAfterOne)
            break;
    }
    return ran;
}

// The signalled sources, retained and with their signal taken, in their order.
std::vector<__CFRunLoopSource*> takeSignalledSources(__CFRunLoop* loop)
{
    std::vector<__CFRunLoopSource*> ready;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto* s : loop->sources)
        {
            if (s->valid && s->signaled)
            {
                // Cleared before the callback, so a signal given during perform counts as a new
                // one for the next pass.
                s->signaled = false;
                // An earlier source's callback may remove and release this one; the extra
                // reference keeps it alive until performSignalledSources has dealt with it.
                CFRetain(s);
                ready.push_back(s);
            }
        }
    }
    std::stable_sort(ready.begin(), ready.end(),
                     [](const __CFRunLoopSource* a, const __CFRunLoopSource* b)
                     { return a->order < b->order; });
    return ready;
}

// Performs the sources signalled before this step that are still valid and in the loop; with
// stopAfterOne, stops after the first one performed and leaves the rest signalled. Returns the
// number performed.
int performSignalledSources(__CFRunLoop* loop, bool stopAfterOne)
{
    const std::vector<__CFRunLoopSource*> ready = takeSignalledSources(loop);
    int ran = 0;
    for (size_t i = 0; i < ready.size(); ++i)
    {
        auto* s = ready[i];
        bool stillValid;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            // An earlier perform may have invalidated this source or taken it out of the loop.
            stillValid = s->valid && s->loop == loop;
        }
        if (stillValid && s->context.perform)
        {
            s->context.perform(s->context.info);
            ++ran;
        }
        if (stopAfterOne && ran > 0)
        {
            // The signals were all taken together, so sources not reached get theirs back: with A,
            // B and C ready, A runs, and B and C wait for the next pass.
            std::lock_guard<std::mutex> lock(gMutex);
            for (size_t k = i + 1; k < ready.size(); ++k)
                ready[k]->signaled = true; // not yet run
        }
        CFRelease(s);
        if (stopAfterOne && ran > 0)
        {
            // Leaving the loop early skips the release at its end, so the references of the
            // remaining sources are dropped here.
            for (size_t k = i + 1; k < ready.size(); ++k)
                CFRelease(ready[k]);
            break;
        }
    }
    return ran;
}

// The timers of the loop due at `now`, retained, in firing order.
std::vector<__CFRunLoopTimer*> takeDueTimers(__CFRunLoop* loop, int64_t now)
{
    std::vector<__CFRunLoopTimer*> due;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (auto* t : loop->timers)
        {
            if (t->valid && !t->firing && t->fireAt <= now)
            {
                CFRetain(t);
                due.push_back(t);
            }
        }
    }
    std::sort(due.begin(), due.end(), timerBefore);
    return due;
}

// Fires timer t when it is still valid, in the loop and due at `now`: a repeating timer gets its
// next date first (skipping the dates already past), a one-shot timer ends after its callback
// unless the callback gave it a new date. Returns whether it fired.
bool fireTimer(__CFRunLoop* loop, __CFRunLoopTimer* t, int64_t now)
{
    int64_t firedAt = 0; // the date set before the callback, read under the lock
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Timers fired earlier in the pass may have invalidated, removed or rescheduled this one
        // since it was collected.
        if (!t->valid || t->firing || t->loop != loop || t->fireAt > now)
            return false;
        t->firing = true;
        if (t->interval > 0)
        {
            // Set before the callback so that the callback can read or replace it. With a date of
            // 100, an interval of 30 and now 175, 130 is already past, so (175 - 130) / 30 + 1 = 2
            // more intervals give 190. Missed dates are not made up, and the rhythm of the first
            // date is kept.
            int64_t next = t->fireAt + t->interval;
            if (next <= now)
                next += ((now - next) / t->interval + 1) * t->interval;
            t->fireAt = next;
        }
        firedAt = t->fireAt;
    }
    // Called unlocked so that the callback may use the run loop; the reference from takeDueTimers
    // keeps t alive.
    t->callout(t, t->context.info);
    __CFRunLoopTimer* drop = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        t->firing = false;
        // An unchanged date means the callback did not reschedule the one-shot timer, so it ends.
        // If the callback already invalidated it, detach returns null and nothing is released
        // twice.
        if (t->interval <= 0 && t->fireAt == firedAt)
        {
            t->valid = false;
            drop = detach(t);
        }
    }
    if (drop)
        CFRelease(drop);
    return true;
}

// One pass: posted work queued before the pass, signalled sources, then the timers due now in
// time order. Returns the number of callbacks run; *handledSource tells whether work or a source
// ran. With returnAfterSourceHandled the pass ends after the first work or source it runs.
int runPass(__CFRunLoop* loop, bool returnAfterSourceHandled, bool* handledSource)
{
    int ran = runPostedWork(loop, returnAfterSourceHandled);
    // When only one item is wanted, posted work counts as that item, and sources get their turn
    // once no work ran.
    if (ran == 0 || !returnAfterSourceHandled)
        ran += performSignalledSources(loop, returnAfterSourceHandled);
    *handledSource = ran > 0;
    if (returnAfterSourceHandled && *handledSource)
        return ran;

    // One reading serves the whole pass, so a timer that falls due while the callbacks run waits
    // for the next pass.
    const int64_t now = clock::now();
    for (auto* t : takeDueTimers(loop, now))
    {
        if (fireTimer(loop, t, now))
            ++ran;
        CFRelease(t);
    }
    return ran;
}

bool hasWork(const __CFRunLoop* loop)
{
    // The caller holds gMutex. A source counts even when not signalled: it keeps a run waiting for
    // its signal instead of finishing.
    return !loop->timers.empty() || !loop->sources.empty() || !loop->posted.empty();
}

// Something could run now (the caller holds gMutex).
bool isReady(const __CFRunLoop* loop, int64_t now)
{
    // These tests must match what runPostedWork, takeSignalledSources and takeDueTimers accept. If
    // an item they pass over were called ready here, runLoop would spin without sleeping.
    if (!loop->posted.empty())
        return true;
    for (auto* s : loop->sources)
        if (s->valid && s->signaled)
            return true;
    for (auto* t : loop->timers)
        if (t->valid && !t->firing && t->fireAt <= now)
            return true;
    return false;
}

int64_t nextFire(const __CFRunLoop* loop, bool* found)
{
    // The caller holds gMutex. With no timer able to fire this value is returned, so runLoop can
    // take the smaller of it and its deadline without a special case.
    int64_t next = INT64_MAX;
    *found = false;
    for (auto* t : loop->timers)
    {
        if (t->valid && !t->firing && t->fireAt < next)
        {
            next = t->fireAt;
            *found = true;
        }
    }
    return next;
}

// Makes a pass, then tests for its endings in order: stopped, source handled, nothing registered,
// timed out. Even zero seconds therefore give one pass, and a stop wins over the other results.
CFRunLoopRunResult runLoop(__CFRunLoop* loop, CFTimeInterval seconds, bool returnAfterSourceHandled,
                           bool waitWhenEmpty)
{
    int64_t start = clock::now();
    int64_t deadline = seconds > 0 ? start + clock::fromSeconds(seconds) : start;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        ++loop->runDepth;
    }
    CFRunLoopRunResult result;
    for (;;)
    {
        bool handled = false;
        runPass(loop, returnAfterSourceHandled, &handled);
        // Held from these tests into the wait, so nothing can be posted unseen between the last
        // look and going to sleep.
        std::unique_lock<std::mutex> lock(gMutex);
        if (loop->stopRequested)
        {
            // Taken by the run that sees it, so one stop ends the innermost of nested runs and the
            // outer ones go on.
            loop->stopRequested = false;
            result = kCFRunLoopRunStopped;
            break;
        }
        if (returnAfterSourceHandled && handled)
        {
            result = kCFRunLoopRunHandledSource;
            break;
        }
        if (!hasWork(loop) && !(waitWhenEmpty && !clock::isManual()))
        {
            result = kCFRunLoopRunFinished;
            break;
        }
        int64_t now = clock::now();
        // Tested before the deadline, so a time-out is reported only when nothing can run now.
        if (isReady(loop, now))
            continue;
        // A manual clock stands still during a wait, so no timer would come due; the caller has to
        // move the clock.
        if (now >= deadline || clock::isManual())
        {
            result = kCFRunLoopRunTimedOut;
            break;
        }
        bool found;
        int64_t until = std::min(deadline, nextFire(loop, &found));
        // A wake-up that came during the pass can be forgotten: the tests above have looked at its
        // work under this same lock.
        loop->woken = false;
        loop->waiting = true;
        // The two clocks may count from different points, so only the remaining span is carried
        // over: until 900 and now 650 give a wait of 250 ns.
        auto limit = std::chrono::steady_clock::now() + std::chrono::nanoseconds(until - now);
        loop->wake.wait_until(lock, limit, [&] { return loop->woken || loop->stopRequested; });
        loop->waiting = false;
    }
    // The unique_lock ended with the loop body, so the mutex is free to be taken again here.
    std::lock_guard<std::mutex> relock(gMutex);
    --loop->runDepth;
    return result;
}

} // namespace

namespace cf::runloop
{

CFRunLoopRunResult run(CFTimeInterval seconds, bool returnAfterSourceHandled, bool waitWhenEmpty)
{
    return runLoop(currentLoop(), seconds, returnAfterSourceHandled, waitWhenEmpty);
}

} // namespace cf::runloop

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

CFTypeID CFRunLoopGetTypeID(void)
{
    return kTypeRunLoop;
}
CFRunLoopRef CFRunLoopGetCurrent(void)
{
    return currentLoop();
}
CFRunLoopRef CFRunLoopGetMain(void)
{
    return mainLoop();
}

void CFRunLoopRun(void)
{
    // A time-out just starts another run, so the call ends by a stop, by nothing being registered
    // or, on a manual clock, after one run.
    for (;;)
    {
        CFRunLoopRunResult r = runLoop(currentLoop(), 1.0e10, false, false);
        if (r == kCFRunLoopRunStopped || r == kCFRunLoopRunFinished)
            return;
        if (clock::isManual())
            return; // the manual clock never moves by waiting
    }
}

// The mode is ignored: a loop has one set of timers and sources, whatever mode they were added
// for.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled)
{
    return runLoop(currentLoop(), seconds, returnAfterSourceHandled, false);
}

void CFRunLoopStop(CFRunLoopRef rl)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopStop");
    std::lock_guard<std::mutex> lock(gMutex);
    loop->stopRequested = true;
    notify(loop);
}

void CFRunLoopWakeUp(CFRunLoopRef rl)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopWakeUp");
    std::lock_guard<std::mutex> lock(gMutex);
    notify(loop);
}

Boolean CFRunLoopIsWaiting(CFRunLoopRef rl)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopIsWaiting");
    std::lock_guard<std::mutex> lock(gMutex);
    return loop->waiting;
}

CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopCopyCurrentMode");
    std::lock_guard<std::mutex> lock(gMutex);
    // The mode of a run is not recorded, so a running loop reports the default one.
    return loop->runDepth > 0 ? kCFRunLoopDefaultMode : nullptr;
}

// ---- Sources --------------------------------------------------------------------------------

CFTypeID CFRunLoopSourceGetTypeID(void)
{
    return kTypeRunLoopSource;
}

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order,
                                         CFRunLoopSourceContext* context)
{
    if (!context || context->version != 0)
        return nullptr;
    auto* s = new __CFRunLoopSource;
    s->order = order;
    s->context = *context;
    // The retain callback may return another pointer; that one is kept and later given to release.
    if (s->context.retain && s->context.info)
        s->context.info = const_cast<void*>(s->context.retain(s->context.info));
    return s;
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopAddSource");
    __CFRunLoopSource* s = sourceRef(source, "CFRunLoopAddSource");
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Adding a source that is already in a loop does nothing, so one reference is taken and
        // schedule is called once per real addition.
        if (!s->valid || s->loop)
            return;
        CFRetain(s);
        s->loop = loop;
        loop->sources.push_back(s);
        notify(loop);
    }
    if (s->context.schedule)
        s->context.schedule(s->context.info, rl, mode);
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopRemoveSource");
    __CFRunLoopSource* s = sourceRef(source, "CFRunLoopRemoveSource");
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (s->loop != loop)
            return;
        eraseFrom(loop->sources, s);
        s->loop = nullptr;
    }
    // Comes before the release, which may destroy the source and its info, and after unlocking,
    // since it is client code.
    if (s->context.cancel)
        s->context.cancel(s->context.info, rl, mode);
    CFRelease(s);
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopContainsSource");
    __CFRunLoopSource* s = sourceRef(source, "CFRunLoopContainsSource");
    std::lock_guard<std::mutex> lock(gMutex);
    return s->loop == loop;
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source)
{
    __CFRunLoopSource* s = sourceRef(source, "CFRunLoopSourceSignal");
    std::lock_guard<std::mutex> lock(gMutex);
    // Does not wake the loop: after a signal from another thread CFRunLoopWakeUp is needed, or a
    // sleeping loop serves it only when something else ends the wait.
    if (s->valid)
        s->signaled = true;
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source)
{
    __CFRunLoopSource* s = sourceRef(source, "CFRunLoopSourceInvalidate");
    __CFRunLoop* loop;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        s->valid = false;
        // Read and cleared in one locked step, so when two threads invalidate or remove the
        // source, only one sees the loop, calls cancel and drops the reference.
        loop = s->loop;
        if (loop)
            eraseFrom(loop->sources, s);
        s->loop = nullptr;
    }
    if (loop)
    {
        if (s->context.cancel)
            s->context.cancel(s->context.info, loop, kCFRunLoopDefaultMode);
        CFRelease(s);
    }
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source)
{
    __CFRunLoopSource* s = sourceRef(source, "CFRunLoopSourceIsValid");
    std::lock_guard<std::mutex> lock(gMutex);
    return s->valid;
}

void CFRunLoopSourceGetContext(CFRunLoopSourceRef source, CFRunLoopSourceContext* context)
{
    if (context)
        *context = sourceRef(source, "CFRunLoopSourceGetContext")->context;
}

// ---- Timers ---------------------------------------------------------------------------------

CFTypeID CFRunLoopTimerGetTypeID(void)
{
    return kTypeRunLoopTimer;
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags, CFIndex order,
                                       CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context)
{
    if (!callout)
        return nullptr;
    auto* t = new __CFRunLoopTimer;
    // Fire dates are absolute times, while the clock has its own zero: with an offset of 1000, a
    // date of 1005 becomes 5 s on the clock.
    t->fireAt = clock::fromSeconds(fireDate - clock::absoluteOffset());
    t->interval = interval > 0 ? clock::fromSeconds(interval) : 0;
    // A positive interval that converts to 0 would turn the timer into a one-shot one; 1 ns keeps
    // it repeating.
    if (interval > 0 && t->interval <= 0)
        t->interval = 1;
    t->order = order;
    t->callout = callout;
    if (context)
    {
        t->context = *context;
        if (t->context.retain && t->context.info)
            t->context.info = const_cast<void*>(t->context.retain(t->context.info));
    }
    return t;
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopAddTimer");
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopAddTimer");
    std::lock_guard<std::mutex> lock(gMutex);
    if (!t->valid || t->loop)
        return;
    CFRetain(t);
    t->loop = loop;
    t->sequence = gNextSequence++;
    loop->timers.push_back(t);
    // A sleeping loop has to work out its wake-up date again, as this timer may come first.
    notify(loop);
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopRemoveTimer");
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopRemoveTimer");
    __CFRunLoopTimer* drop = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // Leaves the timer valid, so unlike an invalidated one it can be added again.
        if (t->loop == loop)
            drop = detach(t);
    }
    if (drop)
        CFRelease(drop);
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopContainsTimer");
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopContainsTimer");
    std::lock_guard<std::mutex> lock(gMutex);
    return t->loop == loop;
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
{
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopTimerInvalidate");
    __CFRunLoopTimer* drop;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        t->valid = false;
        drop = detach(t);
    }
    if (drop)
        CFRelease(drop);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
{
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopTimerIsValid");
    std::lock_guard<std::mutex> lock(gMutex);
    return t->valid;
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer)
{
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopTimerGetNextFireDate");
    std::lock_guard<std::mutex> lock(gMutex);
    return clock::toSeconds(t->fireAt) + clock::absoluteOffset();
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate)
{
    __CFRunLoopTimer* t = timerRef(timer, "CFRunLoopTimerSetNextFireDate");
    std::lock_guard<std::mutex> lock(gMutex);
    t->fireAt = clock::fromSeconds(fireDate - clock::absoluteOffset());
    // The loop may be asleep until the old date. A timer in no loop just keeps the new one.
    if (t->loop)
        notify(t->loop);
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer)
{
    return clock::toSeconds(timerRef(timer, "CFRunLoopTimerGetInterval")->interval);
}

Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer)
{
    return timerRef(timer, "CFRunLoopTimerDoesRepeat")->interval > 0;
}

CFIndex CFRunLoopTimerGetOrder(CFRunLoopTimerRef timer)
{
    return timerRef(timer, "CFRunLoopTimerGetOrder")->order;
}

void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context)
{
    if (context)
        *context = timerRef(timer, "CFRunLoopTimerGetContext")->context;
}

CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode)
{
    __CFRunLoop* loop = loopRef(rl, "CFRunLoopGetNextTimerFireDate");
    std::lock_guard<std::mutex> lock(gMutex);
    bool found;
    int64_t next = nextFire(loop, &found);
    // 0 stands for no timer. A timer whose callback is running is left out.
    return found ? clock::toSeconds(next) + clock::absoluteOffset() : 0;
}

// ---- Extensions -----------------------------------------------------------------------------

Boolean PlatformIsMainThread(void)
{
    return onMainThread();
}

void PlatformRunLoopPerform(CFRunLoopRef rl, std::function<void()> work)
{
    if (!rl || !work)
        return;
    __CFRunLoop* loop = loopRef(rl, "PlatformRunLoopPerform");
    std::lock_guard<std::mutex> lock(gMutex);
    if (loop->ended)
        return; // nobody will run it (work is destroyed after the lock is released)
    loop->posted.push_back(std::move(work));
    notify(loop);
}

void PlatformRunLoopPerform(CFRunLoopRef rl, void (*fn)(void* info), void* info)
{
    if (!fn)
        return;
    // Only the pointer is captured, so info must stay usable until the loop has called fn.
    PlatformRunLoopPerform(rl, std::function<void()>([fn, info] { fn(info); }));
}

void PlatformPostToMainThread(std::function<void()> work)
{
    PlatformRunLoopPerform(mainLoop(), std::move(work));
}

// ---- Test hooks -----------------------------------------------------------------------------

namespace
{

// Ends runs whose callbacks keep creating work. It is tested between passes, so the last pass may
// carry the total past it.
constexpr int kMaxIdleCallbacks = 100000;

int runUntilIdle(__CFRunLoop* loop)
{
    int total = 0;
    for (;;)
    {
        bool handled;
        int ran = runPass(loop, false, &handled);
        total += ran;
        if (ran == 0 || total >= kMaxIdleCallbacks)
            return total;
    }
}

} // namespace

int PlatformRunLoopRunUntilIdle(CFRunLoopRef rl)
{
    // A loop may be run only by its own thread; -1 tells a refusal from a count of 0.
    if (!rl || rl != currentLoop())
        return -1;
    return runUntilIdle(loopRef(rl, "PlatformRunLoopRunUntilIdle"));
}

int PlatformRunLoopAdvance(CFRunLoopRef rl, double seconds)
{
    if (!rl || rl != currentLoop())
        return -1;
    __CFRunLoop* loop = loopRef(rl, "PlatformRunLoopAdvance");
    if (!clock::isManual())
    {
        bool handled;
        int total = runPass(loop, false, &handled);
        int64_t end = clock::now() + clock::fromSeconds(seconds > 0 ? seconds : 0);
        while (clock::now() < end)
        {
            // On a real clock the span is waited out. Without waitWhenEmpty an empty loop would
            // return at once and this loop would spin until the end.
            runLoop(loop, clock::toSeconds(end - clock::now()), false, true);
            total += runPass(loop, false, &handled);
        }
        return total;
    }
    int64_t target = clock::now() + clock::fromSeconds(seconds > 0 ? seconds : 0);
    int total = runUntilIdle(loop);
    for (;;)
    {
        bool found;
        int64_t next;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            next = nextFire(loop, &found);
        }
        if (!found || next > target)
            break;
        // Stops at each timer date instead of jumping to the target. With an interval of 0.3 s and
        // 1 s to go, the stops at 0.3, 0.6 and 0.9 give 3 calls; one jump would give 1, as
        // fireTimer skips past dates.
        if (next > clock::now())
            clock::setManualNow(next);
        int ran = runUntilIdle(loop);
        total += ran;
        if (ran == 0 && next <= clock::now())
        {
            // Nothing fired at a date already reached (a timer firing further out on the stack).
            break;
        }
    }
    // A callback may have moved the clock beyond the target already; it is not set back.
    if (target > clock::now())
        clock::setManualNow(target);
    return total + runUntilIdle(loop);
}

int PlatformRunMainLoopUntilIdle()
{
    return PlatformRunLoopRunUntilIdle(mainLoop());
}

int PlatformRunMainLoopFor(double seconds)
{
    return PlatformRunLoopAdvance(mainLoop(), seconds);
}
