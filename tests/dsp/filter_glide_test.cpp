// The block paths of every family against their plain forms, bit for bit: processBlock with
// glides starting, restarting and ending inside blocks against the per-sample path, and the
// fast steady path against the plain steady form, over block lengths from 1 to 4096, one to
// three channels, every stack count and one-channel use of a two-channel filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filter_testing.h"

using namespace filter_testing;

namespace
{
// The per-sample path of the family of f.
void perSample(bwFilter& f, double** in, double** out, int channels, int frames)
{
    if (auto* b = dynamic_cast<bwBiquadFilter*>(&f))
        b->processBlockPerSample(in, out, channels, frames);
    else if (auto* s = dynamic_cast<bwSinglePoleFilter*>(&f))
        s->processBlockPerSample(in, out, channels, frames);
    else
        dynamic_cast<bwGainFilter&>(f).processBlockPerSample(in, out, channels, frames);
}

// Everything a later block depends on: ramps, working coefficients, rampActive.
std::vector<double> snapshot(const bwFilter& f)
{
    std::vector<double> v{f.isRampActive() ? 1.0 : 0.0};
    auto rampsOf = [&](const bwRamp& r)
    {
        v.insert(v.end(), {r.current, r.target, r.step, static_cast<double>(r.remaining),
                           static_cast<double>(r.length)});
    };
    if (auto* b = dynamic_cast<const bwBiquadFilter*>(&f))
    {
        for (int i = 0; i < 5; ++i)
            rampsOf(b->ramp(i));
        const bwBiquadCoefficients w = b->working();
        v.insert(v.end(), {w.b0, w.b1, w.b2, w.a1, w.a2});
    }
    else if (auto* s = dynamic_cast<const bwSinglePoleFilter*>(&f))
    {
        for (int i = 0; i < 3; ++i)
            rampsOf(s->ramp(i));
        const bwSinglePoleCoefficients w = s->working();
        v.insert(v.end(), {w.b0, w.b1, w.a1});
    }
    else
    {
        const auto& g = dynamic_cast<const bwGainFilter&>(f);
        rampsOf(g.ramp());
        v.push_back(g.gainFactor());
    }
    return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A parameter change that starts glides of ramps length samples, event e of a run.
void change(bwFilter& f, int e, int length)
{
    f.setRampLength(length);
    switch (e % 4)
    {
    case 0:
        f.setFrequency(300.0 + 450.0 * e);
        break;
    case 1:
        f.setGain(-9.0 + 2.5 * e);
        break;
    case 2:
        // Some types ignore these: rampActive is set, running ramps run on.
        f.setQ(0.5 + 0.3 * e);
        f.setBandwidth(0.4 + 0.2 * e);
        break;
    default:
        f.setParams(2000.0 - 100.0 * e, 3.0, 1.2, 1.1);
        break;
    }
}

struct Layout
{
    const char* name;
    int stateChannels; // channels the filter is set up for
    int blockChannels; // channels processBlock is given
};

const Layout kLayouts[] = {
    {"one channel", 1, 1},
    {"two channels", 2, 2},
    {"three channels", 3, 3},
    {"one channel of two", 2, 1},
    {"a channel without state", 1, 2},
};

// Block lengths a run cycles through.
const std::vector<int> kBlockPatterns[] = {{1}, {2, 3, 5}, {64}, {333, 17, 4096}};
} // namespace

// Glides that start, restart and end inside blocks give the samples, ramps and working
// coefficients of the per-sample path, block after block, in place and not.
TEST(FilterGlide, ProcessBlockMatchesThePerSamplePath)
{
    // Each family, with a ramp that never runs (b1 of the one-pole low pass and the band pass),
    // and a type that cannot stack.
    const int types[] = {kFilterTypeMasterGain, kFilterTypePeaking,    kFilterType1PLowpass,
                         kFilterType1PHighpass, kFilterTypeBandreject, kFilterTypeBandpass,
                         kFilterTypeHighShelf};
    for (int type : types)
        for (const Layout& layout : kLayouts)
            for (int stack = 1; stack <= 4; ++stack)
                for (size_t p = 0; p < std::size(kBlockPatterns); ++p)
                    for (bool inPlace : {true, false})
                    {
                        std::unique_ptr<bwFilter> probe(standardFactory().create(type));
                        probe->setStack(stack);
                        if (probe->sectionCount() != stack || (!inPlace && p != 2))
                            continue;
                        SCOPED_TRACE(testing::Message()
                                     << "type " << type << ", " << layout.name << ", stack "
                                     << stack << ", blocks " << p << ", in place " << inPlace);
                        const std::vector<int>& lengths = kBlockPatterns[p];
                        // Room for the longest block after a few short ones; three glides.
                        const int total = lengths.back() > 1000 ? 5000 : 900;
                        const int channels = layout.blockChannels;
                        std::unique_ptr<bwFilter> fast = makeBand(
                            type, 48000.0, layout.stateChannels, stack, 700.0, 5.0, 1.0, 0.9);
                        std::unique_ptr<bwFilter> plain = makeBand(
                            type, 48000.0, layout.stateChannels, stack, 700.0, 5.0, 1.0, 0.9);
                        Block a(channels, total, 11u + static_cast<uint32_t>(type));
                        Block b(a), outA(channels, total, 5u), outB(outA);
                        int event = 0;
                        for (int at = 0, n = 0; at < total; ++n)
                        {
                            const int frames = std::min(
                                lengths[static_cast<size_t>(n) % lengths.size()], total - at);
                            // A change every few hundred frames, with ramps from 1 to 900
                            // samples, so that glides end inside blocks, run over many blocks
                            // and restart mid-way; blocks in between run steady.
                            if (at >= event * 397)
                            {
                                const int length = event % 3 == 0 ? 900 : 1 + 61 * event % 250;
                                change(*fast, event, length);
                                change(*plain, event, length);
                                ++event;
                            }
                            double *pa[3], *pb[3], *qa[3], *qb[3];
                            for (int c = 0; c < channels; ++c)
                            {
                                pa[c] = a.data()[c] + at;
                                pb[c] = b.data()[c] + at;
                                qa[c] = inPlace ? pa[c] : outA.data()[c] + at;
                                qb[c] = inPlace ? pb[c] : outB.data()[c] + at;
                            }
                            fast->processBlock(pa, qa, channels, frames);
                            perSample(*plain, pb, qb, channels, frames);
                            ASSERT_TRUE(sameBits(snapshot(*fast), snapshot(*plain)))
                                << "after the block at " << at;
                            at += frames;
                        }
                        EXPECT_TRUE(inPlace ? a.sameBits(b) : outA.sameBits(outB));
                        EXPECT_TRUE(a.sameBits(b)) << "an input changed";
                    }
}

namespace
{
// Filters whose ramps a test sets by hand.
template <class Type> struct Open : Type
{
    bwRamp* ramps() { return this->ramps_; }
    void markActive() { this->rampActive_ = true; }
};

// Ramps whose ends fall on different frames, some ended, one holding -0.0 and one NaN.
template <class Type> void stagger(Open<Type>& f, int count)
{
    bwRamp* r = f.ramps();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < count; ++i)
    {
        r[i].step = (i % 2 ? -1e-5 : 2e-5) * (i + 1);
        r[i].target = r[i].current + r[i].step * 50.0;
        r[i].remaining = (i * 37) % 90;
    }
    // An ended ramp holding -0.0: the additions of the stretches must leave its sign.
    r[count - 1].current = -0.0;
    r[count - 1].target = -0.0;
    r[count - 1].remaining = 0;
    if (count > 3)
    {
        // An ended ramp holding NaN keeps it; a running one with a NaN step reaches a
        // finite target exactly at its end.
        r[1].remaining = 0;
        r[1].current = nan;
        r[2].step = nan;
        r[2].remaining = 13;
    }
    f.markActive();
}
} // namespace

