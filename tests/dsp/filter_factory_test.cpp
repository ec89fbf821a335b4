// The filter factory: its table of types, creation, previews and out-of-range answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "filter_testing.h"

using namespace filter_testing;

// The row number is the type number, so a reordered factory fails on the name, class, flags and
// defaults of the rows that moved.
TEST(FilterFactory, TableOfTypes)
{
    const struct
    {
        const char* name;
        bwFilterFlags flags;
        const std::type_info& cls;
        // Compared exactly: the bandreject entry is the float 0.01 widened to double, which the
        // double literal 0.01 would not equal.
        double bandwidth, q;
    } table[] = {
        {"Master Gain", 0x18004, typeid(bwGainFilter), 1.0, 0.71},
        {"Peaking EQ", 0xD, typeid(bwPeakingEq), 1.0, 0.71},
        {"1P Lowpass", 0x8, typeid(bw6dbLowpassFilter), 1.0, 0.71},
        {"1P Highpass", 0x8, typeid(bw6dbHighpassFilter), 1.0, 0.71},
        {"2P Lowpass", 0x20000C, typeid(bwLowPassFilter), 1.0, 0.71},
        {"2P Highpass", 0x10000C, typeid(bwHighPassFilter), 1.0, 0.71},
        {"Bandreject", 0x2, typeid(bwNotchFilter), 0.009999999776482582, 8.0},
        {"Bandpass", 0x9, typeid(bwBandPassFilter), 1.0, 0.71},
        {"Low Shelf", 0x1000E, typeid(bwLowShelfFilter), 1.0, 0.71},
        {"High Shelf", 0x2000E, typeid(bwHighShelfFilter), 1.0, 0.71},
    };
    bwFilterFactory& factory = standardFactory();
    // Fatal, because the loop below takes ten types for granted.
    ASSERT_EQ(factory.count(), 10);
    for (int type = 0; type < 10; ++type)
    {
        SCOPED_TRACE(table[type].name);
        ASSERT_NE(factory.typeName(type), nullptr);
        EXPECT_STREQ(factory.typeName(type), table[type].name);
        bwFilter* p = factory.prototype(type);
        // A null prototype must stop the test here, since typeid and the getters below dereference
        // it.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(typeid(*p), table[type].cls);
        EXPECT_EQ(p->flags(), table[type].flags);
        EXPECT_EQ(p->bandwidth(), table[type].bandwidth);
        EXPECT_EQ(p->q(), table[type].q);
        EXPECT_EQ(p->frequency(), 1000.0);
        EXPECT_EQ(p->gain(), 6.0);
        EXPECT_EQ(p->sampleRate(), 44100.0);

        // The caller owns what create returns, while the prototype stays with the factory and is
        // not deleted here.
        std::unique_ptr<bwFilter> made(factory.create(type));
        EXPECT_EQ(typeid(*made), table[type].cls);
        EXPECT_NE(made.get(), p);
        EXPECT_EQ(made->bandwidth(), table[type].bandwidth);
        EXPECT_EQ(made->q(), table[type].q);
    }
    // Ties the named constant to its place in the table, row 6.
    EXPECT_STREQ(factory.typeName(kFilterTypeBandreject), "Bandreject");
}

TEST(FilterFactory, OutOfRangeTypes)
{
    bwFilterFactory& factory = standardFactory();
    // One below the range, the first past its end (the count is 10) and one far beyond.
    for (int type : {-1, 10, 1 << 30})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(factory.prototype(type), nullptr);
        EXPECT_EQ(factory.typeName(type), nullptr);
        // Unlike prototype and typeName, create answers an unknown type with a usable gain filter
        // instead of null.
        std::unique_ptr<bwFilter> made(factory.create(type));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(typeid(*made), typeid(bwGainFilter));
        // response takes frequencies and overwrites them with its results, so untouched points
        // show that it did nothing.
        float points[3] = {10.0f, 1000.0f, 20000.0f};
        factory.response(type, points, 3);
        EXPECT_EQ(points[0], 10.0f);
        EXPECT_EQ(points[1], 1000.0f);
        EXPECT_EQ(points[2], 20000.0f);
    }
    // Without any prototypes there is no gain filter to fall back on, and create gives null.
    bwFilterFactory empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.create(0), nullptr);
}

