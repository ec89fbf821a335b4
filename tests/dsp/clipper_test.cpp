// Clipper: the three curves at chosen points, the pure curve without bias, the bias sine and
// its phase, and the 2 Hz DC blocker behind the curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bwBiquadFilter.h"
#include "bwClipper.h"

namespace
{
constexpr double kPi = 3.141592653589793;

// Runs values through a clipper with the bias off: the curve alone.
std::vector<double> curve(int type, std::vector<double> values)
{
    bwClipper clipper(44100.0);
    clipper.setType(type);
    clipper.setBiasAmplitude(0.0);
    double* channel = values.data();
    clipper.process(&channel, &channel, 1, static_cast<int>(values.size()));
    return values;
}
} // namespace

TEST(Clipper, TypeNames)
{
    const struct
    {
        int type;
        const char* name;
    } names[] = {{0, "Off"}, {1, "Hard"}, {2, "Soft"}, {3, "Asym"}, {4, ""}, {-1, ""}};
    for (const auto& n : names)
        EXPECT_STREQ(bwClipper::typeName(n.type), n.name) << n.type;
}

TEST(Clipper, CurvesAtChosenPoints)
{
    struct Point
    {
        int type;
        double in, out;
    };
    const Point points[] = {
        {kClipHard, 1.5, 1.0},         {kClipHard, -1.5, -1.0},
        {kClipHard, 0.5, 0.5},         {kClipHard, -1.0, -1.0},
        {kClipSoft, 1.0, 28.0 / 36.0}, {kClipSoft, -1.0, -28.0 / 36.0},
        {kClipSoft, 3.0, 1.0},         {kClipSoft, 7.5, 1.0},
        {kClipSoft, -3.0, -1.0},       {kClipSoft, -40.0, -1.0},
        {kClipSoft, 0.0, 0.0},         {kClipSoft, 0.5, (0.25 + 27) / (0.25 * 9 + 27) * 0.5},
        {kClipAsym, 2.0, 62.0 / 63.0}, {kClipAsym, -1.0, -std::sqrt(28.0 / 36.0)},
        {kClipAsym, -2.0, -1.0},       {kClipAsym, -std::sqrt(3.0), -1.0},
        {kClipAsym, 4.0, 1.0},         {kClipAsym, 0.0, 0.0},
    };
    for (const Point& p : points)
    {
        const double got = curve(p.type, {p.in})[0];
        EXPECT_NEAR(got, p.out, 1e-15) << bwClipper::typeName(p.type) << " at " << p.in;
    }
    // Near 0 both curves are the identity (slope 1), and the asymmetric one's negative half
    // saturates first.
    EXPECT_NEAR(curve(kClipSoft, {1e-4})[0], 1e-4, 1e-12);
    EXPECT_NEAR(curve(kClipAsym, {-1e-4})[0], -1e-4, 1e-12);
    EXPECT_LT(curve(kClipAsym, {-1.5})[0], -curve(kClipAsym, {1.5})[0]);
}

TEST(Clipper, WithoutBiasInIsNotReadAndThePhaseStays)
{
    bwClipper clipper(48000.0);
    clipper.setBiasAmplitude(0.0);
    std::vector<double> in(64, 100.0), out(64);
    for (int i = 0; i < 64; ++i)
        out[i] = (i - 32) / 10.0;
    double* inPtr = in.data();
    double* outPtr = out.data();
    clipper.process(&inPtr, &outPtr, 1, 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out[i], std::fmax(-1.0, std::fmin(1.0, (i - 32) / 10.0))) << i;
    EXPECT_EQ(clipper.phase(), 0.0);
}

// With the bias on, the output is the curve of input plus 0.05 sin(phase), through a 2 Hz
// high pass of gain 0; checked against a blocker of our own with the same settings.
TEST(Clipper, BiasAndBlockerMatchTheirDefinition)
{
    const double rate = 44100.0;
    bwClipper clipper(rate);
    clipper.setType(kClipSoft);
    clipper.reserveFrames(1000);
    EXPECT_EQ(clipper.amplitude(), 0.05);
    EXPECT_EQ(clipper.increment(), 0.7853981633974483 / rate);

    bwHighPassFilter blocker;
    blocker.setSampleRate(rate);
    blocker.setup(rate, 2);
    blocker.setParams(2.0, 0.0, 0.0, 0.0);
    blocker.setRampLength(1);

    const int frames = 1000;
    std::vector<double> left(frames), right(frames);
    std::vector<double> refLeft(frames), refRight(frames);
    double phase = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        for (int i = 0; i < frames; ++i)
        {
            const int n = block * frames + i;
            left[i] = 0.3 + 0.8 * std::sin(2 * kPi * 440.0 * n / rate);
            right[i] = -0.3;
            const double bias = std::sin(phase) * 0.05;
            phase += clipper.increment();
            if (phase > 6.283185307179586)
                phase -= 6.283185307179586;
            refLeft[i] = bwClipper::softClip(left[i] + bias);
            refRight[i] = bwClipper::softClip(right[i] + bias);
        }
        double* io[2] = {left.data(), right.data()};
        clipper.process(io, io, 2, frames);
        double* ref[2] = {refLeft.data(), refRight.data()};
        blocker.processBlock(ref, ref, 2, frames);
        ASSERT_EQ(left, refLeft) << "block " << block;
        ASSERT_EQ(right, refRight) << "block " << block;
    }
    EXPECT_EQ(clipper.phase(), phase);
    // By now (1.4 s) the blocker has taken out the offset of the right channel.
    EXPECT_LT(std::fabs(right.back()), 0.01);
}

