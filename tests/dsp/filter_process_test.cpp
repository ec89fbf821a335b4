// Block processing of every family: the per-sample (ramp) path, the plain steady path and the
// fast steady path give the same samples bit for bit, in place or not.
#include <gtest/gtest.h>

#include <cmath>

#include "filter_testing.h"

using namespace filter_testing;

namespace
{

// Runs a path of a family on a block: 0 per-sample, 1 plain, 2 fast steady, 3 processBlock.
void run(bwFilter& f, int path, double** in, double** out, int channels, int frames)
{
    if (auto* b = dynamic_cast<bwBiquadFilter*>(&f))
    {
        switch (path)
        {
        case 0:
            b->processBlockPerSample(in, out, channels, frames);
            return;
        case 1:
            b->processBlockPlain(in, out, channels, frames);
            return;
        case 2:
            b->processBlockSteady(in, out, channels, frames);
            return;
        }
    }
    else if (auto* s = dynamic_cast<bwSinglePoleFilter*>(&f))
    {
        switch (path)
        {
        case 0:
            s->processBlockPerSample(in, out, channels, frames);
            return;
        case 1:
            s->processBlockPlain(in, out, channels, frames);
            return;
        case 2:
            s->processBlockSteady(in, out, channels, frames);
            return;
        }
    }
    else if (auto* g = dynamic_cast<bwGainFilter*>(&f); g != nullptr && path == 0)
    {
        g->processBlockPerSample(in, out, channels, frames);
        return;
    }
    f.processBlock(in, out, channels, frames);
}

std::unique_ptr<bwFilter> settled(int type, int channels, int stack)
{
    std::unique_ptr<bwFilter> f = makeBand(type, 48000.0, channels, stack, 700.0, 7.5, 1.3, 0.9);
    // Let every glide (the master gain's included) end: all paths then share fixed coefficients.
    for (int i = 0; i < 200; ++i)
        f->tick();
    return f;
}
} // namespace

TEST(FilterProcess, AllPathsGiveTheSameBitsInPlaceOrNot)
{
    for (int type = 0; type < kNumFilterTypes; ++type)
        for (int channels : {1, 2, 3})
            for (int stack = 1; stack <= 4; ++stack)
                for (bool inPlace : {false, true})
                {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << type << " channels " << channels << " stack "
                                 << stack << " in place " << inPlace);
                    const Block input(channels, 700, 7u + static_cast<uint32_t>(type));
                    std::vector<Block> results;
                    for (int path = 0; path < 4; ++path)
                    {
                        std::unique_ptr<bwFilter> f = settled(type, channels, stack);
                        Block in(input), out(channels, 700, 99u);
                        double** dst = inPlace ? in.data() : out.data();
                        // Two blocks, so the state carried between blocks is compared too.
                        run(*f, path, in.data(), dst, channels, 300);
                        double *in2[3], *out2[3];
                        for (int c = 0; c < channels; ++c)
                        {
                            in2[c] = in.data()[c] + 300;
                            out2[c] = dst[c] + 300;
                        }
                        run(*f, path, in2, out2, channels, 400);
                        results.push_back(inPlace ? in : out);
                        if (!inPlace)
                        {
                            EXPECT_TRUE(in.sameBits(input))
                                << "path " << path << " wrote its input";
                        }
                    }
                    for (int path = 1; path < 4; ++path)
                        EXPECT_TRUE(results[path].sameBits(results[0])) << "path " << path;
                }
}

// processBlock leaves the per-sample path once the ramps end inside a block; the samples stay
// those of the per-sample path throughout a glide.
TEST(FilterProcess, GlideThroughProcessBlockMatchesThePerSamplePath)
{
    for (int type = 0; type < kNumFilterTypes; ++type)
        for (int stack : {1, 4})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " stack " << stack);
            std::unique_ptr<bwFilter> a = settled(type, 2, stack);
            std::unique_ptr<bwFilter> b = settled(type, 2, stack);
            Block x(2, 64 * 6, 3u), y(x);
            for (auto* f : {a.get(), b.get()})
            {
                f->setRampLength(150);
                f->setFrequency(2200.0);
                f->setGain(-4.0);
            }
            for (int block = 0; block < 6; ++block)
            {
                double* px[2] = {x.data()[0] + 64 * block, x.data()[1] + 64 * block};
                double* py[2] = {y.data()[0] + 64 * block, y.data()[1] + 64 * block};
                a->processBlock(px, px, 2, 64);
                run(*b, 0, py, py, 2, 64);
                EXPECT_EQ(a->isRampActive(), b->isRampActive()) << "block " << block;
            }
            EXPECT_TRUE(x.sameBits(y));
            EXPECT_FALSE(a->isRampActive());
        }
}

TEST(FilterProcess, MasterGainScalesEveryChannelByOneFactor)
{
    bwGainFilter f;
    f.setGain(-6.0);
    for (int i = 0; i < 100; ++i)
        f.tick();
    ASSERT_FALSE(f.isRampActive());
    Block x(2, 128), original(x);
    f.processBlock(x.data(), x.data(), 2, 128);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(x.samples[c][i], original.samples[c][i] * f.gainFactor());
}

// Channels the filter has no state for pass through unchanged on every path.
TEST(FilterProcess, ChannelsWithoutStatePassThrough)
{
    for (int type = 1; type < kNumFilterTypes; ++type)
        for (int path = 0; path < 4; ++path)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " path " << path);
            std::unique_ptr<bwFilter> f = settled(type, 1, 2);
            Block in(3, 100), out(3, 100, 5u);
            run(*f, path, in.data(), out.data(), 3, 100);
            EXPECT_EQ(out.samples[1], in.samples[1]);
            EXPECT_EQ(out.samples[2], in.samples[2]);
            EXPECT_NE(out.samples[0], in.samples[0]);
        }
    // A filter never set up has no channel at all.
    bwLowShelfFilter bare;
    Block in(2, 50), out(2, 50, 5u);
    bare.processBlock(in.data(), out.data(), 2, 50);
    EXPECT_TRUE(in.sameBits(out));
}

