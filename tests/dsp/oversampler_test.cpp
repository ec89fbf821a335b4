// Oversamplers: hold, decimator start-up values, DC gain, flushing, independence of
// instances, the block and pair forms against the plain forms. Impulse, step and sine responses
// against scipy are oversampler_ref.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "bwOversampler.h"

namespace
{
std::unique_ptr<bwOversampler> make(int factor)
{
    switch (factor)
    {
    case 2:
        return std::make_unique<bwOversampler2IIR>();
    case 4:
        return std::make_unique<bwOversampler4IIR>();
    default:
        return std::make_unique<bwOversampler>();
    }
}

// Upsamples and decimates a base-rate signal block by block, as the render path does.
std::vector<double> roundTrip(bwOversampler& os, const std::vector<double>& in, int block = 256)
{
    std::vector<double> out(in.size());
    std::vector<double> wide(static_cast<size_t>(block) * os.factor());
    for (size_t at = 0; at < in.size(); at += block)
    {
        const int frames = static_cast<int>(std::min<size_t>(block, in.size() - at));
        os.upsampleBlock(in.data() + at, wide.data(), frames);
        os.downsampleBlock(wide.data(), out.data() + at, frames);
    }
    return out;
}
} // namespace

TEST(Oversampler, FactorsAndHold)
{
    for (int factor : {1, 2, 4})
    {
        auto os = make(factor);
        EXPECT_EQ(os->factor(), factor);
        const double in[3] = {0.25, -1.5, 7.0};
        std::vector<double> out(3 * factor, 99.0);
        os->upsampleBlock(in, out.data(), 3);
        for (int i = 0; i < 3 * factor; ++i)
            EXPECT_EQ(out[i], in[i / factor]) << "factor " << factor << " sample " << i;
    }
}

TEST(Oversampler, OneTimesCopiesAndFlushesOnlyTinyValues)
{
    bwOversampler os;
    const std::vector<double> in = {0.5, -0.75, 1e-30, -3e-31, 1e-35, -5e-36, 1e-300, 0.0};
    const std::vector<double> out = roundTrip(os, in);
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_NEAR(out[i], in[i], 2e-34) << i;
        if (std::fabs(in[i]) < 1e-34)
        {
            EXPECT_EQ(out[i], 0.0) << i;
        }
    }
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], -0.75);
}

TEST(Oversampler, ImpulseStartsWithTheFirstNumeratorCoefficient)
{
    struct Case
    {
        int factor;
        double first;
    };
    for (const Case c : {Case{2, kDecimator2xNumerator[0]}, Case{4, kDecimator4xNumerator[0]}})
    {
        auto os = make(c.factor);
        std::vector<double> in(4, 0.0);
        in[0] = 1.0;
        const std::vector<double> out = roundTrip(*os, in);
        EXPECT_EQ(out[0], c.first) << "factor " << c.factor;
    }
    EXPECT_EQ(kDecimator2xNumerator[0], 0.00053221444647824);
    EXPECT_EQ(kDecimator4xNumerator[0], 1.5582379399342e-05);
}

TEST(Oversampler, TablesAreSymmetricAndDcGainIsMinusOneTenthDb)
{
    for (int k = 0; k <= 14; ++k)
        EXPECT_EQ(kDecimator2xNumerator[k], kDecimator2xNumerator[14 - k]);
    for (int k = 0; k <= 16; ++k)
        EXPECT_EQ(kDecimator4xNumerator[k], kDecimator4xNumerator[16 - k]);
    for (int factor : {2, 4})
    {
        auto os = make(factor);
        const std::vector<double> out = roundTrip(*os, std::vector<double>(20000, 1.0));
        EXPECT_NEAR(out.back(), 0.98855, 5e-6) << "factor " << factor;
        EXPECT_NEAR(20.0 * std::log10(out.back()), -0.1, 1e-3) << "factor " << factor;
    }
}