TEST(FilterFactory, CreatedFiltersAreIndependentOfThePrototype)
{
    bwFilterFactory& factory = standardFactory();
    bwFilter* prototype = factory.prototype(kFilterTypeLowShelf);
    bwFilter* a = factory.create(kFilterTypeLowShelf);
    bwFilter* b = factory.create(kFilterTypeLowShelf);
    EXPECT_NE(a, b);
    a->setup(96000.0, 2);
    a->setParams(50.0, -3.0, 2.0, 2.0);
    // Deleted before the checks, so that state shared with the prototype or with b would show as
    // changed or freed.
    delete a;
    EXPECT_EQ(prototype->frequency(), 1000.0);
    EXPECT_EQ(prototype->sampleRate(), 44100.0);
    EXPECT_EQ(b->frequency(), 1000.0);
    delete b;
    EXPECT_STREQ(factory.typeName(kFilterTypeLowShelf), "Low Shelf");
}

// The previews show each type at its default settings at 44100 Hz.
TEST(FilterFactory, PreviewsUseTheDefaultSettings)
{
    bwFilterFactory& factory = standardFactory();
    std::vector<float> grid;
    // Logarithmic from 20 Hz to 20 kHz: 20 * 1000^(i/99).
    for (int i = 0; i < 100; ++i)
        grid.push_back(20.0f * std::pow(1000.0f, i / 99.0f));
    // Point 50 would fall near 655 Hz; moving it onto the default frequency lets the peak and the
    // notch be checked exactly at their centres. Its neighbours stay near 611 and 702 Hz, so the
    // grid is not ascending here.
    grid[50] = 1000.0f;

    std::vector<float> flat(grid);
    factory.response(kFilterTypeMasterGain, flat.data(), 100);
    for (float v : flat)
        EXPECT_EQ(v, 6.0f);

    std::vector<float> peak(grid);
    factory.response(kFilterTypePeaking, peak.data(), 100);
    EXPECT_EQ(peak[50], 6.0f);
    EXPECT_GT(peak[49], 0.0f);
    EXPECT_LT(peak[49], 6.0f);

    std::vector<float> notch(grid);
    factory.response(kFilterTypeBandreject, notch.data(), 100);
    // The centre of the notch reads as a finite floor, not as minus infinity.
    EXPECT_EQ(notch[50], -1e6f);
    EXPECT_GT(notch[0], -0.01f);

    // Each preview equals the response of a freshly set-up filter of that type.
    for (int type = 1; type < 10; ++type)
    {
        SCOPED_TRACE(type);
        std::unique_ptr<bwFilter> fresh(factory.create(type));
        fresh->setup(44100.0, 1);
        std::vector<float> a(grid), b(grid);
        factory.response(type, a.data(), 100);
        fresh->response(b.data(), 100);
        EXPECT_EQ(a, b);
    }
}

namespace
{
// Constructions minus destructions: a prototype left undeleted keeps it above zero.
int liveCount = 0;
struct Counted : bwGainFilter
{
    Counted() { ++liveCount; }
    ~Counted() override { --liveCount; }
};
} // namespace

// The inner scope ends the factory's life before the last check; add has taken over the raw
// pointers, so nothing here deletes them.
TEST(FilterFactory, DestructionDeletesEveryPrototypeOnce)
{
    {
        bwFilterFactory factory;
        for (int i = 0; i < 3; ++i)
            factory.add(new Counted);
        EXPECT_EQ(factory.count(), 3);
        EXPECT_EQ(liveCount, 3);
    }
    EXPECT_EQ(liveCount, 0);
}
