// The support records: bwString, bwArray, formatSignificant and bwNamedMutex's reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "bwArray.h"
#include "bwNamedMutex.h"
#include "bwString.h"
#include "formatSignificant.h"

// Two kinds of empty record exist. The default constructor gives the text "" with a length of 1,
// while "" and a null pointer give the text "" with a length of 0. Code that compares length()
// with 0 would therefore miss a default record.
TEST(bwString, ConstructionFromNothingEmptyAndNull)
{
    bwString none;
    EXPECT_STREQ(none.text(), "");
    EXPECT_EQ(none.length(), 1);
    bwString empty("");
    EXPECT_STREQ(empty.text(), "");
    EXPECT_EQ(empty.length(), 0);
    bwString null(nullptr);
    ASSERT_NE(null.text(), nullptr);
    EXPECT_STREQ(null.text(), "");
    EXPECT_EQ(null.length(), 0);
    bwString name("filters");
    EXPECT_STREQ(name.text(), "filters");
    EXPECT_EQ(name.length(), 7);
}

TEST(bwString, CopiesAreIndependent)
{
    // On the heap so that the source can be destroyed while both copies live. Their texts are read
    // again after the delete, which a shared buffer would not survive.
    auto* a = new bwString("processing");
    bwString b(*a);
    EXPECT_NE(a->text(), b.text());
    bwString c("x");
    c = *a;
    EXPECT_NE(c.text(), a->text());
    EXPECT_EQ(c.length(), 10);
    delete a;
    EXPECT_STREQ(b.text(), "processing");
    EXPECT_STREQ(c.text(), "processing");

    // Assignment from a C text through a temporary, and from a default record.
    c = "analyzer";
    EXPECT_STREQ(c.text(), "analyzer");
    EXPECT_EQ(c.length(), 8);
    EXPECT_STREQ(b.text(), "processing");
    // The default record's length of 1 is carried over by the assignment, yet empty() holds, so
    // empty() cannot be a plain test for length 0.
    c = bwString();
    EXPECT_EQ(c.length(), 1);
    EXPECT_TRUE(c.empty());

    // Self-assignment: an operator that freed its old text before copying would read freed memory
    // here.
    bwString& self = b;
    b = self;
    EXPECT_STREQ(b.text(), "processing");
}

TEST(bwArray, CountIsAtLeastOneAndResizeKeepsTheFront)
{
    bwArray<double> a(512);
    EXPECT_EQ(a.count(), 512);
    for (int i = 0; i < 512; ++i)
        a[i] = i * 0.5;
    // Growing keeps elements 0 to 511, and the added ones must read as zero rather than as
    // whatever the new storage held.
    a.resize(1024);
    EXPECT_EQ(a.count(), 1024);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(a[i], i * 0.5);
    for (int i = 512; i < 1024; ++i)
        ASSERT_EQ(a[i], 0.0);
    // Requests below 1 are raised to 1, so element 0 exists even after resize(0) or resize(-3).
    a.resize(0);
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(a[0], 0.0);
    a.resize(-3);
    EXPECT_EQ(a.count(), 1);

    bwArray<int32_t> b(0);
    EXPECT_EQ(b.count(), 1);
    // Unlike resize, grow does not shrink: 1 becomes 10, and the later request for 4 leaves 10.
    b.grow(10);
    EXPECT_EQ(b.count(), 10);
    b.grow(4);
    EXPECT_EQ(b.count(), 10);

    struct Point
    {
        float x, y;
    };
    bwArray<Point> points(256);
    // Element 255 is the last of the old 256, so a copy that stops short, or counts elements where
    // it needs bytes, loses it.
    points[255] = {1.0f, 2.0f};
    points.resize(300);
    EXPECT_EQ(points[255].y, 2.0f);
}

