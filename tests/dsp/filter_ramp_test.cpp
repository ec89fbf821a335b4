// The filter base and the coefficient ramp protocol, on every family.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filter_testing.h"

using namespace filter_testing;

namespace
{
// Counts coefficient updates of a peaking filter.
struct CountingPeaking : bwPeakingEq
{
    // Raw call counts. The tests read them after setup and compare differences, so whatever setup
    // itself triggers does not matter.
    int updates = 0;
    int resets = 0;
    void updateCoefficients() override
    {
        // Forwards to the real implementation after counting, so the coefficients and ramps still
        // behave as in a plain peaking filter.
        ++updates;
        bwPeakingEq::updateCoefficients();
    }
    void reset() override
    {
        ++resets;
        bwPeakingEq::reset();
    }
};

// Working coefficients in a fixed order per family: b0, b1, b2, a1, a2 for two poles, b0, b1, a1
// for one pole, the single factor for the gain. The tests compare this list with rampsOf index by
// index, so both orders must change together.
std::vector<double> workingOf(const bwFilter& f)
{
    if (auto* b = dynamic_cast<const bwBiquadFilter*>(&f))
    {
        const bwBiquadCoefficients w = b->working();
        return {w.b0, w.b1, w.b2, w.a1, w.a2};
    }
    if (auto* s = dynamic_cast<const bwSinglePoleFilter*>(&f))
    {
        const bwSinglePoleCoefficients w = s->working();
        return {w.b0, w.b1, w.a1};
    }
    // The reference cast throws std::bad_cast for a filter of some other family, so a new family
    // fails loudly here instead of returning a wrong list.
    return {dynamic_cast<const bwGainFilter&>(f).gainFactor()};
}

// The pointers refer to ramps inside the filter: they show later changes without a new call, and
// must not be used once the filter is destroyed.
std::vector<const bwRamp*> rampsOf(const bwFilter& f)
{
    std::vector<const bwRamp*> ramps;
    if (auto* b = dynamic_cast<const bwBiquadFilter*>(&f))
        for (int i = 0; i < 5; ++i)
            ramps.push_back(&b->ramp(i));
    else if (auto* s = dynamic_cast<const bwSinglePoleFilter*>(&f))
        // b0, b1, a1: the order of the working copies.
        for (int i : {1, 2, 0})
            ramps.push_back(&s->ramp(i));
    else
        ramps.push_back(&dynamic_cast<const bwGainFilter&>(f).ramp());
    return ramps;
}
} // namespace

TEST(FilterBase, NewFilterHasTheDefaults)
{
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
        if (type == kFilterTypeBandreject)
            continue;
        std::unique_ptr<bwFilter> f(standardFactory().create(type));
        SCOPED_TRACE(f->typeName());
        EXPECT_EQ(f->frequency(), 1000.0);
        EXPECT_EQ(f->gain(), 6.0);
        EXPECT_EQ(f->q(), 0.71);
        EXPECT_EQ(f->bandwidth(), 1.0);
        EXPECT_EQ(f->sampleRate(), 44100.0);
        EXPECT_EQ(f->requestedStack(), 1);
        EXPECT_FALSE(f->isRampActive());
    }
}

TEST(FilterBase, SettersUpdateOnlyOnChangeAndAlwaysOnNaN)
{
    CountingPeaking f;
    f.setup(44100.0, 2);
    // After setup the filter still reports an active ramp until it is ticked. Ticking first lets
    // the later check show that setters given the stored values start no ramp.
    for (int i = 0; i < 3; ++i)
        f.tick();
    ASSERT_FALSE(f.isRampActive());
    const int before = f.updates;

    f.setFrequency(1000.0);
    f.setGain(6.0);
    f.setQ(0.71);
    f.setBandwidth(1.0);
    f.setStack(1);
    EXPECT_EQ(f.updates, before);
    EXPECT_FALSE(f.isRampActive());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal even to itself, so the second call with the same NaN counts as a change
    // too: two calls, two updates.
    f.setGain(nan);
    f.setGain(nan);
    EXPECT_EQ(f.updates, before + 2);
    EXPECT_TRUE(std::isnan(f.gain()));
}

