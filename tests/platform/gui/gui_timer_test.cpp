// Timers on the manual platform clock: periods, order of firing, stopping inside the
// notification, restarting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testkit.h"

namespace
{

// Journals each notification as "name@ms" (milliseconds since the test's start).
class Target : public CBaseObject
{
public:
    // Times count from the construction of the target, not of the harness, and the harness is held
    // by reference, so it must outlive the target.
    Target(std::string name, std::vector<std::string>* journal, const testkit::Harness& h)
        : name(std::move(name)), journal(journal), harness(h), start(h.nowMs())
    {
    }
    CMessageResult notify(CBaseObject* sender, const char* message) override
    {
        EXPECT_STREQ(message, CVSTGUITimer::kMsgTimer);
        // Written before the step runs, so a notification that stops its own timer is still
        // journalled.
        journal->push_back(name + "@" + std::to_string(std::lround(harness.nowMs() - start)));
        if (onNotify)
            onNotify(static_cast<CVSTGUITimer*>(sender));
        return kMessageNotified;
    }
    std::string name;
    std::vector<std::string>* journal;
    const testkit::Harness& harness;
    double start;
    std::function<void(CVSTGUITimer*)> onNotify;
};

} // namespace

TEST(GuiTimer, TimersFireInTimeOrderOnTheManualClock)
{
    testkit::Harness harness;
    std::vector<std::string> journal;
    Target fast("fast", &journal, harness), slow("slow", &journal, harness);
    CVSTGUITimer fastTimer(&fast, 20), slowTimer(&slow, 50);
    EXPECT_FALSE(fastTimer.isRunning());
    // Construction alone starts nothing. Both timers are due at 100 ms, and the journal fixes the
    // order there: slow, which was started first, comes before fast.
    ASSERT_TRUE(slowTimer.start());
    ASSERT_TRUE(fastTimer.start());
    harness.advanceMs(100);
    EXPECT_EQ(journal, (std::vector<std::string>{"fast@20", "fast@40", "slow@50", "fast@60",
                                                 "fast@80", "slow@100", "fast@100"}));
}

TEST(GuiTimer, AStoppedTimerSendsNothingAndMayBeStoppedFromItsNotification)
{
    testkit::Harness harness;
    std::vector<std::string> journal;
    Target target("t", &journal, harness);
    CVSTGUITimer timer(&target, 10);
    target.onNotify = [](CVSTGUITimer* t) { t->stop(); };
    timer.start();
    // Five periods pass, but the stop in the first notification leaves one entry.
    harness.advanceMs(50);
    EXPECT_EQ(journal, (std::vector<std::string>{"t@10"}));
    EXPECT_FALSE(timer.isRunning());

    // Restarted, it counts its period from now; a new period restarts a running timer.
    target.onNotify = nullptr;
    journal.clear();
    timer.start();
    harness.advanceMs(25);
    // The restart at 50 ms gives 60 and 70. The clock now stands at 75, and the new period counts
    // from there: 75 + 30 = 105, with nothing at 80.
    EXPECT_TRUE(timer.setFireTime(30));
    EXPECT_EQ(timer.getFireTime(), 30);
    harness.advanceMs(35);
    EXPECT_EQ(journal, (std::vector<std::string>{"t@60", "t@70", "t@105"}));
}

TEST(GuiTimer, DestroyingARunningTimerStopsIt)
{
    testkit::Harness harness;
    std::vector<std::string> journal;
    Target target("t", &journal, harness);
    {
        CVSTGUITimer timer(&target, 10);
        timer.start();
        harness.advanceMs(10);
    }
    // The target outlives the timer's block, so a late notification would show up in the journal
    // as an extra entry.
    harness.advanceMs(50);
    EXPECT_EQ(journal, (std::vector<std::string>{"t@10"}));
    // A period of 0 is refused, and setFireTime reports that by returning false.
    EXPECT_FALSE(CVSTGUITimer(&target, 0).setFireTime(0));
}
