// Parameter classes: the mappings in single and double precision, the value and index texts,
// the shared text buffers and the caller-buffer formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bwPlugParam.h"

namespace
{
using Make = std::function<std::unique_ptr<bwPlugParam>()>;

// Returns a recipe, not a parameter: each call of the closure builds a fresh object, so table rows
// can be copied freely and no value set in one case leaks into the next.
Make linear(float def, float lo, float hi)
{
    return [=] { return std::make_unique<bwPlugParam>("Gain", "dB", def, lo, hi, true); };
}
Make indexed(int def, int count, const char* unit = "")
{
    return [=] { return std::make_unique<bwPlugParamIndexed>("Mode", unit, def, count, true); };
}
Make boolean()
{
    return [] { return std::make_unique<bwPlugParamBoolean>("On", "", 1.0f, 0.0f, 1.0f, true); };
}
Make quadratic(float def, float lo, float hi)
{
    return [=] { return std::make_unique<bwPlugParamQuadratic>("Width", "", def, lo, hi, true); };
}
Make exponential(float def, float lo, float hi)
{
    return [=]
    { return std::make_unique<bwPlugParamExponential>("Freq", "Hz", def, lo, hi, true); };
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of the mapping table. The direction flag picks which of the two mappings is called, so
// both directions of a class sit side by side.
struct MappingCase
{
    const char* what;
    Make make;
    bool toReal; // else toNormalized
    float in;
    float expected;
    float tolerance; // 0: exactly this float
};
} // namespace

TEST(PlugParam, MappingsOfEveryClass)
{
    // Linear does not clamp: (-50 + 40) / 80 = -0.125. The indexed class rounds on the way to the
    // index (0.5 * 3 + 0.5 = 2.0, floor 2) but truncates on the way back, so 2.7 becomes 2 and
    // gives 2/3. Boolean takes whatever is not equal to 0 as on, NaN included. Quadratic 0.5 gives
    // 0.25 * 7.99 + 0.01 = 2.0075. Exponential 10 lies one octave below 20, so -1 / log2(1000) =
    // -0.1003; zero, negative and NaN inputs have no usable logarithm and give 0.
    const MappingCase cases[] = {
        {"linear 0 -> min", linear(0, -40, 40), true, 0.0f, -40.0f, 0},
        {"linear 1 -> max", linear(0, -40, 40), true, 1.0f, 40.0f, 0},
        {"linear below min -> negative", linear(0, -40, 40), false, -50.0f, -0.125f, 0},
        {"indexed 0.5 -> floor(2.0)", indexed(0, 4), true, 0.5f, 2.0f, 0},
        {"indexed 1/6 -> 1", indexed(0, 4), true, 1.0f / 6.0f, 1.0f, 0},
        {"indexed 2.7 -> 2/3", indexed(0, 4), false, 2.7f, 2.0f / 3.0f, 0},
        {"boolean 0.3 -> 1", boolean(), true, 0.3f, 1.0f, 0},
        {"boolean -2 -> 1", boolean(), true, -2.0f, 1.0f, 0},
        {"boolean 0 -> 0", boolean(), true, 0.0f, 0.0f, 0},
        {"boolean NaN -> 1", boolean(), false, kNaN, 1.0f, 0},
        {"quadratic 0.5", quadratic(1, 0.01f, 8), true, 0.5f, 2.0075f, 1e-6f},
        {"quadratic 1.0 -> 0.3520", quadratic(1, 0.01f, 8), false, 1.0f, 0.3520f, 1e-4f},
        {"quadratic at min -> 0", quadratic(1, 0.01f, 8), false, 0.01f, 0.0f, 0},
        {"quadratic below min -> 0", quadratic(1, 0.01f, 8), false, -3.0f, 0.0f, 0},
        {"quadratic NaN -> 0", quadratic(1, 0.01f, 8), false, kNaN, 0.0f, 0},
        {"exponential 0.5", exponential(1000, 20, 20000), true, 0.5f, 632.455f, 1e-3f},
        {"exponential 0 -> 19.999998", exponential(1000, 20, 20000), true, 0.0f, 19.999998f, 0},
        {"exponential 1 -> 19999.996", exponential(1000, 20, 20000), true, 1.0f, 19999.996f, 0},
        {"exponential 20 -> 7.1e-9", exponential(1000, 20, 20000), false, 20.0f, 7.1e-9f, 1e-9f},
        {"exponential 10 -> -0.1003", exponential(1000, 20, 20000), false, 10.0f, -0.1003f, 1e-4f},
        {"exponential 0 -> 0", exponential(1000, 20, 20000), false, 0.0f, 0.0f, 0},
        {"exponential -5 -> 0", exponential(1000, 20, 20000), false, -5.0f, 0.0f, 0},
        {"exponential NaN -> 0", exponential(1000, 20, 20000), false, kNaN, 0.0f, 0},
    };
    for (const MappingCase& c : cases)
    {
        const auto p = c.make();
        const float got = c.toReal ? p->toReal(c.in) : p->toNormalized(c.in);
        if (c.tolerance == 0)
            EXPECT_EQ(got, c.expected) << c.what;
        else
            EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
    }
}

TEST(PlugParam, ConstructionNormalisesTheDefaultWithTheClassMapping)
{
    struct Case
    {
        const char* what;
        Make make;
        float normalized;
    };
    // The default is passed as a real value and goes through the inverse mapping: index 2 of 4
    // gives 2/3, and 2.0075 gives sqrt(1.9975 / 7.99) = 0.5. At the exponential minimum a tiny
    // rest remains instead of 0, because the stored logarithm is rounded to float.
    const Case cases[] = {
        {"linear -40..40 at 0", linear(0, -40, 40), 0.5f},
        {"indexed 2 of 4", indexed(2, 4), 2.0f / 3.0f},
        {"boolean at 1", boolean(), 1.0f},
        {"quadratic 0.01..8 at 2.0075", quadratic(2.0075f, 0.01f, 8), 0.5f},
        {"exponential 20..20000 at 20", exponential(20, 20, 20000), 7.1e-9f},
    };
    for (const Case& c : cases)
    {
        const auto p = c.make();
        EXPECT_NEAR(p->normalized(), c.normalized, 1e-6f) << c.what;
        // A new parameter starts at its default, bit for bit, before any setter has run.
        EXPECT_EQ(p->normalized(), p->defaultNormalized()) << c.what;
    }
    bwPlugParamExponential e("Freq", "Hz", 1000, 20, 20000, true);
    // The comparison is exact, so it fixes the order of rounding too: the logarithm is taken in
    // double and divided by ln 2, and only the result becomes a float. For the range, the ratio
    // max / min is formed in single precision before it is widened. Another order could change the
    // last bit, and with it the real values the mapping gives.
    EXPECT_EQ(e.log2Min(), static_cast<float>(std::log(20.0) / 0.6931471805599453));
    EXPECT_EQ(e.log2Range(), static_cast<float>(std::log(static_cast<double>(20000.0f / 20.0f)) /
                                                0.6931471805599453));
}

TEST(PlugParam, ValuesAreStoredUnclampedAndCounted)
{
    bwPlugParam p("Level", "dB", 0, -40, 40, false);
    // Values outside the range survive the round trip: -50 is kept as -0.125 and read back as -50,
    // and 1.5 reads as 1.5 * 80 - 40 = 80. Callers that need a bounded value have to clamp it
    // themselves.
    p.setValue(-50);
    EXPECT_EQ(p.normalized(), -0.125f);
    EXPECT_EQ(p.value(), -50.0f);
    p.setNormalized(1.5f);
    EXPECT_EQ(p.value(), 80.0f);
    p.setDefault(20);
    EXPECT_EQ(p.defaultNormalized(), 0.75f);
    // Whole steps from -40 to 40 with both ends counted, hence 81 and not 80.
    EXPECT_EQ(p.numValues(), 81);
    EXPECT_FALSE(p.automatable());
    EXPECT_STREQ(p.name(), "Level");
    EXPECT_STREQ(p.unit(), "dB");

    EXPECT_EQ(bwPlugParamIndexed("Mode", "", 0, 4, true).numValues(), 4);
    EXPECT_EQ(bwPlugParamBoolean("On", "", 0, 0, 1, true).numValues(), 2);

    // Null for the name or unit reads back as an empty string, so callers can print either without
    // a check.
    bwPlugParam unnamed(nullptr, nullptr, 0, 0, 1, true);
    EXPECT_STREQ(unnamed.name(), "");
    EXPECT_STREQ(unnamed.unit(), "");
}

TEST(PlugParam, SetMaxKeepsTheRealValueAndDefault)
{
    bwPlugParamExponential f("Freq", "Hz", 1000, 20, 20000, true);
    f.setValue(1000);
    const float before = f.normalized();
    // Changing the maximum changes what a normalised value means, so the stored one has to move
    // for the real value to stay. Here 1000 Hz goes from log2(50) / log2(1000) = 0.566 to log2(50)
    // / log2(1200) = 0.552.
    f.setMax(24000);
    EXPECT_NEAR(f.value(), 1000.0f, 1000.0f * 4e-7f);
    EXPECT_NEAR(f.toReal(f.defaultNormalized()), 1000.0f, 1000.0f * 4e-7f);
    EXPECT_NE(f.normalized(), before);
    EXPECT_EQ(f.log2Range(), static_cast<float>(std::log(static_cast<double>(24000.0f / 20.0f)) /
                                                0.6931471805599453));
    EXPECT_NEAR(f.toReal(1.0f), 24000.0f, 0.01f);

    bwPlugParam lin("Gain", "dB", 10, 0, 20, true);
    lin.setValue(5);
    // The same rule with exact numbers: 5 of 0..20 is 0.25 and becomes 5 / 40 = 0.125, while the
    // default of 10 goes from 0.5 to 0.25.
    lin.setMax(40);
    EXPECT_EQ(lin.value(), 5.0f);
    EXPECT_EQ(lin.normalized(), 0.125f);
    EXPECT_EQ(lin.defaultNormalized(), 0.25f);
}

TEST(PlugParam, ValueAndIndexTexts)
{
    struct Case
    {
        const char* what;
        Make make;
        float real;
        const char* text;
    };
    // The number of decimals shrinks as the integer part grows: five for 0, two for 1234.57. The
    // non-indexed classes leave their unit out of the text, although dB or Hz was given to them;
    // the indexed class appends it after a space when it is not empty.
    const Case cases[] = {
        {"two decimals", linear(0, -10000, 10000), 1234.5678f, "1234.57"},
        {"zero", linear(0, -10, 10), 0.0f, "0.00000"},
        {"negative half", linear(0, -10, 10), -0.5f, "-0.50000"},
        {"exponential 1000 Hz, no unit", exponential(1000, 20, 20000), 1000.0f, "1000.00"},
        {"boolean", boolean(), 1.0f, "1.00000"},
        {"indexed without texts or unit", indexed(0, 8), 7.0f, "7"},
        {"indexed with unit", indexed(0, 4, "smp"), 2.0f, "2 smp"},
    };
    for (const Case& c : cases)
    {
        auto p = c.make();
        p->setValue(c.real);
        EXPECT_STREQ(p->displayText(), c.text) << c.what;
        char own[bwPlugParam::kValueTextSize];
        p->formatText(p->normalized(), own, sizeof own);
        EXPECT_STREQ(own, c.text) << c.what << " (caller's buffer)";
    }

    bwPlugParamIndexed over("Oversample", "", 0, 4, true);
    // The list carries no length, so the closing null is what ends it.
    const char* texts[] = {"1x", "2x", "3x", "4x", nullptr};
    over.setIndexTexts(texts);
    EXPECT_STREQ(over.indexText(2), "3x");
    // An index without a stored text falls back to its number instead of reading past the table.
    EXPECT_STREQ(over.indexText(7), "7");
    over.setNormalized(1.0f);
    EXPECT_STREQ(over.displayText(), "4x");
    over.setIndexText(3, "Max");
    EXPECT_STREQ(over.indexText(3), "Max");
    // A null text counts as stored and empty, so the index shows nothing rather than its number.
    over.setIndexText(1, nullptr);
    EXPECT_STREQ(over.indexText(1), "");
}

TEST(PlugParam, SetIndexTextsStopsAtMaxAndAtTheFirstNull)
{
    bwPlugParamIndexed p("Mode", "u", 0, 4, true);
    // One text more than the four indices. The fifth must be dropped, which shows in index 4 still
    // giving its number and unit.
    const char* five[] = {"a", "b", "c", "d", "e", nullptr};
    p.setIndexTexts(five);
    EXPECT_STREQ(p.indexText(3), "d");
    EXPECT_STREQ(p.indexText(4), "4 u") << "a fifth text was stored";

    bwPlugParamIndexed q("Mode", "", 0, 4, true);
    // The null in the middle ends the list, so "d" is never reached and index 3 keeps its number.
    const char* two[] = {"a", "b", nullptr, "d", nullptr};
    q.setIndexTexts(two);
    EXPECT_STREQ(q.indexText(1), "b");
    EXPECT_STREQ(q.indexText(3), "3");
    // An empty list stores nothing and does not clear either: the texts set before stay in place.
    const char* none[] = {nullptr};
    q.setIndexTexts(none);
    EXPECT_STREQ(q.indexText(0), "a");
}

TEST(PlugParam, DisplayTextsShareOneStaticBuffer)
{
    bwPlugParam a("A", "", 1, 0, 10, true);
    bwPlugParam b("B", "", 2, 0, 10, true);
    const char* textA = a.displayText();
    EXPECT_STREQ(textA, "1.00000");
    const char* textB = b.displayText();
    // The returned pointer is only good until the next displayText call, even one on another
    // parameter: textA reads as b's value after it. Code that needs two texts at once has to copy
    // the first or use formatText.
    EXPECT_EQ(textA, textB);
    EXPECT_STREQ(textA, "2.00000");
}

// The caller-buffer formatter gives displayText's text for any normalised value without
// changing the parameter or the shared buffer, and cuts texts to the buffer given.
TEST(PlugParam, FormatTextLeavesParameterAndSharedBufferAlone)
{
    bwPlugParamQuadratic q("Width", "", 1, 0.01f, 8, true);
    bwPlugParamIndexed idx("Mode", "smp", 0, 64, true);
    std::vector<float> xs;
    // The step is a power of two, so the sum is exact and the loop gives 25 values with both ends
    // included. The range goes past 0..1 on both sides because normalised values are not clamped.
    for (float x = -0.25f; x <= 1.25f; x += 0.0625f)
        xs.push_back(x);

    const char* shared = q.displayText();
    // A copy of the characters is needed; the pointer alone would follow a change of the buffer
    // and compare equal to itself.
    const std::string sharedBefore = shared;
    const float valueBefore = q.normalized();
    std::vector<std::string> quadTexts, indexTexts;
    for (float x : xs)
    {
        char mine[bwPlugParam::kValueTextSize];
        q.formatText(x, mine, sizeof mine);
        quadTexts.push_back(mine);
        idx.formatText(x, mine, sizeof mine);
        indexTexts.push_back(mine);
    }
    // This check has to come before the loop below, whose displayText calls write to static text
    // themselves.
    EXPECT_EQ(sharedBefore, shared);
    EXPECT_EQ(q.normalized(), valueBefore);

    for (size_t i = 0; i < xs.size(); ++i)
    {
        // The reference text comes from a separate parameter that really is set to the value, so q
        // and idx stay untouched.
        bwPlugParamQuadratic copy("Width", "", 1, 0.01f, 8, true);
        copy.setNormalized(xs[i]);
        EXPECT_EQ(quadTexts[i], copy.displayText()) << xs[i];
        bwPlugParamIndexed other("Mode", "smp", 0, 64, true);
        other.setNormalized(xs[i]);
        EXPECT_EQ(indexTexts[i], other.displayText()) << xs[i];
    }

    // Room for three characters and the terminator: "8.00000" is cut to "8.0" and "63 smp" to "63
    // ".
    char tiny[4];
    q.formatText(1.0f, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "8.0");
    idx.formatText(1.0f, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "63 ");
    // With size 0 not even a terminator fits; the call only has to return.
    q.formatText(1.0f, tiny, 0);
}

TEST(PlugParam, NonFiniteAndHugeValuesGiveTextsWithoutFault)
{
    bwPlugParamIndexed idx("Mode", "", 0, 4, true);
    // NaN, infinity and huge values have no meaningful index. The test does not fix their text,
    // only that there is one and that both ways of formatting agree on it.
    for (float x : {kNaN, std::numeric_limits<float>::infinity(), -1e30f, 1e30f})
    {
        idx.setNormalized(x);
        EXPECT_NE(idx.displayText(), nullptr);
        char buffer[bwPlugParam::kIndexTextSize];
        idx.formatText(x, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, idx.displayText());
    }
    bwPlugParam lin("Gain", "", 0, -1e30f, 1e30f, true);
    lin.setNormalized(1.0f);
    // 1e30 has 31 digits before the decimal point, and the text must have exactly that length.
    EXPECT_EQ(std::strlen(lin.displayText()), 31u);
}

namespace
{
// Every class of the table's parameters, with the ranges the effect gives them.
std::vector<std::pair<const char*, Make>> tableClasses()
{
    return {{"gain -40..40", linear(0, -40, 40)},
            {"level -120..30", linear(-80, -120, 30)},
            {"frequency 20..21168", exponential(2000, 20, 21168)},
            {"Q 0.01..40", exponential(0.71f, 0.01f, 40)},
            {"bandwidth 0.01..8", quadratic(1, 0.01f, 8)},
            {"stack", indexed(0, 4)},
            {"switch", boolean()}};
}

// Pseudo-random normalised values spread over 0..1 (fixed sequence).
std::vector<float> spreadValues(int count)
{
    std::vector<float> values;
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i)
    {
        // The unsigned product wraps at 32 bits by design. The upper 24 bits are kept, which a
        // float holds exactly, so the division by 2^24 gives values from 0 up to but not including
        // 1.
        state = state * 1664525u + 1013904223u;
        values.push_back(static_cast<float>(state >> 8) / 16777216.0f);
    }
    return values;
}
} // namespace