// The bias phase wraps where it passes 2 pi, so blocks of any lengths give the samples of one
// steady length, also past the first wrap (8 s; at 1000 Hz, 8000 samples).
TEST(Clipper, BlockLengthsDoNotChangeTheOutputAcrossPhaseWraps)
{
    const int frames = 20000;
    std::vector<double> input(frames);
    for (int i = 0; i < frames; ++i)
        input[i] = 0.9 * std::sin(0.37 * i);
    auto run = [&](std::initializer_list<int> lengths)
    {
        bwClipper clipper(1000.0);
        clipper.setType(kClipSoft);
        clipper.reserveFrames(1000);
        std::vector<double> x = input;
        int start = 0;
        for (auto it = lengths.begin(); start < frames;)
        {
            const int n = std::min(*it, frames - start);
            double* io[1] = {x.data() + start};
            clipper.process(io, io, 1, n);
            start += n;
            if (++it == lengths.end())
                it = lengths.begin();
        }
        return x;
    };
    const std::vector<double> steady = run({512});
    EXPECT_EQ(run({1, 37, 700, 64}), steady);
    EXPECT_EQ(run({999}), steady);
}

TEST(Clipper, BiasStartsAtZeroAndPeaksAfterAQuarterPeriod)
{
    const double rate = 44100.0;
    bwClipper clipper(rate);
    clipper.setType(kClipHard);
    std::vector<double> silence(88200, 0.0);
    double* io = silence.data();
    clipper.process(&io, &io, 1, 1);
    EXPECT_EQ(silence[0], 0.0) << "first bias value is sin(0)";
    clipper.reset();
    EXPECT_EQ(clipper.phase(), 0.0);
    clipper.process(&io, &io, 1, 88200);
    EXPECT_NEAR(clipper.phase(), kPi / 2, 1e-9) << "88200 samples at 44100 Hz: a quarter period";
    EXPECT_NEAR(0.05 * std::sin(clipper.phase()), 0.05, 1e-12);

    // Phase wraps once per block when it passes 2 pi; a new rate keeps 0.125 Hz.
    for (int quarter = 2; quarter <= 5; ++quarter)
        clipper.process(&io, &io, 1, 88200);
    EXPECT_NEAR(clipper.phase(), kPi / 2, 1e-8);
    clipper.setSampleRate(96000.0);
    EXPECT_EQ(clipper.increment(), 0.7853981633974483 / 96000.0);
    EXPECT_EQ(clipper.dcBlocker().sampleRate(), 96000.0);
}

TEST(Clipper, TypeChangesTakeEffectAtTheNextBlockWithoutReset)
{
    bwClipper clipper(44100.0);
    clipper.setBiasAmplitude(0.0);
    std::vector<double> block(4, 2.0);
    double* io = block.data();
    clipper.process(&io, &io, 1, 4);
    EXPECT_EQ(block[0], 1.0);
    clipper.setType(kClipAsym);
    EXPECT_EQ(clipper.type(), kClipAsym);
    block.assign(4, -2.0);
    clipper.process(&io, &io, 1, 4);
    EXPECT_EQ(block[0], -1.0);
    block.assign(4, -0.5);
    clipper.process(&io, &io, 1, 4);
    EXPECT_EQ(block[0], bwClipper::asymClip(-0.5));
}

TEST(Clipper, OffAndUnknownTypesPassSamplesThrough)
{
    for (int type : {static_cast<int>(kClipOff), 7, -2})
    {
        bwClipper clipper(44100.0);
        clipper.setType(type);
        std::vector<double> in = {3.0, -4.0, 0.25}, out(3, 0.0);
        double* inPtr = in.data();
        double* outPtr = out.data();
        clipper.process(&inPtr, &outPtr, 1, 3);
        EXPECT_EQ(out, in) << type;
        EXPECT_EQ(clipper.phase(), 0.0) << type;

        // Without the bias, in is not read: out keeps what it holds.
        clipper.setBiasAmplitude(0.0);
        std::vector<double> held = {2.0, -0.5, 9.0};
        double* heldPtr = held.data();
        clipper.process(&inPtr, &heldPtr, 1, 3);
        EXPECT_EQ(held, (std::vector<double>{2.0, -0.5, 9.0})) << type;
    }
}
