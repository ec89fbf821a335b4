// Rendering on one thread while a second sets parameters, a third reads them, a fourth schedules
// nothing but asks for properties, and listeners come and go; parameter events scheduled from
// the render notifications while other threads set values: the base classes must stay
// consistent (ThreadSanitizer runs these tests).
#include "au_test_unit.h"

#include "AUThreadSafeList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace autest;

TEST(AUConcurrency, RenderWhileOtherThreadsSetAndReadParameters)
{
    OpenUnit unit;
    SignalSource source;
    ASSERT_EQ(SetFormats(unit, 2, 2), noErr);
    ASSERT_EQ(ConnectSource(unit, source), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);

    constexpr int kBlocks = 400;
    constexpr UInt32 kFrames = 64;
    std::atomic<bool> rendering{true};
    std::atomic<int> renderErrors{0};
    std::atomic<int> badReads{0};

    std::thread render(
        [&]
        {
            OwnedBufferList out(2, kFrames);
            for (int block = 0; block < kBlocks; ++block)
            {
                AudioUnitRenderActionFlags flags = 0;
                AudioTimeStamp ts = SampleTime(block * kFrames);
                if (AudioUnitRender(unit, &flags, &ts, 0, kFrames, out.list()) != noErr)
                {
                    ++renderErrors;
                }
                // Every output sample is the input times one of the gains the setter uses.
                const float ratio =
                    out.channel(0)[kFrames - 1] / static_cast<float>(ts.mSampleTime + kFrames - 1);
                if (!(ratio >= 0.5f && ratio <= 2.0f))
                {
                    ++renderErrors;
                }
            }
            rendering = false;
        });
    std::thread setter(
        [&]
        {
            int i = 0;
            while (rendering)
            {
                const float gain = (i++ % 2 == 0) ? 0.5f : 2.0f;
                AudioUnitSetParameter(unit, kGain, kAudioUnitScope_Global, 0, gain, 0);
                AudioUnitSetParameter(unit, kSpare, kAudioUnitScope_Global, 0,
                                      static_cast<float>(i), 0);
            }
        });
    std::thread reader(
        [&]
        {
            while (rendering)
            {
                AudioUnitParameterValue gain = 0;
                if (AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &gain) != noErr ||
                    !(gain == 1.0f || gain == 0.5f || gain == 2.0f))
                {
                    ++badReads;
                }
                AudioUnitParameterID ids[kNumParams];
                UInt32 size = sizeof(ids);
                if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList,
                                         kAudioUnitScope_Global, 0, ids, &size) != noErr)
                {
                    ++badReads;
                }
            }
        });
    std::thread listeners(
        [&]
        {
            // Render notifications and property listeners added and removed while rendering.
            auto notify = [](void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                             UInt32, AudioBufferList*) -> OSStatus { return noErr; };
            auto onProperty = [](void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                                 AudioUnitElement) {};
            while (rendering)
            {
                AudioUnitAddRenderNotify(unit, notify, nullptr);
                AudioUnitAddPropertyListener(unit, kAudioUnitProperty_LastRenderError, onProperty,
                                             nullptr);
                AudioUnitRemoveRenderNotify(unit, notify, nullptr);
                AudioUnitRemovePropertyListener(unit, kAudioUnitProperty_LastRenderError,
                                                onProperty);
                std::this_thread::yield();
            }
        });
    render.join();
    setter.join();
    reader.join();
    listeners.join();

    EXPECT_EQ(renderErrors.load(), 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(unit.object()->renderCalls.load(), kBlocks);
    EXPECT_FALSE(unit.object()->renderedNonFinite.load());
}