TEST(PlugParam, ExactNormalizedGivesBackEveryRealValueOfTheMapping)
{
    // Every real value the mapping gives must map back to a normalised value that gives exactly
    // that real value, and loading it again must give the same normalised value.
    for (const auto& [what, make] : tableClasses())
    {
        SCOPED_TRACE(what);
        auto p = make();
        for (float x : spreadValues(2000))
        {
            const float real = p->toReal(x);
            // The result need not equal x, since many normalised values can share one real value:
            // with four indices, whatever lies from 1/6 to just under 0.5 gives 1. That is why
            // real values are compared here, and normalised ones only after the first pass.
            const float n = p->exactNormalized(real, 0.0f, 1.0f);
            ASSERT_EQ(p->toReal(n), real) << "x " << x;
            ASSERT_EQ(p->exactNormalized(p->toReal(n), 0.0f, 1.0f), n) << "x " << x;
        }
    }
}

TEST(PlugParam, ExactNormalizedTakesTheNearestWhenNoValueIsExactAndSettlesOnIt)
{
    struct Case
    {
        const char* what;
        Make make;
        float real;
        float lo, hi;
        float expectedReal; // NaN: the nearest reachable one, checked by distance
    };
    // The index case ends at 2 and not 3, following the truncating inverse; around 2/3 each
    // neighbouring float gives 2 as well, so no small step improves it. For the gain, floats next
    // to 0.5 are at least 2^-25 apart, about 2.4e-6 after scaling by 80, so 1e-7 falls between two
    // reachable values.
    const Case cases[] = {
        {"beyond the top, bounded", exponential(2000, 20, 21168), 1e9f, 0, 1, kNaN},
        {"below the bottom, bounded", linear(0, -40, 40), -1e30f, 0, 1, -40.0f},
        {"bandwidth 0 lands on the minimum", quadratic(1, 0.01f, 8), 0.0f, 0, 1, 0.01f},
        {"an index between two", indexed(0, 4), 2.7f, 0, 1, 2.0f},
        {"a switch at 0.5", boolean(), 0.5f, 0, 1, 1.0f},
        {"a gain between two reachable values", linear(0, -40, 40), 1e-7f, 0, 1, kNaN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = c.make();
        const float n = p->exactNormalized(c.real, c.lo, c.hi);
        EXPECT_GE(n, c.lo);
        EXPECT_LE(n, c.hi);
        const float got = p->toReal(n);
        if (!std::isnan(c.expectedReal))
        {
            EXPECT_EQ(got, c.expectedReal);
        }
        // No float of the range around it maps nearer.
        for (float towards : {-1.0f, 2.0f})
        {
            float y = n;
            for (int k = 0; k < 8; ++k)
            {
                y = std::nextafter(y, towards);
                if (y >= c.lo && y <= c.hi)
                {
                    // The distances are taken in double so that the subtraction does not round
                    // away the difference between two neighbours.
                    EXPECT_GE(std::fabs(static_cast<double>(p->toReal(y)) - c.real),
                              std::fabs(static_cast<double>(got) - c.real));
                }
            }
        }
        // Settled: its own real value loads as the same normalised value.
        EXPECT_EQ(p->exactNormalized(got, c.lo, c.hi), n);
    }
    auto p = linear(0, -40, 40)();
    // NaN is passed on, not replaced by a bound, so a caller has to test for it before storing the
    // result.
    EXPECT_TRUE(std::isnan(p->exactNormalized(kNaN, 0, 1)));
}

TEST(PlugParam, SetMaxKeepsEveryRealValueExactly)
{
    // The frequency ranges of 44.1, 48, 96 and 44.1 kHz again. A range keeps every real value
    // it reaches to the bit and moves one it cannot reach by less than 2e-6 of it; back in the
    // first range every value and default is exactly what it was.
    int unreachable = 0;
    for (float x : spreadValues(2000))
    {
        // A new parameter for each value, because setMax works from what was set earlier and an
        // old value must not carry over.
        bwPlugParamExponential f("Freq", "Hz", 2000, 20, 21168, true);
        f.setNormalized(x);
        const float real = f.value();
        const float realDefault = f.toReal(f.defaultNormalized());
        // Each maximum is 0.48 times its sample rate: 48000 * 0.48 = 23040 and 96000 * 0.48 =
        // 46080, as 44100 * 0.48 = 21168 is for the first range.
        for (float max : {23040.0f, 46080.0f})
        {
            f.setMax(max);
            // Asks whether the new range can give the old value at all. The search bounds are
            // wider than 0..1 so that a value close to an end is not cut off by the limits.
            const bool reached = f.toReal(f.exactNormalized(real, -1, 2)) == real;
            unreachable += !reached;
            if (reached)
            {
                ASSERT_EQ(f.value(), real) << "x " << x << " max " << max;
            }
            else
            {
                ASSERT_NEAR(f.value(), real, real * 2e-6f) << "x " << x << " max " << max;
            }
        }
        f.setMax(21168.0f);
        // Exact even if both ranges in between had to move the value. Mapping the moved value back
        // could land on a neighbouring float, so the real value last set has to be kept apart from
        // the normalised one.
        ASSERT_EQ(f.value(), real) << "x " << x;
        ASSERT_EQ(f.toReal(f.defaultNormalized()), realDefault);
    }
    // The wider ranges do not reach every value, so the way back has something to restore.
    EXPECT_GT(unreachable, 0);

    // A value set after the range change is the one kept from then on.
    bwPlugParamExponential f("Freq", "Hz", 2000, 20, 21168, true);
    f.setMax(23040.0f);
    // Replaces the starting value of 2000. If the way back restored the older value, the result
    // would be 2000, far outside the tolerance of about 0.002 Hz around 1000.
    f.setValue(1000.0f);
    const float at48k = f.value();
    f.setMax(21168.0f);
    EXPECT_NEAR(f.value(), at48k, at48k * 2e-6f);
}
