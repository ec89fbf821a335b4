// realFft's vector forms against the plain form, bit for bit: every size from 2 to 32768, on
// fresh and on reused larger tables, with random blocks and with blocks whose butterflies
// cancel exactly (where a reordered operation would show in the sign of a zero). The SSE2
// form and, on a CPU with AVX, the AVX form are both checked; realFft itself takes one of
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fft_testing.h"
#include "realFft.h"

namespace
{
struct Form
{
    const char* name;
    RealFftPath path;
};

const Form kVectorForms[] = {{"sse2", RealFftPath::sse2}, {"avx", RealFftPath::avx}};

struct Block
{
    std::string what;
    std::vector<double> x;
};

// Random samples, and blocks full of exact cancellations and signed zeros.
std::vector<Block> blocks(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<Block> out;
    const Block random{"random", randomBlock(n, seed + 1)};
    out.push_back(random);
    Block wide{"random over many octaves", std::vector<double>(n)};
    for (double& v : wide.x)
        v = std::ldexp(dist(rng), static_cast<int>(rng() % 200) - 100);
    out.push_back(wide);
    out.push_back({"constant", std::vector<double>(n, 0.75)});
    out.push_back({"negative zeros", std::vector<double>(n, -0.0)});
    Block impulses{"impulses", std::vector<double>(n, 0.0)};
    impulses.x[0] = 1.0;
    impulses.x[n / 2] = -2.0;
    impulses.x[n - 1] = 0.5;
    out.push_back(impulses);
    Block signs{"signs and zeros", std::vector<double>(n)};
    for (int i = 0; i < n; ++i)
        signs.x[i] = (rng() % 3 == 0) ? (rng() % 2 ? 0.0 : -0.0) : (rng() % 2 ? 1.0 : -1.0);
    out.push_back(signs);
    Block infinite{"infinities", random.x};
    infinite.x[n / 3] = std::numeric_limits<double>::infinity();
    infinite.x[n / 5] = -std::numeric_limits<double>::infinity();
    out.push_back(infinite);
    return out;
}

// Every entry the same bits; a NaN only has to meet a NaN (with infinite input the sign of a
// NaN may differ: the vector forms subtract by adding the negated operand).
::testing::AssertionResult sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 &&
            !(std::isnan(a[i]) && std::isnan(b[i])))
            return ::testing::AssertionFailure()
                   << "entry " << i << ": " << a[i] << " against the plain form's " << b[i];
    return ::testing::AssertionSuccess();
}

class RealFftForms : public ::testing::TestWithParam<Form>
{
protected:
    void SetUp() override
    {
        if (!realFftPathAvailable(GetParam().path))
            GTEST_SKIP() << GetParam().name << " does not run on this CPU";
    }
};
} // namespace

TEST_P(RealFftForms, GiveThePlainFormsBitsAtEverySize)
{
    for (int n = 2; n <= 32768; n *= 2)
        for (const Block& block : blocks(n, static_cast<unsigned>(n)))
        {
            SCOPED_TRACE("n " + std::to_string(n) + ", " + block.what);
            std::vector<double> plain = block.x, fast = block.x;
            FftTables plainTables(n), fastTables(n);
            plainTables.run(RealFftPath::plain, plain);
            fastTables.run(GetParam().path, fast);
            ASSERT_TRUE(sameBits(fast, plain));
            EXPECT_EQ(fastTables.work, plainTables.work);
        }
}

// The analyser builds its tables for its size; a table built for a larger size serves the
// smaller ones with the post-processing's cosine step above 1.
TEST_P(RealFftForms, GiveThePlainFormsBitsOnReusedLargerTables)
{
    FftTables plainTables(32768), fastTables(32768);
    std::vector<double> warm(32768, 0.0);
    plainTables.run(RealFftPath::plain, warm);
    fastTables.run(GetParam().path, warm);
    for (int n = 16384; n >= 2; n /= 2)
        for (const Block& block : blocks(n, static_cast<unsigned>(7 * n)))
        {
            SCOPED_TRACE("n " + std::to_string(n) + ", " + block.what);
            std::vector<double> plain = block.x, fast = block.x;
            plainTables.run(RealFftPath::plain, plain);
            fastTables.run(GetParam().path, fast);
            ASSERT_TRUE(sameBits(fast, plain));
        }
}

// Blocks at odd places in memory (the analyser's buffers are aligned, a caller's need not be).
TEST_P(RealFftForms, GiveThePlainFormsBitsOnUnalignedBlocks)
{
    const int n = 4096;
    const std::vector<double> x = blocks(n, 11).front().x;
    std::vector<double> storage(n + 1);
    std::memcpy(storage.data() + 1, x.data(), sizeof(double) * n);
    FftTables plainTables(n), fastTables(n);
    std::vector<double> plain = x;
    plainTables.run(RealFftPath::plain, plain);
    realFftOn(GetParam().path, n, 1, storage.data() + 1, fastTables.work.data(),
              fastTables.trig.data());
    const std::vector<double> fast(storage.begin() + 1, storage.end());
    EXPECT_TRUE(sameBits(fast, plain));
}

INSTANTIATE_TEST_SUITE_P(VectorForms, RealFftForms, ::testing::ValuesIn(kVectorForms),
                         [](const ::testing::TestParamInfo<Form>& info)
                         { return std::string(info.param.name); });

TEST(RealFftForms, RealFftTakesAnAvailableVectorFormOnX86)
{
    EXPECT_TRUE(realFftPathAvailable(RealFftPath::plain));
    EXPECT_TRUE(realFftPathAvailable(realFftChosenPath()));
#if defined(__x86_64__)
    EXPECT_TRUE(realFftPathAvailable(RealFftPath::sse2));
    if (std::getenv("BW_FFT_PATH") == nullptr)
    {
        EXPECT_NE(realFftChosenPath(), RealFftPath::plain);
    }
#endif
}
