// The filter chain gives the samples of each band's processBlock in order, bit for bit, with
// every kernel this CPU runs: steady two-pole bands fused across band boundaries, broken by
// ramping, one-channel, one-pole and master-gain bands; 1 to 3 channels, stacks 1 to 4, blocks
// of 1 to 4096 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bwBiquadFilter.h"
#include "bwFilterChain.h"
#include "filter_testing.h"

using namespace filter_testing;

namespace
{
using Kernel = bwFilterChain::Kernel;

// Every form of the groups, and the choice by shape.
const Kernel kForms[] = {Kernel::kPlain, Kernel::kSse2, Kernel::kAvx, Kernel::kAvx512,
                         Kernel::kByShape};

const char* name(Kernel k)
{
    switch (k)
    {
    case Kernel::kAvx512:
        return "avx512";
    case Kernel::kAvx:
        return "avx";
    case Kernel::kSse2:
        return "sse2";
    case Kernel::kByShape:
        return "byShape";
    default:
        return "plain";
    }
}

// True when this CPU runs the form itself (not a slower one in its place).
bool runsHere(Kernel k)
{
    bwFilterChain probe(1, 1);
    probe.setKernel(k);
    return probe.kernel() == k;
}

// Each test runs with one form; a form this CPU cannot run is skipped by name.
class FilterChainForm : public ::testing::TestWithParam<Kernel>
{
protected:
    void SetUp() override
    {
        if (!runsHere(GetParam()))
            GTEST_SKIP() << "this CPU does not run the " << name(GetParam()) << " form";
    }
    Kernel kernel() const { return GetParam(); }
};

// Consecutive block lengths: 1 to 4096 frames, odd and even, shorter and longer than a group.
const int kBlocks[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 100, 511, 4096, 6};

// A band of the rig: a filter of a type, its buffers and the channels it keeps state for.
struct BandSpec
{
    int type;
    int stack;
    int first;
    int channels;
    int stateChannels;
    // Left gliding from its defaults to its settings (with this ramp length), else settled.
    int rampLength = 0;
};

// Two identical sets of bands on two identical sets of buffers: one through the chain, one band
// by band; every block compares the two bit for bit.
class Rig
{
public:
    Rig(const std::vector<BandSpec>& specs, int channels, Kernel kernel)
        : chain_(static_cast<int>(specs.size()), channels), channels_(channels)
    {
        chain_.setKernel(kernel);
        for (size_t k = 0; k < specs.size(); ++k)
            for (int side = 0; side < 2; ++side)
            {
                const BandSpec& s = specs[k];
                const double i = static_cast<double>(k);
                auto f = makeBand(s.type, 48000.0, s.stateChannels, s.stack, 300.0 + 450.0 * i,
                                  k % 2 ? -5.5 : 4.0 + 0.5 * i, 0.8 + 0.1 * i, 0.7 + 0.05 * i);
                if (s.rampLength > 0)
                {
                    f->setRampLength(s.rampLength);
                    f->setFrequency(f->frequency() * 1.25);
                    f->setGain(f->gain() - 2.0);
                }
                else
                    for (int t = 0; t < 200; ++t)
                        f->tick();
                bands_[side].push_back({f.get(), s.first, s.channels});
                filters_[side].push_back(std::move(f));
            }
    }

    // The same change to band k on both sides (a null filter removes the band from both).
    void edit(size_t k, const std::function<void(bwFilter&)>& change)
    {
        for (auto& filters : filters_)
            change(*filters[k]);
    }
    void setBand(size_t k, int first, int channels)
    {
        for (auto& bands : bands_)
            bands[k].first = first, bands[k].channels = channels;
    }
    bwFilterChain& chain() { return chain_; }

    // One block of fresh input through both sides; false (with a message) when they differ.
    ::testing::AssertionResult block(int frames)
    {
        const Block input(channels_, frames, ++seed_);
        Block mine(input), theirs(input);
        chain_.process(bands_[0].data(), static_cast<int>(bands_[0].size()), mine.data(), channels_,
                       frames);
        bwFilterChain::processEachBand(bands_[1].data(), static_cast<int>(bands_[1].size()),
                                       theirs.data(), channels_, frames);
        if (!mine.sameBits(theirs))
            return ::testing::AssertionFailure() << "block of " << frames << " frames differs";
        if (frames > 0 && !filters_[0].empty() && mine.sameBits(input))
            return ::testing::AssertionFailure() << "the bands changed nothing";
        return ::testing::AssertionSuccess();
    }