TEST(AUConcurrency, CloseWaitsForACallInFlight)
{
    // A render callback that blocks until released keeps a render call inside the unit; closing
    // from another thread must wait for it and only then destroy the object.
    struct Gate
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        static OSStatus Callback(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                                 UInt32, UInt32 frames, AudioBufferList* data)
        {
            auto* gate = static_cast<Gate*>(refCon);
            gate->entered = true;
            while (!gate->release)
            {
                std::this_thread::yield();
            }
            for (UInt32 c = 0; c < data->mNumberBuffers; ++c)
            {
                auto* s = static_cast<float*>(data->mBuffers[c].mData);
                for (UInt32 i = 0; i < frames; ++i)
                {
                    s[i] = 1.0f;
                }
            }
            return noErr;
        }
    };
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenAComponent(TestComponent(), &unit), noErr);
    ASSERT_EQ(SetFormats(unit, 1, 1), noErr);
    Gate gate;
    AURenderCallbackStruct callback{&Gate::Callback, &gate};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof(callback)),
              noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    std::atomic<int> destroyed{0};
    ObjectOf(unit)->destructionCounter = &destroyed;

    std::atomic<OSStatus> renderStatus{1};
    std::thread render(
        [&]
        {
            OwnedBufferList out(1, 32);
            AudioUnitRenderActionFlags flags = 0;
            AudioTimeStamp ts = SampleTime(0);
            renderStatus = AudioUnitRender(unit, &flags, &ts, 0, 32, out.list());
        });
    while (!gate.entered)
    {
        std::this_thread::yield();
    }
    std::atomic<bool> closed{false};
    std::thread closer(
        [&]
        {
            EXPECT_EQ(CloseComponent(unit), noErr);
            closed = true;
        });
    // The close cannot finish while the render call is inside the unit.
    for (int i = 0; i < 1000 && !closed; ++i)
    {
        std::this_thread::yield();
    }
    EXPECT_FALSE(closed.load());
    EXPECT_EQ(destroyed.load(), 0);
    gate.release = true;
    render.join();
    closer.join();
    EXPECT_EQ(renderStatus.load(), noErr);
    EXPECT_EQ(destroyed.load(), 1);
    AudioUnitParameterValue value;
    EXPECT_EQ(AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &value),
              badComponentInstance);
}

TEST(AUConcurrency, ListenerDisposeWaitsForADeliveryInFlight)
{
    // A listener without a run loop is called on the announcing thread. Disposing it from another
    // thread while a callback runs must wait for that callback, so its user data can go at once.
    struct Gate
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> returned{false};
        static void Callback(void* refCon, void*, const AudioUnitParameter*,
                             AudioUnitParameterValue)
        {
            auto* gate = static_cast<Gate*>(refCon);
            gate->entered = true;
            while (!gate->release)
            {
                std::this_thread::yield();
            }
            gate->returned = true;
        }
    };
    OpenUnit unit;
    Gate gate;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(&Gate::Callback, &gate, nullptr, nullptr, 0.0f, &listener), noErr);
    const AudioUnitParameter gain{unit.get(), kGain, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
    std::thread announcer([&] { AUParameterSet(nullptr, nullptr, &gain, 0.5f, 0); });
    while (!gate.entered)
    {
        std::this_thread::yield();
    }
    std::atomic<bool> disposed{false};
    std::thread disposer(
        [&]
        {
            EXPECT_EQ(AUListenerDispose(listener), noErr);
            EXPECT_TRUE(gate.returned.load());
            disposed = true;
        });
    for (int i = 0; i < 1000 && !disposed; ++i)
    {
        std::this_thread::yield();
    }
    EXPECT_FALSE(disposed.load());
    gate.release = true;
    announcer.join();
    disposer.join();
    EXPECT_TRUE(disposed.load());
}

TEST(AUConcurrency, ParameterStorageGrowsWhileOtherThreadsUseIt)
{
    // Before initialisation new ids may be added; readers and writers of the existing ones, and
    // readers of the parameter list, must never see a torn index.
    OpenUnit unit;
    constexpr AudioUnitParameterID kFirst = 100;
    constexpr AudioUnitParameterID kCount = 2000;
    std::atomic<bool> adding{true};
    std::atomic<int> errors{0};
    std::thread adder(
        [&]
        {
            // Ascending even ids, and now and then an odd one below the last (which makes the
            // storage build a new index instead of appending).
            for (AudioUnitParameterID i = 0; i < kCount; ++i)
            {
                const AudioUnitParameterID id =
                    (i % 97 == 96) ? kFirst + 2 * i - 3 : kFirst + 2 * i;
                if (AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0,
                                          static_cast<float>(id), 0) != noErr)
                {
                    ++errors;
                }
            }
            adding = false;
        });
    std::thread user(
        [&]
        {
            std::vector<AudioUnitParameterID> ids;
            while (adding)
            {
                AudioUnitSetParameter(unit, kSpare, kAudioUnitScope_Global, 0, 1.0f, 0);
                AudioUnitParameterValue gain = 0;
                if (AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &gain) != noErr ||
                    gain != 1.0f)
                {
                    ++errors;
                }
                UInt32 size = 0;
                if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList,
                                             kAudioUnitScope_Global, 0, &size, nullptr) != noErr)
                {
                    ++errors;
                    continue;
                }
                ids.assign(size / sizeof(AudioUnitParameterID), 0);
                const OSStatus status =
                    AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList,
                                         kAudioUnitScope_Global, 0, ids.data(), &size);
                if (status == kAudioUnitErr_InvalidPropertyValue)
                {
                    continue; // the list grew since its size was asked: the buffer is now short
                }
                if (status != noErr)
                {
                    ++errors;
                }
                for (size_t i = 1; i < size / sizeof(AudioUnitParameterID); ++i)
                {
                    if (ids[i - 1] >= ids[i])
                    {
                        ++errors;
                    }
                }
            }
        });
    adder.join();
    user.join();
    EXPECT_EQ(errors.load(), 0);
    UInt32 size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList,
                                       kAudioUnitScope_Global, 0, &size, nullptr),
              noErr);
    EXPECT_EQ(size, (kNumParams + kCount) * sizeof(AudioUnitParameterID));
    AudioUnitParameterValue value = 0;
    for (AudioUnitParameterID id : {kFirst + 8, kFirst + 2 * 96 - 3})
    {
        ASSERT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value), noErr);
        EXPECT_EQ(value, static_cast<float>(id));
    }
}