TEST(Oversampler, InstancesShareNoStateAndResetClearsIt)
{
    for (int factor : {2, 4})
    {
        std::vector<double> in(3000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin(0.01 * i * i) * 0.8;
        auto a = make(factor);
        auto b = make(factor);
        const std::vector<double> outA = roundTrip(*a, in);
        const std::vector<double> outB = roundTrip(*b, in);
        EXPECT_EQ(outA, outB);

        a->reset();
        const auto* iir = dynamic_cast<bwOversamplerIIR*>(a.get());
        ASSERT_NE(iir, nullptr);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(iir->state()[i], 0.0);
        EXPECT_EQ(roundTrip(*a, in), outA) << "reset did not give a fresh decimator";
    }
}

TEST(Oversampler, DownsampleBlockMayRunInPlace)
{
    for (int factor : {1, 2, 4})
    {
        std::vector<double> wide(512 * factor);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = std::cos(0.37 * i) - 0.2;
        auto apart = make(factor);
        auto inPlace = make(factor);
        std::vector<double> out(512);
        apart->downsampleBlock(wide.data(), out.data(), 512);
        inPlace->downsampleBlock(wide.data(), wide.data(), 512);
        EXPECT_EQ(std::vector<double>(wide.begin(), wide.begin() + 512), out) << factor;
    }
}

// The flush keeps denormal numbers out of the output and the state; what is left after the
// signal stops is a residue far below any audible level (the flush quantises the feedback, so
// it need not reach exactly 0).
TEST(Oversampler, SilenceAfterSignalLeavesNoDenormals)
{
    for (int factor : {2, 4})
    {
        auto os = make(factor);
        std::vector<double> in(100000, 0.0);
        for (int i = 0; i < 1000; ++i)
            in[i] = 0.9 * std::sin(0.3 * i);
        const std::vector<double> out = roundTrip(*os, in);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NE(std::fpclassify(out[i]), FP_SUBNORMAL)
                << "factor " << factor << " sample " << i;
        EXPECT_LT(std::fabs(out.back()), 1e-25) << "factor " << factor;
        const auto* iir = dynamic_cast<bwOversamplerIIR*>(os.get());
        for (int i = 0; i < 32; ++i)
            EXPECT_NE(std::fpclassify(iir->state()[i]), FP_SUBNORMAL) << i;
    }
}

namespace
{
// A signal of n samples with a little of everything: tones, a step, tiny and huge values.
std::vector<double> mixed(size_t n, uint32_t seed)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        x[i] = 0.6 * std::sin(0.05 * static_cast<double>(i)) + 0.3 * noise;
        if (i % 97 == 5)
            x[i] = 1e-30 * noise;
        if (i % 211 == 7)
            x[i] = 40.0;
    }
    return x;
}

// Block lengths a run cycles through, from 1 to 4096.
const std::vector<int> kBlockPatterns[] = {{1}, {2, 3, 7}, {64, 1, 255}, {4096, 13}};
} // namespace