TEST(FilterBase, SetParamsStoresAllFourAndUpdatesOnce)
{
    CountingPeaking f;
    f.setup(44100.0, 2);
    const int before = f.updates;
    f.setParams(1000.0, 6.0, 0.71, 1.0);
    EXPECT_EQ(f.updates, before);

    // Only the last of the four values differs, which proves that the bandwidth takes part in the
    // comparison.
    f.setParams(1000.0, 6.0, 0.71, 2.0);
    EXPECT_EQ(f.updates, before + 1);
    EXPECT_EQ(f.bandwidth(), 2.0);

    // Four changed values cost one update, not four, so the total since setup goes from one to
    // two.
    f.setParams(500.0, -3.0, 2.0, 0.5);
    EXPECT_EQ(f.updates, before + 2);
    EXPECT_EQ(f.frequency(), 500.0);
    EXPECT_EQ(f.gain(), -3.0);
    EXPECT_EQ(f.q(), 2.0);
    EXPECT_EQ(f.bandwidth(), 0.5);
}

TEST(FilterBase, SetStackUpdatesThenResetsOnlyOnChange)
{
    CountingPeaking f;
    f.setup(44100.0, 2);
    const int updates = f.updates, resets = f.resets;
    f.setStack(1);
    EXPECT_EQ(f.updates, updates);
    EXPECT_EQ(f.resets, resets);
    f.setStack(3);
    EXPECT_EQ(f.updates, updates + 1);
    EXPECT_EQ(f.resets, resets + 1);
    EXPECT_EQ(f.stackCount(), 3);
}

TEST(FilterBase, StackCountIsOneForTypesThatCannotStack)
{
    // The request is kept as given, while the effective count falls back to 1 for a type that
    // cannot stack.
    bwNotchFilter notch;
    notch.setStack(3);
    EXPECT_EQ(notch.requestedStack(), 3);
    EXPECT_EQ(notch.stackCount(), 1);
    bwGainFilter gain;
    gain.setStack(4);
    EXPECT_EQ(gain.stackCount(), 1);
    bwPeakingEq peaking;
    peaking.setStack(4);
    EXPECT_EQ(peaking.stackCount(), 4);
}

// setup snaps two-pole and one-pole filters onto their exact coefficients at once.
TEST(FilterRamp, SetupSnapsOntoTheTargets)
{
    // Starts at 1 to leave out the master gain, whose glide is not snapped by setup.
    for (int type = 1; type < kNumFilterTypes; ++type)
    {
        std::unique_ptr<bwFilter> f(standardFactory().create(type));
        SCOPED_TRACE(f->typeName());
        f->setParams(3000.0, -4.0, 1.5, 0.8);
        f->setup(48000.0, 2);
        const std::vector<double> working = workingOf(*f);
        const std::vector<const bwRamp*> ramps = rampsOf(*f);
        for (size_t i = 0; i < ramps.size(); ++i)
        {
            EXPECT_EQ(ramps[i]->remaining, 0);
            EXPECT_EQ(ramps[i]->current, ramps[i]->target);
            EXPECT_EQ(working[i], ramps[i]->target);
        }
        // The ramps have landed, yet the active flag stays up until a tick finds nothing left to
        // move. That tick must not alter the coefficients.
        EXPECT_TRUE(f->isRampActive());
        f->tick();
        EXPECT_FALSE(f->isRampActive());
        EXPECT_EQ(workingOf(*f), working);
    }
}