TEST(AUConcurrency, ThreadSafeListFreesReplacedCopiesOnceNoReaderIsInside)
{
    // A reader walks the list without a lock while a writer keeps changing it; every walk sees a
    // whole copy, and copies nobody can hold any more are freed instead of piling up.
    AUThreadSafeList<int> list;
    list.Add(0);
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            while (writing)
            {
                int count = 0, sum = 0;
                list.ForEach([&](const int& v) { ++count, sum += v; });
                // Copies hold {0} or {0, n} for the n the writer adds and removes.
                if (count < 1 || count > 2 || (count == 1 && sum != 0))
                {
                    ++torn;
                }
            }
        });
    for (int n = 1; n <= 2000; ++n)
    {
        list.Add(n);
        list.RemoveIf([n](const int& v) { return v == n; });
    }
    writing = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    list.Add(7); // no reader inside: everything but the new copy goes
    EXPECT_EQ(list.RetainedCopies(), 1u);
    EXPECT_EQ(list.Size(), 2u);
}

// Parameter events are scheduled where the contract puts them, on the render thread: from the
// pre-render notification (they split the render under way) and from the post-render one (they
// split the next), while other threads set and read parameter values.
TEST(AUConcurrency, EventsScheduledFromRenderNotificationsWhileOtherThreadsSetParameters)
{
    OpenUnit unit;
    SignalSource source;
    ASSERT_EQ(SetFormats(unit, 2, 2), noErr);
    ASSERT_EQ(ConnectSource(unit, source), noErr);
    struct Scheduler
    {
        AudioUnit unit;
        std::atomic<int> refused{0};
        static OSStatus Notify(void* refCon, AudioUnitRenderActionFlags* flags,
                               const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*)
        {
            auto* self = static_cast<Scheduler*>(refCon);
            const bool pre = *flags & kAudioUnitRenderAction_PreRender;
            AudioUnitParameterEvent event{};
            event.scope = kAudioUnitScope_Global;
            event.parameter = kGain;
            event.eventType = kParameterEvent_Immediate;
            event.eventValues.immediate = {pre ? 16u : 48u, pre ? 0.5f : 2.0f};
            if (AudioUnitScheduleParameters(self->unit, &event, 1) != noErr)
                ++self->refused;
            return noErr;
        }
    } scheduler{unit};
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, &Scheduler::Notify, &scheduler), noErr);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);

    constexpr int kBlocks = 200;
    constexpr UInt32 kFrames = 64;
    std::atomic<bool> rendering{true};
    std::atomic<int> badBlocks{0};
    std::thread render(
        [&]
        {
            OwnedBufferList out(2, kFrames);
            for (int block = 0; block < kBlocks; ++block)
            {
                AudioUnitRenderActionFlags flags = 0;
                AudioTimeStamp ts = SampleTime(block * kFrames);
                if (AudioUnitRender(unit, &flags, &ts, 0, kFrames, out.list()) != noErr)
                    ++badBlocks;
                // The render split at 16 (this render's event) and, from the second block on,
                // at 48 (the event the last post-render notification scheduled).
                const UInt32 slices = unit.object()->sliceCount.load();
                if (slices != (block == 0 ? 2u : 3u) || unit.object()->slices[1].start != 16)
                    ++badBlocks;
            }
            rendering = false;
        });
    std::thread setter(
        [&]
        {
            for (int i = 0; rendering; ++i)
                AudioUnitSetParameter(unit, kSpare, kAudioUnitScope_Global, 0,
                                      static_cast<float>(i), 0);
        });
    std::thread reader(
        [&]
        {
            while (rendering)
            {
                AudioUnitParameterValue value = 0;
                AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &value);
            }
        });
    render.join();
    setter.join();
    reader.join();
    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_EQ(scheduler.refused.load(), 0);
}