// Ramps that end at different frames, ended ramps holding -0.0 or NaN and a NaN step take the
// same values through processBlock as through ticks.
TEST(FilterGlide, StaggeredRampsMatchThePerSamplePath)
{
    auto run = [](auto& fast, auto& plain, int count)
    {
        for (int channels : {1, 2, 3})
            for (int frames : {1, 12, 13, 14, 100})
            {
                SCOPED_TRACE(testing::Message() << "channels " << channels << " frames " << frames);
                fast.setup(44100.0, channels);
                plain.setup(44100.0, channels);
                fast.setStack(2);
                plain.setStack(2);
                stagger(fast, count);
                stagger(plain, count);
                Block a(channels, 200, 3u), b(a);
                for (int at = 0; at + frames <= 200; at += frames)
                {
                    double *pa[3], *pb[3];
                    for (int c = 0; c < channels; ++c)
                    {
                        pa[c] = a.data()[c] + at;
                        pb[c] = b.data()[c] + at;
                    }
                    fast.processBlock(pa, pa, channels, frames);
                    plain.processBlockPerSample(pb, pb, channels, frames);
                    ASSERT_TRUE(sameBits(snapshot(fast), snapshot(plain))) << "at " << at;
                }
                EXPECT_TRUE(a.sameBits(b));
                EXPECT_FALSE(fast.isRampActive());
            }
    };
    {
        Open<bwPeakingEq> fast, plain;
        run(fast, plain, 5);
    }
    {
        Open<bw6dbHighpassFilter> fast, plain;
        run(fast, plain, 3);
    }
}