    // Every block length in turn.
    void allBlocks()
    {
        for (int frames : kBlocks)
            ASSERT_TRUE(block(frames));
    }

private:
    bwFilterChain chain_;
    int channels_;
    uint32_t seed_ = 11;
    std::vector<std::unique_ptr<bwFilter>> filters_[2];
    std::vector<bwChainBand> bands_[2];
};

// Steady two-pole bands of every type on every buffer.
std::vector<BandSpec> steadyBands(int count, int stack, int channels)
{
    const int types[] = {kFilterTypePeaking,    kFilterType2PLowpass, kFilterTypeLowShelf,
                         kFilterType2PHighpass, kFilterTypeBandpass,  kFilterTypeHighShelf,
                         kFilterTypeBandreject, kFilterTypePeaking};
    std::vector<BandSpec> specs;
    for (int k = 0; k < count; ++k)
        specs.push_back({types[k % 8], stack, 0, channels, channels});
    return specs;
}
} // namespace

// Fused groups of every size and padding: band counts around the group sizes of each kernel.
TEST_P(FilterChainForm, SteadyBandsMatchBandByBand)
{
    for (int channels = 1; channels <= 3; ++channels)
        for (int stack = 1; stack <= 4; ++stack)
            for (int count : {1, 2, 3, 5, 8, 17})
            {
                SCOPED_TRACE(testing::Message() << "channels " << channels << " stack " << stack
                                                << " bands " << count);
                Rig rig(steadyBands(count, stack, channels), channels, kernel());
                rig.allBlocks();
                EXPECT_EQ(rig.chain().bandStepCount(), 0);
            }
}

// Every group size of every form, one section per band, in blocks shorter than the skew, as
// long and longer.
TEST_P(FilterChainForm, EveryGroupSizeMatches)
{
    for (int channels = 1; channels <= 2; ++channels)
        for (int count = 1; count <= 33; ++count)
        {
            SCOPED_TRACE(testing::Message() << "channels " << channels << " bands " << count);
            Rig rig(steadyBands(count, 1, channels), channels, kernel());
            for (int frames : {count - 2, count - 1, count, 32, 64, 1, 129})
                ASSERT_TRUE(rig.block(std::max(frames, 1)));
        }
}

// Every kind of band that runs its own processBlock, between and among steady ones, and bands
// on one buffer of several.
// Long runs at every host-sized block, short ones and 1 to 70 frames in turn: the lengths where
// the widest form keeps a whole run's units moving through its registers.
TEST_P(FilterChainForm, LongRunsMatchAtEveryShortBlock)
{
    for (int channels : {1, 2})
        for (const auto& [bands, stack] :
             {std::pair{12, 4}, std::pair{13, 4}, std::pair{25, 3}, std::pair{63, 4}})
        {
            SCOPED_TRACE(testing::Message()
                         << bands << " x " << stack << " on " << channels << " channels");
            Rig rig(steadyBands(bands, stack, channels), channels, kernel());
            for (int frames = 1; frames <= 70; ++frames)
                ASSERT_TRUE(rig.block(frames));
            for (int frames : {64, 64, 32, 32, 128, 57, 9, 8, 1})
                ASSERT_TRUE(rig.block(frames));
        }
}

TEST_P(FilterChainForm, MixedBandsMatchBandByBand)
{
    const std::vector<BandSpec> mixed = {
        {kFilterTypePeaking, 2, 0, 3, 3},
        {kFilterTypeLowShelf, 1, 0, 3, 3},
        {kFilterTypePeaking, 3, 0, 3, 3, 300}, // gliding through several blocks
        {kFilterTypeHighShelf, 4, 0, 3, 3},
        {kFilterType2PHighpass, 1, 0, 1, 2}, // first buffer only
        {kFilterTypeBandpass, 2, 0, 3, 3},
        {kFilterType2PLowpass, 1, 1, 1, 2}, // second buffer only, with its first state
        {kFilterType1PLowpass, 3, 0, 3, 3}, // one pole
        {kFilterTypePeaking, 4, 0, 3, 2},   // the third buffer has no state: passes
        {kFilterTypeBandreject, 1, 0, 3, 3},
        {kFilterTypeMasterGain, 1, 0, 3, 3, 50}, // master gain, gliding
        {kFilterTypePeaking, 1, 1, 2, 2},        // second and third buffers
        {kFilterType1PHighpass, 2, 2, 1, 1},
        {kFilterTypeLowShelf, 3, 0, 3, 3},
        {kFilterTypePeaking, 1, 0, 0, 2},    // no buffers: skipped
        {kFilterTypePeaking, 2, 5, 1, 2},    // outside the buffers: skipped
        {kFilterTypeMasterGain, 1, 0, 3, 3}, // steady master gain
        {kFilterTypeHighShelf, 2, 0, 3, 3},
    };
    for (int channels = 1; channels <= 3; ++channels)
    {
        SCOPED_TRACE(testing::Message() << "channels " << channels);
        Rig rig(mixed, channels, kernel());
        rig.allBlocks();
        // One change at a time: a ramp starts on a steady band, stacks change, a band
        // moves to other buffers and back.
        const std::function<void()> changes[] = {
            [&]
            {
                rig.edit(1, [](bwFilter& f) { f.setRampLength(40); });
                rig.edit(1, [](bwFilter& f) { f.setFrequency(2500.0); });
            },
            [&] { rig.edit(9, [](bwFilter& f) { f.setStack(3); }); },
            [&] { rig.edit(17, [](bwFilter& f) { f.setStack(4); }); },
            [&] { rig.setBand(5, 1, 1); },
            [&] { rig.edit(13, [](bwFilter& f) { f.setGain(-9.0); }); },
            [&] { rig.setBand(5, 0, 3); },
        };
        for (const auto& c : changes)
        {
            c();
            for (int frames : {17, 64, 3, 300})
                ASSERT_TRUE(rig.block(frames));
        }
    }
}