// The block operations and the pair forms give the plain forms' samples and states bit for bit:
// every factor, one channel and two, in place and apart, blocks from 1 to 4096 frames. The
// decimators take an oversampled signal of their own, not a held one, so every sample of a
// group counts.
TEST(Oversampler, BlockAndPairFormsMatchThePlainForms)
{
    for (int factor : {1, 2, 4})
        for (size_t p = 0; p < std::size(kBlockPatterns); ++p)
            for (bool inPlace : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "factor " << factor << " blocks " << p << " in place " << inPlace);
                const std::vector<int>& lengths = kBlockPatterns[p];
                const size_t total = 6000;
                const size_t f = static_cast<size_t>(factor);
                const std::vector<double> x[2] = {mixed(total, 1u), mixed(total, 2u)};
                const std::vector<double> w[2] = {mixed(total * f, 3u), mixed(total * f, 4u)};
                // Per channel: the plain forms, the block operations, the pair forms.
                std::unique_ptr<bwOversampler> os[6];
                for (auto& o : os)
                    o = make(factor);
                std::vector<double> held[6], down[6], wide[6];
                for (int c = 0; c < 6; ++c)
                {
                    held[static_cast<size_t>(c)].assign(total * f, 99.0);
                    down[static_cast<size_t>(c)].assign(total, 99.0);
                    wide[static_cast<size_t>(c)] = w[c % 2];
                }
                for (size_t at = 0, n = 0; at < total; ++n)
                {
                    const int frames = static_cast<int>(std::min<size_t>(
                        static_cast<size_t>(lengths[n % lengths.size()]), total - at));
                    auto from = [&](int c) { return x[c % 2].data() + at; };
                    auto to = [&](int c) { return held[static_cast<size_t>(c)].data() + at * f; };
                    os[0]->upsampleBlockPlain(from(0), to(0), frames);
                    os[1]->upsampleBlockPlain(from(1), to(1), frames);
                    os[2]->upsampleBlock(from(2), to(2), frames);
                    os[3]->upsampleBlock(from(3), to(3), frames);
                    bwOversampler::upsamplePair(*os[4], *os[5], from(4), from(5), to(4), to(5),
                                                frames);
                    // In place, each channel decimates its wide buffer into its own start.
                    auto in = [&](int c) { return wide[static_cast<size_t>(c)].data() + at * f; };
                    auto out = [&](int c)
                    { return inPlace ? in(c) : down[static_cast<size_t>(c)].data() + at; };
                    os[0]->downsampleBlockPlain(in(0), out(0), frames);
                    os[1]->downsampleBlockPlain(in(1), out(1), frames);
                    os[2]->downsampleBlock(in(2), out(2), frames);
                    os[3]->downsampleBlock(in(3), out(3), frames);
                    bwOversampler::downsamplePair(*os[4], *os[5], in(4), in(5), out(4), out(5),
                                                  frames);
                    if (inPlace)
                        for (int c = 0; c < 6; ++c)
                            std::copy(in(c), in(c) + frames,
                                      down[static_cast<size_t>(c)].begin() +
                                          static_cast<std::ptrdiff_t>(at));
                    at += static_cast<size_t>(frames);
                }
                for (size_t c = 2; c < 6; ++c)
                {
                    EXPECT_EQ(0, std::memcmp(held[c].data(), held[c % 2].data(),
                                             sizeof(double) * total * f))
                        << "hold, copy " << c;
                    EXPECT_EQ(
                        0, std::memcmp(down[c].data(), down[c % 2].data(), sizeof(double) * total))
                        << "decimator, copy " << c;
                }
                if (factor > 1)
                    for (int c = 2; c < 6; ++c)
                    {
                        const double* s = dynamic_cast<bwOversamplerIIR&>(*os[c]).state();
                        const double* plain = dynamic_cast<bwOversamplerIIR&>(*os[c % 2]).state();
                        EXPECT_EQ(0, std::memcmp(s, plain, 32 * sizeof(double))) << "state " << c;
                    }
            }
}

// A pair that cannot run side by side (one object twice, two classes, channels wired into each
// other) runs channel after channel, with the samples of two block calls.
TEST(Oversampler, PairFormsFallBackToChannelAfterChannel)
{
    const std::vector<double> x = mixed(400, 3u);
    struct Case
    {
        const char* name;
        int factor0, factor1;
        bool sameObject, crossWired;
    };
    const Case cases[] = {
        {"one object twice", 2, 2, true, false},
        {"two classes", 2, 4, false, false},
        {"cross-wired", 4, 4, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto a0 = make(c.factor0), a1 = make(c.factor1);
        auto b0 = make(c.factor0), b1 = make(c.factor1);
        bwOversampler& second = c.sameObject ? *a0 : *a1;
        bwOversampler& secondPlain = c.sameObject ? *b0 : *b1;
        // Wide buffers: channel 1's input in the middle; cross-wired, channel 0's output is it.
        std::vector<double> wa(3 * 400 * 4), wb(wa);
        double* in0a = wa.data();
        double* in1a = wa.data() + 400 * 4;
        double* in0b = wb.data();
        double* in1b = wb.data() + 400 * 4;
        bwOversampler::upsamplePair(*a0, second, x.data(), x.data() + 100, in0a, in1a, 100);
        b0->upsampleBlock(x.data(), in0b, 100);
        secondPlain.upsampleBlock(x.data() + 100, in1b, 100);
        ASSERT_EQ(wa, wb);
        double* out0a = c.crossWired ? in1a : wa.data() + 2 * 400 * 4;
        double* out0b = c.crossWired ? in1b : wb.data() + 2 * 400 * 4;
        bwOversampler::downsamplePair(*a0, second, in0a, in1a, out0a, in1a, 100);
        b0->downsampleBlock(in0b, out0b, 100);
        secondPlain.downsampleBlock(in1b, in1b, 100);
        EXPECT_EQ(wa, wb);
    }
}