// A glide with one channel's output the other's input runs the channels one after the other,
// as the per-sample path does frame by frame.
TEST(FilterGlide, CrossWiredChannelsMatchThePerSamplePath)
{
    for (int type : {kFilterTypeLowShelf, kFilterType1PLowpass, kFilterTypeMasterGain})
    {
        SCOPED_TRACE(type);
        std::unique_ptr<bwFilter> fast = makeBand(type, 44100.0, 2, 3, 500.0, 6.0, 1.0, 1.0);
        std::unique_ptr<bwFilter> plain = makeBand(type, 44100.0, 2, 3, 500.0, 6.0, 1.0, 1.0);
        for (auto* f : {fast.get(), plain.get()})
        {
            f->setRampLength(300);
            f->setFrequency(900.0);
            f->setGain(-3.0);
        }
        Block a(3, 512, 9u), b(a);
        double* inA[2] = {a.data()[0], a.data()[1]};
        double* outA[2] = {a.data()[1], a.data()[2]};
        double* inB[2] = {b.data()[0], b.data()[1]};
        double* outB[2] = {b.data()[1], b.data()[2]};
        fast->processBlock(inA, outA, 2, 512);
        perSample(*plain, inB, outB, 2, 512);
        EXPECT_TRUE(a.sameBits(b));
    }
}

// The fast steady path against the plain steady form at every block length that matters.
TEST(FilterGlide, SteadyPathMatchesThePlainFormAtAnyBlockLength)
{
    const int lengths[] = {1, 2, 3, 4, 5, 8, 63, 64, 65, 511, 4096};
    for (int type = 1; type < kNumFilterTypes; ++type)
        for (const Layout& layout : kLayouts)
            for (int stack = 1; stack <= 4; ++stack)
            {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << ", " << layout.name << ", stack " << stack);
                std::unique_ptr<bwFilter> fast =
                    makeBand(type, 96000.0, layout.stateChannels, stack, 2500.0, -7.0, 2.0, 0.5);
                std::unique_ptr<bwFilter> plain =
                    makeBand(type, 96000.0, layout.stateChannels, stack, 2500.0, -7.0, 2.0, 0.5);
                for (int i = 0; i < 100; ++i)
                {
                    fast->tick();
                    plain->tick();
                }
                ASSERT_FALSE(fast->isRampActive());
                const int channels = layout.blockChannels;
                Block a(channels, 5000, 21u), b(a);
                int at = 0;
                for (int frames : lengths)
                {
                    double *pa[3], *pb[3];
                    for (int c = 0; c < channels; ++c)
                    {
                        pa[c] = a.data()[c] + at;
                        pb[c] = b.data()[c] + at;
                    }
                    fast->processBlock(pa, pa, channels, frames);
                    if (auto* bq = dynamic_cast<bwBiquadFilter*>(plain.get()))
                        bq->processBlockPlain(pb, pb, channels, frames);
                    else
                        dynamic_cast<bwSinglePoleFilter&>(*plain).processBlockPlain(
                            pb, pb, channels, frames);
                    at += frames;
                }
                EXPECT_TRUE(a.sameBits(b));
            }
}
