// Oversamplers: hold, decimator start-up values, DC gain, flushing, independence of
// instances. Impulse, step and sine responses against scipy are oversampler_ref.py.
#include <gtest/gtest.h>

#include <cmath>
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
