// Run loops, timers and Carbon's clock and event-loop timers under the manual clock.
#include <Carbon/Carbon.h>
#include <Platform/PlatformRunLoop.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The two lists are parallel: each firing adds one entry to both, so the same index describes the
// same firing. Timers that share a log therefore show their order relative to each other.
struct Log
{
    std::vector<std::string> events;
    std::vector<double> times;
};

struct TimerInfo
{
    Log* log;
    std::string name;
    int fired = 0;
    int stopAfter = 0; // invalidates itself after this many firings (0: never)
};

void logTimer(CFRunLoopTimerRef timer, void* info)
{
    auto* t = static_cast<TimerInfo*>(info);
    t->log->events.push_back(t->name);
    t->log->times.push_back(PlatformClockNow());
    // Counted before the comparison, so a `stopAfter` of 3 ends the timer inside its third firing.
    // A `stopAfter` of 0 never matches, because `fired` is at least 1 here.
    if (++t->fired == t->stopAfter)
        CFRunLoopTimerInvalidate(timer);
}

class RunLoopTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformClockSetManual(true); }
    void TearDown() override
    {
        // The test body's Log and TimerInfo locals are gone by now, so every timer must be
        // invalidated before the loop runs again, or logTimer would follow dead pointers. The last
        // idle run drains leftover posts while the clock is still manual.
        for (CFRunLoopTimerRef t : timers_)
        {
            CFRunLoopTimerInvalidate(t);
            CFRelease(t);
        }
        PlatformRunMainLoopUntilIdle();
        PlatformClockSetManual(false);
    }
    // A timer on the main loop that first fires `delay` seconds from now.
    CFRunLoopTimerRef add(TimerInfo* info, double delay, double interval, CFIndex order = 0)
    {
        CFRunLoopTimerContext context = {0, info, nullptr, nullptr, nullptr};
        CFRunLoopTimerRef t = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + delay,
                                                   interval, 0, order, logTimer, &context);
        CFRunLoopAddTimer(CFRunLoopGetMain(), t, kCFRunLoopCommonModes);
        // The list keeps the reference from creation until TearDown. Tests index it in the order
        // of their add calls.
        timers_.push_back(t);
        return t;
    }
    std::vector<CFRunLoopTimerRef> timers_;
};

TEST_F(RunLoopTest, ManualClockMovesOnlyWhenTold)
{
    double start = PlatformClockNow();
    EXPECT_EQ(start, kPlatformManualClockStart);
    // Ticks are sixtieths of a second, so 60000 stands for 1000 seconds, and the half second added
    // below gives 30 more.
    EXPECT_EQ(TickCount(), 60000u);
    // No timer is installed, so the loop finishes at once instead of waiting out the 5 seconds,
    // and the clock stays where it was.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 5.0, false), kCFRunLoopRunFinished);
    EXPECT_EQ(RunCurrentEventLoop(0.004), eventLoopTimedOutErr); // returns at once
    EXPECT_EQ(PlatformClockNow(), start);
    PlatformClockAdvance(0.5);
    EXPECT_EQ(TickCount(), 60030u);
    EXPECT_DOUBLE_EQ(GetCurrentEventTime(), start + 0.5);
    // TickCount wraps in unsigned 32-bit arithmetic.
    PlatformClockSetTime(71582789.0); // 4294967340 ticks
    // 71582789 × 60 = 4294967340, and taking away 2^32 = 4294967296 leaves 44.
    EXPECT_EQ(TickCount(), 44u);
}

TEST_F(RunLoopTest, TimersFireInTimeOrderEachAtItsOwnTime)
{
    Log log;
    TimerInfo fast{&log, "fast"}, slow{&log, "slow"}, once{&log, "once"}, tie{&log, "tie"};
    add(&fast, 0.05, 0.05);
    add(&slow, 0.12, 0.1);
    add(&once, 0.075, 0);
    add(&tie, 0.1, 0, -1); // due with fast's second firing; lower order goes first
    double start = PlatformClockNow();
    PlatformRunMainLoopFor(0.25);
    // "fast" is due at 0.05, 0.1, 0.15, 0.2 and 0.25, and "slow" at 0.12 and 0.22. With the two
    // one-shots that makes nine firings, the last exactly at the end of the run.
    std::vector<std::string> expected = {"fast", "once", "tie",  "fast", "slow",
                                         "fast", "fast", "slow", "fast"};
    EXPECT_EQ(log.events, expected);
    std::vector<double> at = {0.05, 0.075, 0.1, 0.1, 0.12, 0.15, 0.2, 0.22, 0.25};
    ASSERT_EQ(log.times.size(), at.size());
    // Compared with a tolerance because repeated additions of 0.05 are not exact in binary.
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NEAR(log.times[i] - start, at[i], 1e-9) << i;
    EXPECT_NEAR(PlatformClockNow() - start, 0.25, 1e-9);
    EXPECT_FALSE(CFRunLoopTimerIsValid(timers_[2])); // a one-shot timer ends after firing
    EXPECT_TRUE(CFRunLoopTimerIsValid(timers_[0]));
}

