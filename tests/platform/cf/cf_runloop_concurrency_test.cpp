// Thread safety: posting to the main run loop from other threads, waking a waiting loop, and
// reference counts shared between threads.
#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformRunLoop.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// All posters are joined before the loop runs, so 4 × 250 = 1000 posts are already queued when the
// first one executes. The closures fill `seen` without a lock, which holds only because they run
// on one thread. Order is checked per poster; how the four posters interleave is left open.
TEST(RunLoopConcurrency, PostsFromOtherThreadsRunOnTheMainLoopInOrder)
{
    PlatformClockSetManual(true);
    constexpr int kThreads = 4, kPosts = 250;
    std::vector<std::vector<int>> seen(kThreads);
    // Atomic because the failure it counts would mean increments from several threads.
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPosts; ++i)
                {
                    // `t` and `i` are captured by value since both change or end before the
                    // closure runs. `seen` and `offMain` are captured by reference, so the queue
                    // must be drained before this test returns.
                    PlatformPostToMainThread(
                        [&, t, i]
                        {
                            if (!PlatformIsMainThread())
                                ++offMain;
                            seen[t].push_back(i);
                        });
                }
            });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(PlatformRunMainLoopUntilIdle(), kThreads * kPosts);
    EXPECT_EQ(offMain.load(), 0);
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts));
        for (int i = 0; i < kPosts; ++i)
            EXPECT_EQ(seen[t][i], i);
    }
    PlatformClockSetManual(false);
}

TEST(RunLoopConcurrency, PostWakesALoopWaitingInRealTime)
{
    PlatformClockSetManual(false);
    CFRunLoopTimerContext context = {0, nullptr, nullptr, nullptr, nullptr};
    // A far timer gives the loop something to wait for, so only the post can end the run early.
    CFRunLoopTimerRef keepAlive = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent() + 3600, 0, 0, 0, [](CFRunLoopTimerRef, void*) {},
        &context);
    CFRunLoopAddTimer(CFRunLoopGetMain(), keepAlive, kCFRunLoopDefaultMode);
    std::atomic<bool> ran{false};
    std::thread poster([&] { PlatformPostToMainThread([&] { ran = true; }); });
    // Handles the post whether it arrives before the run starts waiting or while it waits.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 600.0, true), kCFRunLoopRunHandledSource);
    poster.join();
    EXPECT_TRUE(ran.load());
    // Invalidating takes the timer off the main loop, which later tests share; the release alone
    // would drop only this test's reference.
    CFRunLoopTimerInvalidate(keepAlive);
    CFRelease(keepAlive);
}

TEST(RunLoopConcurrency, StopFromAnotherThreadEndsARun)
{
    PlatformClockSetManual(false);
    CFRunLoopRef main = CFRunLoopGetMain();
    CFRunLoopTimerContext context = {0, nullptr, nullptr, nullptr, nullptr};
    // A far timer keeps the loop from finishing for lack of work.
    CFRunLoopTimerRef keepAlive = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent() + 3600, 0, 0, 0, [](CFRunLoopTimerRef, void*) {},
        &context);
    CFRunLoopAddTimer(main, keepAlive, kCFRunLoopDefaultMode);
    std::thread stopper([&] { CFRunLoopStop(main); });
    // The stop is complete before the run below begins, so it must be remembered and end that next
    // run at once. If it were lost, the run would last 60 seconds and time out.
    stopper.join();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60.0, false), kCFRunLoopRunStopped);
    CFRunLoopTimerInvalidate(keepAlive);
    CFRelease(keepAlive);
}

// Each round retains and releases `shared` once, so 8 × 20000 balanced pairs must bring the count
// back to the 1 from creation. A lost update would leave it higher, or free the object while it is
// in use.
TEST(RunLoopConcurrency, ReferenceCountsAreAtomic)
{
    CFDataRef shared = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("x"), 1);
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    CFRetain(shared);
                    // Creating and freeing a string here makes the threads allocate and free at
                    // the same time too.
                    CFStringRef s =
                        CFStringCreateWithCString(nullptr, "temp", kCFStringEncodingUTF8);
                    CFRelease(s);
                    CFRelease(shared);
                }
            });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(CFGetRetainCount(shared), 1);
    CFRelease(shared);
}

TEST(RunLoopConcurrency, TimerAddedFromAnotherThreadFiresOnTheMainLoop)
{
    PlatformClockSetManual(true);
    std::atomic<int> fired{0};
    CFRunLoopTimerContext context = {0, &fired, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent() + 0.02, 0, 0, 0,
        [](CFRunLoopTimerRef, void* info)
        {
            // A firing on another thread is not counted, so it would show up below as 0.
            if (PlatformIsMainThread())
                ++*static_cast<std::atomic<int>*>(info);
        },
        &context);
    // Joined at once, so the timer is on the loop before the clock moves.
    std::thread([&] { CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopDefaultMode); })
        .join();
    // The run ends exactly on the fire date, so a timer due at the end must still fire.
    PlatformRunMainLoopFor(0.02);
    EXPECT_EQ(fired.load(), 1);
    CFRelease(timer);
    PlatformClockSetManual(false);
}

} // namespace