// Whatever the chain keeps between blocks follows the filters: new channel states, a filter
// reset, the buffers of a band.
TEST_P(FilterChainForm, FollowsFilterChangesBetweenBlocks)
{
    const Kernel kernel = this->kernel();
    Rig rig(steadyBands(6, 2, 2), 2, kernel);
    ASSERT_TRUE(rig.block(300));
    // New channel states without a ramp (nothing else in a filter does this).
    rig.edit(2, [](bwFilter& f) { f.setChannels(2); });
    ASSERT_TRUE(rig.block(300));
    rig.edit(4, [](bwFilter& f) { f.reset(); });
    ASSERT_TRUE(rig.block(300));
    rig.setBand(3, 1, 1);
    ASSERT_TRUE(rig.block(300));
    rig.chain().setKernel(Kernel::kPlain);
    ASSERT_TRUE(rig.block(300));
    rig.chain().setKernel(kernel);
    ASSERT_TRUE(rig.block(300));
}

// A change that leaves no ramp running by the next block still reaches the groups: a glide
// that starts and ends between two blocks, and a new filter built at a deleted one's address.
TEST_P(FilterChainForm, NoticesChangesBetweenBlocksWithoutARamp)
{
    const std::pair<const char*, std::function<void(bwFilter&)>> changes[] = {
        {"glide ended by ticks",
         [](bwFilter& f)
         {
             f.setGain(-3.0);
             for (int t = 0; t < 200; ++t)
                 f.tick();
         }},
        {"ramp of one sample",
         [](bwFilter& f)
         {
             f.setRampLength(1);
             f.setFrequency(4000.0);
             f.tick();
         }},
        {"new filter at the same address",
         [](bwFilter& f)
         {
             auto& peaking = static_cast<bwPeakingEq&>(f);
             peaking.~bwPeakingEq();
             bwFilter* fresh = new (&peaking) bwPeakingEq;
             fresh->setup(48000.0, 2);
             fresh->setStack(2);
             fresh->setParams(2000.0, 9.0, 1.0, 0.5);
             fresh->reset();
         }},
    };
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE(what);
        // Band 0 and band 8 are peaking bands.
        Rig rig(steadyBands(9, 2, 2), 2, kernel());
        ASSERT_TRUE(rig.block(256));
        rig.edit(0, change);
        rig.edit(8, change);
        for (int frames : {256, 64, 33})
            ASSERT_TRUE(rig.block(frames));
    }
}

// The groups are built when the bands change, not per block: steady blocks reuse them, a ramp
// start and a ramp end rebuild them once each.
TEST_P(FilterChainForm, BuildsGroupsOnlyWhenTheBandsChange)
{
    const Kernel kernel = this->kernel();
    Rig rig(steadyBands(8, 1, 2), 2, kernel);
    ASSERT_TRUE(rig.block(64));
    const int64_t built = rig.chain().buildCount();
    // Eight sections of two channels: two groups of four with two lanes per register, one
    // with four or eight.
    const Kernel form = kernel == Kernel::kByShape ? bwFilterChain::formFor(2, 8) : kernel;
    EXPECT_EQ(rig.chain().groupCount(), form >= Kernel::kAvx ? 1 : 2);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(rig.block(64));
    EXPECT_EQ(rig.chain().buildCount(), built);

    rig.edit(3, [](bwFilter& f) { f.setRampLength(100); });
    rig.edit(3, [](bwFilter& f) { f.setGain(1.0); });
    ASSERT_TRUE(rig.block(64));
    EXPECT_EQ(rig.chain().buildCount(), built + 1);
    EXPECT_EQ(rig.chain().bandStepCount(), 1);
    ASSERT_TRUE(rig.block(64)); // the ramp ends inside this block
    ASSERT_TRUE(rig.block(64));
    EXPECT_EQ(rig.chain().buildCount(), built + 2);
    EXPECT_EQ(rig.chain().bandStepCount(), 0);
}