// After a change the working coefficients move by equal steps and land exactly on the targets
// at the 100th tick, for every family.
TEST(FilterRamp, GlidesByEqualStepsOntoTheTargetInLengthTicks)
{
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
        std::unique_ptr<bwFilter> f(standardFactory().create(type));
        SCOPED_TRACE(f->typeName());
        f->setup(44100.0, 2);
        // Clears the flag left by setup, so that the check after the change sees only the new
        // glide.
        for (int i = 0; i < 100; ++i)
            f->tick();
        const std::vector<double> start = workingOf(*f);
        // The master gain does not follow the frequency, so it needs a gain change to start a
        // glide.
        if (type == kFilterTypeMasterGain)
            f->setGain(-9.0);
        else
            f->setFrequency(2500.0);
        ASSERT_TRUE(f->isRampActive());
        const std::vector<const bwRamp*> ramps = rampsOf(*f);
        std::vector<double> expected = start;
        for (int k = 1; k < 100; ++k)
        {
            f->tick();
            // Adds the step again at each tick instead of computing start + k * step: the
            // comparison is exact, and the two ways round differently.
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] += (ramps[i]->target - start[i]) / 100.0;
            ASSERT_EQ(workingOf(*f), expected) << "tick " << k;
            ASSERT_TRUE(f->isRampActive()) << "tick " << k;
        }
        // The last tick is compared with the target itself, because 100 rounded additions need not
        // sum to it exactly.
        f->tick();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(workingOf(*f)[i], ramps[i]->target);
        EXPECT_FALSE(f->isRampActive());
    }
}

TEST(FilterRamp, RestartGlidesFromTheValueReachedAndUnchangedTargetsRunOn)
{
    bw6dbLowpassFilter f;
    f.setup(44100.0, 2);
    f.tick();
    f.setFrequency(2000.0);
    for (int i = 0; i < 40; ++i)
        f.tick();
    // A copy, not a reference: it keeps the values reached after 40 of 100 ticks while the filter
    // moves on.
    const bwRamp b0 = f.ramp(1);
    ASSERT_EQ(b0.remaining, 60);

    // Same targets: every ramp keeps going.
    f.setSampleRate(44100.0);
    EXPECT_EQ(f.ramp(1).remaining, 60);
    EXPECT_EQ(f.ramp(1).step, b0.step);

    // A new target restarts from the value reached with the full length to go.
    f.setFrequency(5000.0);
    const bwRamp restarted = f.ramp(1);
    EXPECT_EQ(restarted.current, b0.current);
    EXPECT_EQ(restarted.remaining, 100);
    EXPECT_EQ(restarted.step, (restarted.target - b0.current) / 100.0);
    // b1 of the one-pole low pass is always 0: its ramp never runs.
    EXPECT_EQ(f.ramp(2).remaining, 0);
    for (int i = 0; i < 99; ++i)
        f.tick();
    EXPECT_TRUE(f.isRampActive());
    f.tick();
    EXPECT_FALSE(f.isRampActive());
    EXPECT_EQ(f.working().b0, restarted.target);
}

TEST(FilterRamp, RampLengthBelowOneMeansOneTick)
{
    for (int length : {0, -5, 1})
    {
        SCOPED_TRACE(length);
        for (int type : {kFilterTypeMasterGain, kFilterType1PHighpass, kFilterTypeLowShelf})
        {
            std::unique_ptr<bwFilter> f(standardFactory().create(type));
            f->setup(44100.0, 2);
            f->setRampLength(length);
            // The length is already raised to 1 when stored, so the division that gives the step
            // never sees zero.
            for (const bwRamp* r : rampsOf(*f))
                EXPECT_EQ(r->length, 1);
            // Gain and frequency both change, so each of the three types has something to move. A
            // second restart before the tick still lands in one step, since it begins from the
            // value held and aims at the newest target.
            f->setGain(-3.0);
            f->setFrequency(700.0);
            f->tick();
            EXPECT_FALSE(f->isRampActive());
            const std::vector<const bwRamp*> ramps = rampsOf(*f);
            const std::vector<double> working = workingOf(*f);
            for (size_t i = 0; i < ramps.size(); ++i)
                EXPECT_EQ(working[i], ramps[i]->target);
        }
    }
}

TEST(FilterRamp, RampLengthChangeLeavesARampUnderWayAlone)
{
    bwHighShelfFilter f;
    f.setup(44100.0, 1);
    f.setGain(-6.0);
    f.tick();
    const bwRamp before = f.ramp(0);
    f.setRampLength(10);
    // With one tick done, 99 steps of the old size remain, and together they still reach the
    // target. The new length applies from the next restart.
    EXPECT_EQ(f.ramp(0).remaining, before.remaining);
    EXPECT_EQ(f.ramp(0).step, before.step);
    EXPECT_EQ(f.ramp(0).length, 10);
}

