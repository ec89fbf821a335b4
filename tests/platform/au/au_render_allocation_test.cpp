// The render path of the stand-ins allocates nothing: every allocation made on this thread while
// a render call runs is counted through a replaced operator new.
#include "au_test_unit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// Both variables are per thread, so allocations on other threads do not disturb the count and no
// locking is needed.
thread_local bool tCounting = false;
thread_local int tAllocations = 0;
} // namespace

// GCC cannot tell that these replace the global operators and warns about free on new'd memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (tCounting)
    {
        ++tAllocations;
    }
    // malloc may return null for size 0, which would look like a failure here, so at least one
    // byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Forwarding to the single form counts an array allocation exactly once.
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    // Memory from the replaced operator new comes from malloc, so each form of delete has to
    // return it with free.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

using namespace autest;

namespace
{
OSStatus CountingNotify(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                        UInt32, AudioBufferList*)
{
    ++*static_cast<int*>(refCon);
    return noErr;
}
} // namespace

TEST(AURenderAllocation, RenderingWithScheduledEventsAllocatesNothing)
{
    OpenUnit unit;
    SignalSource source;
    ASSERT_EQ(SetFormats(unit, 2, 2), noErr);
    ASSERT_EQ(ConnectSource(unit, source), noErr);
    int notified = 0;
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, CountingNotify, &notified), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    // Both buffer lists are built before counting starts, because their vectors allocate.
    OwnedBufferList out(2, 256);
    OwnedBufferList hostless(2, 256, true);

    tCounting = true;
    for (int block = 0; block < 8; ++block)
    {
        AudioUnitParameterEvent events[2] = {};
        events[0].scope = kAudioUnitScope_Global;
        events[0].parameter = kGain;
        events[0].eventType = kParameterEvent_Immediate;
        // The immediate event sets gain 0.5 at frame 64. The ramp below starts at frame 128 and
        // takes 64 frames from 0.5 to 1.5.
        events[0].eventValues.immediate = {64, 0.5f};
        // The copy carries over scope and parameter; the event type and its values are then
        // replaced.
        events[1] = events[0];
        events[1].eventType = kParameterEvent_Ramped;
        events[1].eventValues.ramp = {128, 64, 0.5f, 1.5f};
        ASSERT_EQ(AudioUnitScheduleParameters(unit, events, 2), noErr);
        AudioUnitSetParameter(unit, kSpare, kAudioUnitScope_Global, 0, 1.0f, 0);
        AudioUnitParameterValue value = 0;
        AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &value);
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts = SampleTime(block * 256.0);
        // Even blocks render into memory the unit supplies, odd blocks into the caller's buffers,
        // so both paths are counted.
        ASSERT_EQ(
            AudioUnitRender(unit, &flags, &ts, 0, 256, block % 2 ? out.list() : hostless.list()),
            noErr);
    }
    // Counting ends before the final checks, which may allocate themselves.
    tCounting = false;
    EXPECT_EQ(tAllocations, 0);
    // The notification runs before and after each render: 8 blocks times 2 gives 16.
    EXPECT_EQ(notified, 16);
    EXPECT_EQ(unit.object()->renderCalls.load(), 8);
}