TEST_F(RunLoopTest, RepeatingTimerThatFallsBehindSkipsMissedDates)
{
    Log log;
    TimerInfo t{&log, "t"};
    add(&t, 0.05, 0.05);
    double start = PlatformClockNow();
    // The jump passes twenty due dates, 0.05 to 1.0, without running the loop. They collapse into
    // one firing, and the next date is the first one on the same 0.05 grid after the present time.
    PlatformClockAdvance(1.0);
    EXPECT_EQ(PlatformRunMainLoopUntilIdle(), 1);
    EXPECT_NEAR(CFRunLoopTimerGetNextFireDate(timers_[0]) - start, 1.05, 1e-9);
}

TEST_F(RunLoopTest, CallbacksMayInvalidateThemselvesAndPostWork)
{
    Log log;
    TimerInfo three{&log, "three", 0, 3};
    add(&three, 0.01, 0.01);
    // The run is long enough for about a hundred firings, so a count of 3 shows that invalidating
    // from inside the callback took effect.
    PlatformRunMainLoopFor(1.0);
    EXPECT_EQ(three.fired, 3);
    int ran = 0;
    PlatformPostToMainThread(
        [&]
        {
            ++ran;
            PlatformPostToMainThread([&] { ++ran; }); // runs in a later pass
        });
    // The inner post is queued while the outer one runs, and the same call still handles it before
    // it reports idle, hence 2.
    EXPECT_EQ(PlatformRunMainLoopUntilIdle(), 2);
    EXPECT_EQ(ran, 2);
}

TEST_F(RunLoopTest, RunLoopHooksRefuseOtherThreadsLoops)
{
    int result = 0;
    std::thread([&] { result = PlatformRunMainLoopUntilIdle(); }).join();
    // The refusal is -1, distinct from 0, which would mean that the loop ran and found nothing to
    // do.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(PlatformIsMainThread());
}

struct CarbonTimerLog
{
    int fired = 0;
    EventLoopTimerRef seen = nullptr;
    UInt32 ticks = 0;
};

void carbonTimer(EventLoopTimerRef timer, void* data)
{
    auto* log = static_cast<CarbonTimerLog*>(data);
    ++log->fired;
    log->seen = timer;
    log->ticks = TickCount();
}

TEST_F(RunLoopTest, CarbonTimersRepeatReArmAndRemove)
{
    CarbonTimerLog log;
    EventLoopTimerRef timer = nullptr;
    UInt32 start = TickCount();
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05,
                                    NewEventLoopTimerUPP(carbonTimer), &log, &timer),
              noErr);
    PlatformRunMainLoopFor(0.25);
    EXPECT_EQ(log.fired, 5);
    EXPECT_EQ(log.seen, timer);
    // The fifth firing comes at 0.25 seconds, which is 15 ticks after the start.
    EXPECT_EQ(log.ticks - start, 15u);
    ASSERT_EQ(RemoveEventLoopTimer(timer), noErr);
    PlatformRunMainLoopFor(0.25);
    // The count is unchanged after another 0.25 seconds, so the removed timer no longer fires.
    EXPECT_EQ(log.fired, 5);

    // A one-shot timer stays installed and fires again once re-armed.
    CarbonTimerLog once;
    ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0, carbonTimer, &once, &timer), noErr);
    PlatformRunMainLoopFor(10.0);
    EXPECT_EQ(once.fired, 1);
    // The new time counts from now, so a run of the same 0.02 seconds just reaches it.
    SetEventLoopTimerNextFireTime(timer, 0.02);
    PlatformRunMainLoopFor(0.02);
    EXPECT_EQ(once.fired, 2);
    // This parks the timer without removing it; even 100 more seconds bring no firing.
    SetEventLoopTimerNextFireTime(timer, kEventDurationForever);
    PlatformRunMainLoopFor(100.0);
    EXPECT_EQ(once.fired, 2);
    RemoveEventLoopTimer(timer);
    EXPECT_EQ(GetCFRunLoopFromEventLoop(GetMainEventLoop()), CFRunLoopGetMain());
}

} // namespace
