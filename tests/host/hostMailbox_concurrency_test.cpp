// The effect-to-editor mailbox and the bridge under concurrent use: parameter notices posted on
// several threads all reach the main thread's drain, and rendering runs while a host thread
// sets parameters and properties.
#include "hostTestUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{

TEST(HostMailbox, DrainReportsEachPostedParameterOnceInOrder)
{
    EffectEditorMailbox mailbox(130);
    // With 130 parameters the valid indices are 0 to 129, so -1 and 130 are dropped. The repeated
    // 3 is reported once, and the order is by index, not by posting.
    for (VstInt32 i : {129, 3, 64, 3, -1, 130})
        mailbox.postParameter(i);
    std::vector<VstInt32> seen;
    EXPECT_FALSE(mailbox.drain([&](VstInt32 i) { seen.push_back(i); }));
    EXPECT_EQ(seen, (std::vector<VstInt32>{3, 64, 129}));
    EXPECT_FALSE(mailbox.hasPending());
    mailbox.postParameter(5);
    mailbox.postUpdateAll();
    seen.clear();
    // A true result asks for a full refresh. The same call also discards the pending 5, so nothing
    // is left for a later drain.
    EXPECT_TRUE(mailbox.drain([&](VstInt32 i) { seen.push_back(i); }));
    EXPECT_TRUE(seen.empty()); // a full refresh covers the single parameter
    EXPECT_FALSE(mailbox.hasPending());
}

TEST(HostMailbox, PostsFromManyThreadsAllArrive)
{
    constexpr VstInt32 kParams = 656;
    EffectEditorMailbox mailbox(kParams);
    std::atomic<bool> done{false};
    std::set<VstInt32> seen;
    // Until the join below, this thread alone touches the set, so it needs no lock.
    std::thread drainer(
        [&]
        {
            while (!done.load())
                mailbox.drain([&](VstInt32 i) { seen.insert(i); });
        });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back(
            [&, t]
            {
                // Each thread takes every fourth index from its own start, 164 apiece. No index is
                // posted twice, so a lost one cannot be hidden by another thread's post.
                for (VstInt32 i = t; i < kParams; i += 4)
                    mailbox.postParameter(i);
            });
    for (auto& p : posters)
        p.join();
    done = true;
    drainer.join();
    // The drainer may see the flag before it has collected the last posts; this final drain picks
    // up what is left.
    mailbox.drain([&](VstInt32 i) { seen.insert(i); });
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kParams));
}

TEST(HostBridgeConcurrency, RenderingWhileAHostThreadChangesParametersAndBypass)
{
    HostTestUnit unit(2, 2);
    ASSERT_EQ(unit.initialize(), noErr);
    // The loop below reads 200 * 256 = 51200 frames, which fits in the 65536 given here.
    unit.input = {std::vector<float>(1 << 16, 0.25f), std::vector<float>(1 << 16, 0.25f)};
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            for (int i = 0; !done.load(); ++i)
            {
                AudioUnitSetParameter(unit.unit, hostTestEffect::kGain, kAudioUnitScope_Global, 0,
                                      (i % 10) / 10.0f, 0);
                // Bypass flips on each pass, so rendering meets both states while the gain steps
                // through 0.0 to 0.9.
                const UInt32 on = i % 2;
                AudioUnitSetProperty(unit.unit, kAudioUnitProperty_BypassEffect,
                                     kAudioUnitScope_Global, 0, &on, sizeof on);
                Float64 latency = 0;
                UInt32 size = sizeof latency;
                AudioUnitGetProperty(unit.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global,
                                     0, &latency, &size);
            }
        });
    std::vector<std::vector<float>> out;
    for (int block = 0; block < 200; ++block)
    {
        ASSERT_EQ(unit.render(256, out), noErr);
        // The exact sample depends on thread timing, so a range is checked: from silence to twice
        // the 0.25 input.
        for (float s : out[0])
            ASSERT_TRUE(s >= 0.0f && s <= 0.5f) << s;
    }
    done = true;
    host.join();
}

} // namespace
