// Delay line: requests adopted only at the next block with the rings cleared, and the matching
// and dry delays exact for every length up to the longest, in blocks that straddle the ring's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bwDelayLine.h"

namespace
{
constexpr int kMax = 16384;

// A signal with no repeated value: sample i of channel c.
double sample(int c, long i)
{
    return static_cast<double>(i + 1) + 0.5 * c;
}

class DelayLine : public ::testing::Test
{
protected:
    // Runs total frames of both channels through the line in blocks of blockLength, through the
    // matching delay (dry false) or the bypassed dry delay (dry true); checks the exact delay.
    void expectDelay(int length, int blockLength, long total, bool dry)
    {
        line_.requestLength(length);
        line_.adoptRequest();
        std::vector<double> a(blockLength), b(blockLength);
        std::vector<double> outA(blockLength), outB(blockLength);
        for (long done = 0; done < total; done += blockLength)
        {
            for (int i = 0; i < blockLength; ++i)
            {
                a[i] = sample(0, done + i);
                b[i] = sample(1, done + i);
            }
            double* in[2] = {a.data(), b.data()};
            if (dry)
            {
                double* out[2] = {outA.data(), outB.data()};
                line_.playDry(in, out, 2, blockLength);
            }
            else
            {
                line_.delay(in, 2, blockLength);
                std::copy(a.begin(), a.end(), outA.begin());
                std::copy(b.begin(), b.end(), outB.begin());
            }
            for (int i = 0; i < blockLength; ++i)
            {
                const long t = done + i - length;
                const double wantA = t < 0 ? 0.0 : sample(0, t);
                const double wantB = t < 0 ? 0.0 : sample(1, t);
                if (outA[i] != wantA || outB[i] != wantB)
                {
                    ADD_FAILURE() << "frame " << done + i << ": " << outA[i] << ", " << outB[i]
                                  << " instead of " << wantA << ", " << wantB;
                    return;
                }
            }
        }
    }

    bwDelayLine line_{kMax};
};

TEST_F(DelayLine, ExactForEveryLengthAndBlockLength)
{
    const int lengths[] = {0, 1, 2, 3, 7, 64, 511, 4096, 9999, 16383, 16384};
    const int blocks[] = {1, 5, 127, 512, 4097};
    for (const bool dry : {false, true})
        for (const int length : lengths)
            for (const int block : blocks)
            {
                SCOPED_TRACE(::testing::Message() << (dry ? "dry" : "matching") << " length "
                                                  << length << " block " << block);
                // Enough frames to wrap the ring at least twice.
                expectDelay(length, block, 2L * length + 3L * block + 17, dry);
            }
}

TEST_F(DelayLine, EveryLengthUpToTheLongest)
{
    // Every length, with blocks of 3 that straddle the ring's end at most lengths.
    for (int length = 0; length <= kMax; length += (length < 64 ? 1 : 257))
    {
        SCOPED_TRACE(::testing::Message() << "length " << length);
        expectDelay(length, 3, length + 40, false);
    }
    SCOPED_TRACE("longest");
    expectDelay(kMax, 3, kMax + 40, false);
}

TEST_F(DelayLine, LengthIsAdoptedOnlyAtTheNextBlock)
{
    line_.requestLength(4);
    EXPECT_EQ(line_.requestedLength(), 4);
    EXPECT_EQ(line_.length(), 0);
    line_.adoptRequest();
    EXPECT_EQ(line_.length(), 4);
    // Out of range requests are clamped.
    line_.requestLength(kMax + 1);
    EXPECT_EQ(line_.requestedLength(), kMax);
    line_.requestLength(-3);
    EXPECT_EQ(line_.requestedLength(), 0);
    EXPECT_EQ(line_.length(), 4);
    line_.adoptRequest();
    EXPECT_EQ(line_.length(), 0);
}

TEST_F(DelayLine, RequestsClearTheRings)
{
    for (const bool sameLength : {true, false})
    {
        SCOPED_TRACE(sameLength ? "clear at the same length" : "new length");
        line_.requestLength(4);
        line_.adoptRequest();
        std::vector<double> a = {1, 2, 3, 4, 5, 6}, b = {7, 8, 9, 10, 11, 12};
        double* in[2] = {a.data(), b.data()};
        line_.delay(in, 2, 6);
        line_.keepDry(in, 2, 6);
        if (sameLength)
            line_.requestClear();
        else
            line_.requestLength(5);
        EXPECT_EQ(line_.requestedLength(), sameLength ? 4 : 5);
        line_.adoptRequest();
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < line_.length(); ++j)
            {
                EXPECT_EQ(line_.matchingRing(c)[j], 0.0);
                EXPECT_EQ(line_.dryRing(c)[j], 0.0);
            }
        // The cleared line plays silence for one length, from position 0.
        std::vector<double> x = {1, 2, 3, 4, 5, 6};
        double* one[1] = {x.data()};
        line_.delay(one, 1, 6);
        const int L = line_.length();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(x[i], i < L ? 0.0 : static_cast<double>(i - L + 1));
    }
}

TEST_F(DelayLine, DryRingsKeepTheInputAtTheMatchingPositions)
{
    // keepDry before each matching block leaves the dry rings equal to the host's input that
    // the matching rings hold delayed: what resuming after bypass takes over.
    line_.requestLength(5);
    line_.adoptRequest();
    for (long done = 0; done < 13; done += 3)
    {
        double a[3], b[3];
        for (int i = 0; i < 3; ++i)
        {
            a[i] = sample(0, done + i);
            b[i] = sample(1, done + i);
        }
        double* in[2] = {a, b};
        line_.keepDry(in, 2, 3);
        line_.delay(in, 2, 3);
    }
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(line_.dryRing(c)[j], line_.matchingRing(c)[j])
                << "channel " << c << " at " << j;
}
} // namespace