// The digit count covers both sides of the point. With 6 digits, 1234.5678 has four before it and
// keeps two after it. A leading zero counts as one, so 0.001234 keeps five decimals, and 12345678
// is printed whole although it has eight digits.
TEST(formatSignificant, Table)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        int digits;
        float value;
        const char* suffix;
        // Adds a plus to zero, positive values and infinity; a negative value keeps its minus
        // either way.
        bool forceSign;
        const char* text;
    } cases[] = {
        {6, 1234.5678f, nullptr, false, "1234.57"},
        {6, 123456.7f, nullptr, false, "123457"},
        {6, 12345678.0f, nullptr, false, "12345678"},
        {6, 0.0f, nullptr, false, "0.00000"},
        {6, 0.001234f, nullptr, false, "0.00123"},
        {6, -0.5f, nullptr, false, "-0.50000"},
        {3, 4.5f, " dB", true, "+4.50 dB"},
        {3, -4.5f, " dB", true, "-4.50 dB"},
        {3, 0.0f, nullptr, true, "+0.00"},
        {2, 999.0f, " Hz", false, "999 Hz"},
        {0, 3.25f, nullptr, false, "3"},
        {-4, 3.25f, nullptr, false, "3"},
        {6, 1e-30f, nullptr, false, "0.00000"},
        {6, nan, nullptr, false, "nan"},
        {6, inf, nullptr, false, "inf"},
        {6, -inf, " dB", false, "-inf dB"},
        {6, inf, nullptr, true, "+inf"},
    };
    for (const auto& c : cases)
    {
        char out[256];
        // With no zero byte in the buffer beforehand, a missing terminator shows up in the
        // comparison.
        std::memset(out, 'x', sizeof out);
        formatSignificant(out, c.digits, c.value, c.suffix, c.forceSign);
        EXPECT_STREQ(out, c.text) << c.value << " with " << c.digits << " digits";
    }
}

TEST(formatSignificant, NeverWritesPastTheBuffer)
{
    char out[16];
    std::memset(out, 'x', sizeof out);
    // The size includes the terminator: of "1234.57", size 5 keeps four characters, and out[5] is
    // the first byte that must stay untouched.
    formatSignificant(out, 5, 6, 1234.5678f, nullptr, false);
    EXPECT_STREQ(out, "1234");
    EXPECT_EQ(out[5], 'x');

    std::memset(out, 'x', sizeof out);
    // "+4.50 dB" has eight characters and needs nine bytes, so size 8 drops the B.
    formatSignificant(out, 8, 3, 4.5f, " dB", true);
    EXPECT_STREQ(out, "+4.50 d");
    EXPECT_EQ(out[8], 'x');

    std::memset(out, 'x', sizeof out);
    formatSignificant(out, 5, 6, 1.0f, " dB", false);
    EXPECT_STREQ(out, "1.00");

    std::memset(out, 'x', sizeof out);
    // Size 0 leaves no room even for a terminator, so nothing may be written. Size 1 holds the
    // terminator alone.
    formatSignificant(out, 0, 6, 1.0f, " dB", false);
    EXPECT_EQ(out[0], 'x');
    formatSignificant(out, 1, 6, 1.0f, " dB", false);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[1], 'x');

    // Many digits of a large value: cut at the buffer, not past it.
    char big[64];
    formatSignificant(big, 1000, 3.0e38f, nullptr, false);
    EXPECT_EQ(std::strlen(big), sizeof big - 1);
}

namespace
{
// A mutex that reports misuse (relocking, unlocking what is not held) instead of hanging.
struct CheckingMutex : bwNamedMutex
{
    CheckingMutex() : bwNamedMutex(PTHREAD_MUTEX_ERRORCHECK) {}
};
} // namespace

TEST(bwNamedMutex, FailuresAreReportedOnOneLineAndTheCallerGoesOn)
{
    CheckingMutex m;
    m.setName("filters");
    EXPECT_STREQ(m.name(), "filters");

    testing::internal::CaptureStdout();
    // Nothing is locked yet, so the error-checking mutex answers EPERM.
    m.unlock("filter fetch gains");
    m.lock("set filter type");
    // The same thread already holds the mutex, so this fails with EDEADLK. The first lock stays in
    // force, and the unlock after it succeeds without a report.
    m.lock("append new filter");
    m.unlock("recreate filters");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "pthread_mutex_unlock error " + std::to_string(EPERM) +
                       " name filters spot filter fetch gains\n"
                       "pthread_mutex_lock error " +
                       std::to_string(EDEADLK) + " name filters spot append new filter\n");
}

TEST(bwNamedMutex, TraceNamesEveryLockAndUnlock)
{
    bwNamedMutex m;
    m.setName("analyzer");
    testing::internal::CaptureStdout();
    // Tracing is off until setTrace, so this pair must leave nothing in the captured text.
    m.lock("quiet");
    m.unlock("quiet");
    m.setTrace(true);
    {
        // The inner scope makes the destructor unlock before the captured text is read; both lines
        // carry the spot given here.
        bwNamedLock hold(m, "processDouble analyzer");
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "lock analyzer:processDouble analyzer\nunlock analyzer:processDouble analyzer\n");
}

TEST(bwNamedMutex, UnnamedMutexReportsAnEmptyName)
{
    CheckingMutex m;
    EXPECT_STREQ(m.name(), "");
    testing::internal::CaptureStdout();
    // The empty name still takes its place in the report, which leaves two spaces before "spot".
    m.unlock("nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pthread_mutex_unlock error " + std::to_string(EPERM) + " name  spot nowhere\n");
}