// A stack change never glides: coefficients snap and every section in use starts from zero.
TEST(FilterRamp, StackChangeSnapsAndClearsTheState)
{
    for (int type : {kFilterTypePeaking, kFilterType1PLowpass})
    {
        std::unique_ptr<bwFilter> f = makeBand(type, 44100.0, 2, 1, 300.0, 9.0, 0.71, 1.0);
        Block block(2, 256);
        // Fills the filter state with non-zero values, so the zeros found later come from the
        // stack change.
        f->processBlock(block.data(), block.data(), 2, 256);
        // Starts a glide that the stack change must then cut short.
        f->setFrequency(800.0);
        f->setStack(3);
        for (const bwRamp* r : rampsOf(*f))
        {
            EXPECT_EQ(r->remaining, 0);
            EXPECT_EQ(r->current, r->target);
        }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k)
            {
                if (auto* b = dynamic_cast<bwBiquadFilter*>(f.get()))
                {
                    EXPECT_EQ(b->state1(c, k), 0.0);
                    EXPECT_EQ(b->state2(c, k), 0.0);
                }
                else
                    EXPECT_EQ(dynamic_cast<bwSinglePoleFilter&>(*f).state(c, k), 0.0);
            }
    }
}

TEST(MasterGain, StartsAtUnityAndGlidesToTheGain)
{
    bwGainFilter f;
    EXPECT_EQ(f.gainFactor(), 1.0);
    // The stored gain of 6 dB is not yet applied to the factor, which stays at 1. The response is
    // worked out from the stored gain and overwrites the frequency passed in.
    EXPECT_EQ(f.gain(), 6.0);
    float point = 100.0f;
    f.response(&point, 1);
    EXPECT_EQ(point, 6.0f);

    // Equal to the stored value, so it counts as no change and the factor stays at 1.
    f.setGain(6.0);
    EXPECT_FALSE(f.isRampActive());

    f.setGain(12.0);
    // The constant is 0.05 rounded to single precision. The exact comparison needs that same
    // value, as a double 0.05 would give slightly different digits. Here 12 dB gives about 10^0.6
    // = 3.981, so each of the 100 steps adds about 0.0298.
    const double target = std::pow(10.0, 12.0 * 0.05000000074505806);
    EXPECT_EQ(f.ramp().target, target);
    EXPECT_NEAR(target, 3.981, 0.001);
    double expected = 1.0;
    const double step = (target - 1.0) / 100.0;
    for (int k = 1; k < 100; ++k)
    {
        f.tick();
        expected += step;
        ASSERT_EQ(f.gainFactor(), expected) << "tick " << k;
    }
    f.tick();
    EXPECT_EQ(f.gainFactor(), target);
    EXPECT_FALSE(f.isRampActive());
}

TEST(MasterGain, ResetAndSetupLeaveTheGlideRunning)
{
    bwGainFilter f;
    f.setGain(-6.0);
    // Leaves 70 of the 100 ticks to go, so a snap or a restart would show in the remaining count.
    for (int i = 0; i < 30; ++i)
        f.tick();
    const bwRamp before = f.ramp();
    const double factor = f.gainFactor();
    f.reset();
    EXPECT_EQ(f.ramp().remaining, before.remaining);
    EXPECT_EQ(f.ramp().current, before.current);
    EXPECT_EQ(f.gainFactor(), factor);
    // Even a new sample rate leaves the glide alone, unlike in the other families, where setup
    // snaps onto the targets.
    f.setup(96000.0, 2);
    EXPECT_EQ(f.ramp().remaining, before.remaining);
    EXPECT_TRUE(f.isRampActive());
    // A stack change has no audible effect either.
    f.setStack(3);
    EXPECT_EQ(f.ramp().remaining, before.remaining);
}
