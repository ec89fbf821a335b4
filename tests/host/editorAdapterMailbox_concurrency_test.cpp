// The editor adapter drains the effect's mailbox on the main thread while a host thread keeps
// changing parameters: every change is seen, on the main thread, with the latest value.
#include "editorAdapterTestEditor.h"

#include <atomic>
#include <map>
#include <thread>

namespace
{

using EditorAdapterMailbox = EditorAdapterFixture;

TEST_F(EditorAdapterMailbox, HostThreadChangesReachTheEditorOnTheMainThread)
{
    openAll();
    harness_.advanceMs(275); // past the skipped timer events
    hostTestEffect* effect = unit_->effect;
    std::atomic<bool> done{false};
    std::thread host(
        [&]
        {
            for (int round = 1; round <= 2000; ++round)
                effect->setParameter(round % hostTestEffect::kNumParams == hostTestEffect::kDelay
                                         ? hostTestEffect::kGain
                                         : round % hostTestEffect::kNumParams,
                                     static_cast<float>(round) / 2000.0f);
            done = true;
        });
    // The main thread keeps running the view's timer while the host thread works.
    while (!done)
        harness_.advanceMs(50);
    host.join();
    harness_.advanceMs(50);
    EXPECT_FALSE(editor_->calledOffMainThread);

    std::map<VstInt32, float> latest;
    for (const auto& [index, value] : editor_->refreshed)
        latest[index] = value;
    for (VstInt32 i : {hostTestEffect::kGain, hostTestEffect::kMode, hostTestEffect::kSteps,
                       hostTestEffect::kLocked})
    {
        ASSERT_TRUE(latest.count(i)) << i;
        EXPECT_EQ(latest[i], effect->getParameter(i)) << i;
    }
    EXPECT_FALSE(effect->editorMailbox().hasPending());
}

} // namespace