TEST(FilterProcess, SetChannelsRebuildsZeroedState)
{
    bwBandPassFilter f;
    f.setup(44100.0, 2);
    Block x(2, 64);
    f.processBlock(x.data(), x.data(), 2, 64);
    f.setChannels(1);
    ASSERT_EQ(f.channelCount(), 1);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(f.state1(0, k), 0.0);
        EXPECT_EQ(f.state2(0, k), 0.0);
    }
    f.setChannels(-1);
    EXPECT_EQ(f.channelCount(), 0);
}

TEST(FilterProcess, EmptyBlocksChangeNothing)
{
    for (int type = 0; type < kNumFilterTypes; ++type)
    {
        std::unique_ptr<bwFilter> f = settled(type, 2, 2);
        Block x(2, 4), original(x);
        f->processBlock(x.data(), x.data(), 2, 0);
        f->processBlock(x.data(), x.data(), 0, 4);
        f->processBlock(x.data(), x.data(), 2, -3);
        EXPECT_TRUE(x.sameBits(original));
    }
}

// Stack counts outside 1..4 run as the nearest supported count; stackCount reports as set.
TEST(FilterProcess, StackCountsOutsideOneToFourAreClamped)
{
    const struct
    {
        int requested, runs;
    } cases[] = {{0, 1}, {-3, 1}, {5, 4}, {1000, 4}};
    for (int type : {kFilterTypePeaking, kFilterType1PHighpass, kFilterType2PLowpass})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " stack " << c.requested);
            std::unique_ptr<bwFilter> odd = settled(type, 2, c.requested);
            std::unique_ptr<bwFilter> plain = settled(type, 2, c.runs);
            EXPECT_EQ(odd->stackCount(), c.requested);
            EXPECT_EQ(odd->sectionCount(), c.runs);
            Block x(2, 256), y(x);
            odd->processBlock(x.data(), x.data(), 2, 256);
            plain->processBlock(y.data(), y.data(), 2, 256);
            EXPECT_TRUE(x.sameBits(y));
            EXPECT_EQ(odd->processSample(0.25, 0), plain->processSample(0.25, 0));
            float a[3] = {100.0f, 1000.0f, 10000.0f}, b[3] = {100.0f, 1000.0f, 10000.0f};
            odd->response(a, 3);
            plain->response(b, 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(a[i], b[i]);
        }
}

// A band keeps its frequency when the filter's rate drops below twice that frequency: the
// design is limited to 0.49 of the rate and the filter stays finite and stable.
TEST(FilterProcess, BandAboveHalfTheNewRateStaysFiniteAndStable)
{
    const int twoPole[] = {kFilterTypePeaking,    kFilterType2PLowpass, kFilterType2PHighpass,
                           kFilterTypeBandreject, kFilterTypeBandpass,  kFilterTypeLowShelf,
                           kFilterTypeHighShelf};
    for (int type : twoPole)
        for (int stack : {1, 4})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " stack " << stack);
            std::unique_ptr<bwFilter> f =
                makeBand(type, 48000.0, 2, stack, 23040.0, 12.0, 0.71, 1.0);
            // Settled at 48000 Hz first, so what follows is the rate drop alone.
            for (int i = 0; i < 100; ++i)
                f->tick();
            f->setSampleRate(44100.0);
            EXPECT_EQ(f->frequency(), 23040.0);
            auto& bq = dynamic_cast<bwBiquadFilter&>(*f);
            const bwBiquadCoefficients t = bq.targets();
            for (double v : {t.b0, t.b1, t.b2, t.a1, t.a2})
                EXPECT_TRUE(std::isfinite(v));
            // Both poles inside the unit circle: the stability triangle.
            EXPECT_LT(std::fabs(t.a2), 1.0);
            EXPECT_LT(std::fabs(t.a1), 1.0 + t.a2);

            // The same as a band set at 0.49 of the rate.
            std::unique_ptr<bwFilter> limit =
                makeBand(type, 44100.0, 2, stack, 0.49 * 44100.0, 12.0, 0.71, 1.0);
            for (int i = 0; i < 100; ++i)
                limit->tick();
            const bwBiquadCoefficients l = dynamic_cast<bwBiquadFilter&>(*limit).targets();
            EXPECT_EQ(t.b0, l.b0);
            EXPECT_EQ(t.a1, l.a1);
            EXPECT_EQ(t.a2, l.a2);

            double peak = 0.0;
            for (int block = 0; block < 100; ++block)
            {
                Block x(2, 441, static_cast<uint32_t>(block + 1));
                f->processBlock(x.data(), x.data(), 2, 441);
                for (const auto& channel : x.samples)
                    for (double v : channel)
                    {
                        ASSERT_TRUE(std::isfinite(v));
                        peak = std::fmax(peak, std::fabs(v));
                    }
            }
            EXPECT_LT(peak, 100.0);
        }
}

// Frequencies the band parameters allow (up to 0.48 of the rate) are designed as set.
TEST(FilterProcess, FrequenciesBelowTheLimitAreNotChanged)
{
    bwPeakingEq a, b;
    a.setParams(0.48 * 44100.0, 6.0, 0.71, 1.0);
    a.setup(44100.0, 1);
    b.setParams(0.48 * 44100.0 * (1 + 1e-12), 6.0, 0.71, 1.0);
    b.setup(44100.0, 1);
    EXPECT_NE(a.targets().a1, b.targets().a1);
}