// Buffers that are one (a mono host hands the same buffer twice) run band by band, and more
// bands than the chain has room for still run.
TEST_P(FilterChainForm, SharedBuffersAndOverfullChainsRunBandByBand)
{
    const Kernel kernel = this->kernel();
    std::vector<std::unique_ptr<bwFilter>> mine, theirs;
    std::vector<bwChainBand> a, b;
    for (int k = 0; k < 5; ++k)
    {
        mine.push_back(makeBand(kFilterTypePeaking, 48000.0, 2, 2, 500.0 * (k + 1), 6.0, 1, 1));
        theirs.push_back(makeBand(kFilterTypePeaking, 48000.0, 2, 2, 500.0 * (k + 1), 6.0, 1, 1));
        a.push_back({mine.back().get(), 0, 2});
        b.push_back({theirs.back().get(), 0, 2});
    }
    bwFilterChain chain(3, 2);
    chain.setKernel(kernel);
    for (int block = 0; block < 3; ++block)
    {
        const Block input(1, 200, 5u + static_cast<uint32_t>(block));
        Block x(input), y(input);
        double* same[2] = {x.data()[0], x.data()[0]};
        double* other[2] = {y.data()[0], y.data()[0]};
        chain.process(a.data(), 5, same, 2, 200);
        bwFilterChain::processEachBand(b.data(), 5, other, 2, 200);
        ASSERT_TRUE(x.sameBits(y));
        ASSERT_FALSE(x.sameBits(input));
    }
}

// The chain tells when a state it ran is no longer finite, from a fused group (short and long
// blocks, one channel and two) or from a band it runs by its own processBlock. Once the filters
// start again from silence it reports finite states again: its padding lanes keep nothing of the
// overflow.
TEST_P(FilterChainForm, ReportsStatesThatAreNoLongerFinite)
{
    for (int channels : {1, 2})
        for (int frames : {5, 300})
            for (bool ownBand : {false, true})
            {
                SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames"
                                                << (ownBand ? ", own band" : ""));
                std::vector<std::unique_ptr<bwFilter>> filters;
                std::vector<bwChainBand> bands;
                for (int k = 0; k < (ownBand ? 1 : 13); ++k)
                {
                    filters.push_back(makeBand(kFilterTypePeaking, 48000.0, channels, 3,
                                               300.0 + 450.0 * k, 4.0, 0.8, 0.7));
                    bwFilter& f = *filters.back();
                    if (ownBand)
                    {
                        f.setRampLength(100000);
                        f.setFrequency(f.frequency() * 1.25);
                    }
                    else
                        for (int t = 0; t < 200; ++t)
                            f.tick();
                    bands.push_back({&f, 0, channels});
                }
                bwFilterChain chain(13, 2);
                chain.setKernel(kernel());
                const int count = static_cast<int>(bands.size());
                auto run = [&](double spoiled)
                {
                    Block x(channels, frames, 3);
                    x.data()[channels - 1][frames / 2] = spoiled;
                    chain.process(bands.data(), count, x.data(), channels, frames);
                    return chain.statesFinite();
                };
                EXPECT_TRUE(run(0.25));
                EXPECT_FALSE(run(std::numeric_limits<double>::infinity()));
                EXPECT_FALSE(run(0.25));
                for (auto& f : filters)
                    f->reset();
                EXPECT_TRUE(run(0.25));
                EXPECT_EQ(chain.groupCount() > 0, !ownBand);
            }
}

// The limit caps the kernel of chains built afterwards; band by band builds no groups.
TEST(FilterChain, KernelLimitCapsNewChains)
{
    bwFilterChain::limitKernel(Kernel::kEachBand);
    Rig each(steadyBands(4, 2, 2), 2, Kernel::kEachBand);
    bwFilterChain::limitKernel(Kernel::kSse2);
    const bwFilterChain sse2(4, 2);
    bwFilterChain::limitKernel(Kernel::kAvx);
    const bwFilterChain avx(4, 2);
    bwFilterChain::limitKernel(Kernel::kAvx512);
    const bwFilterChain avx512(4, 2);
    bwFilterChain::limitKernel(Kernel::kByShape);
    const bwFilterChain byShape(4, 2);

    EXPECT_EQ(sse2.kernel(), std::min(Kernel::kSse2, avx.kernel()));
    EXPECT_EQ(avx.kernel(), bwFilterChain::avxAvailable() ? Kernel::kAvx : sse2.kernel());
    EXPECT_EQ(avx512.kernel(), bwFilterChain::avx512Available() ? Kernel::kAvx512 : avx.kernel());
    EXPECT_EQ(byShape.kernel(), Kernel::kByShape);
    ASSERT_TRUE(each.block(100));
    EXPECT_EQ(each.chain().groupCount(), 0);
    EXPECT_EQ(each.chain().buildCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, FilterChainForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Kernel>& info)
                         { return std::string(name(info.param)); });
