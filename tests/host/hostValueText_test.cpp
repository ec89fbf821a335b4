// The value texts of the effect base class: fixed-width number texts that never write past a
// 9-byte buffer.
#include "hostTestUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{

// Formats into a 9-byte window of a larger buffer and checks that nothing beyond it changed.
class ValueTextTest : public ::testing::Test
{
protected:
    HostTestUnit unit_;

    template <class Format> std::string format(Format&& f)
    {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        f(buffer);
        for (std::size_t i = 9; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written past the 9-byte buffer";
        EXPECT_NE(std::memchr(buffer, 0, 9), nullptr) << "text not terminated within 9 bytes";
        return std::string(buffer, strnlen(buffer, 9));
    }
    std::string floatText(float v)
    {
        return format([&](char* t) { unit_.effect->float2string(v, t); });
    }
    std::string longText(VstInt32 v)
    {
        return format([&](char* t) { unit_.effect->long2string(v, t); });
    }
    std::string dBText(float v)
    {
        return format([&](char* t) { unit_.effect->dB2string(v, t); });
    }
};

TEST_F(ValueTextTest, Float2stringTruncatesToEightCharacters)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.500000"},       {-1.5f, "-1.50000"},     {-0.25f, "-0.25000"},
        {0.0f, "0.000000"},       {-0.0f, "0.000000"},     {100.0f, "100.0000"},
        {1234.5678f, "1234.567"}, {0.7f, "0.699999"},      {9999999.0f, "9999999."},
        {-999999.0f, "-999999."}, {100000000.0f, "Huge!"}, {-10000000.0f, "Huge!"},
        {1e30f, "Huge!"},         {-1e30f, "Huge!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatText(c.value), c.text) << "value " << c.value;
}

// Integer parts as wide as the text keep all their digits (no point) instead of losing the
// leading one; values that are not numbers get a text of their own.
TEST_F(ValueTextTest, Float2stringShowsWideIntegersWholeAndNaNAsText)
{
    EXPECT_EQ(floatText(12345678.0f), "12345678");
    EXPECT_EQ(floatText(99999992.0f), "99999992"); // the largest float below 1e8
    EXPECT_EQ(floatText(-1234567.0f), "-1234567");
    EXPECT_EQ(floatText(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(floatText(std::numeric_limits<float>::infinity()), "Huge!");
    EXPECT_EQ(floatText(-std::numeric_limits<float>::infinity()), "Huge!");
}

TEST_F(ValueTextTest, Long2stringPadsToSevenAndCutsToEight)
{
    EXPECT_EQ(longText(42), "     42");
    EXPECT_EQ(longText(0), "      0");
    EXPECT_EQ(longText(99999999), "99999999");
    EXPECT_EQ(longText(100000000), "Huge!");
    EXPECT_EQ(longText(-123456789), "-1234567");
    EXPECT_EQ(longText(INT32_MIN), "-2147483");
}

TEST_F(ValueTextTest, DB2stringOfAmplitudes)
{
    EXPECT_EQ(dBText(0.0f), "-oo");
    EXPECT_EQ(dBText(-1.0f), "-oo");
    EXPECT_EQ(dBText(2.0f), "6.020599");
    EXPECT_EQ(dBText(1.0f), "0.000000");
    EXPECT_EQ(dBText(0.5f), "-6.02059");
}

TEST_F(ValueTextTest, Hz2stringAndMs2stringUseTheOutputRate)
{
    EXPECT_EQ(format([&](char* t) { unit_.effect->Hz2string(0.0f, t); }), "0.000000");
    EXPECT_EQ(format([&](char* t) { unit_.effect->Hz2string(441.0f, t); }), "100.0000");
    EXPECT_EQ(format([&](char* t) { unit_.effect->ms2string(441.0f, t); }), "10.00000");
    ASSERT_EQ(hostSetFormat(unit_.unit, kAudioUnitScope_Output, 2, 48000.0), noErr);
    EXPECT_EQ(format([&](char* t) { unit_.effect->Hz2string(480.0f, t); }), "100.0000");
    EXPECT_EQ(format([&](char* t) { unit_.effect->ms2string(48.0f, t); }), "1.000000");
    EXPECT_EQ(unit_.effect->sampleRate(), 48000.0f);
}

} // namespace
