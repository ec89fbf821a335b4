// The filter bank: which changes append, replace or rebuild filters, how a filter is built
// from its band, and the editor's queries about live filters and types.
#include "coreTestSupport.h"

#include "bwFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

class CoreFilterBank : public ::testing::Test
{
protected:
    std::unique_ptr<bwKQ> fx_ = makeEffect();

    // Gathers the filters of all occupied slots under the lock, skipping empty ones, so its size
    // is the number of live filters.
    std::vector<const bwFilter*> chain()
    {
        std::vector<const bwFilter*> filters;
        fx_->lockFilters("test");
        for (int k = 0; k < kNumBands; ++k)
            if (const bwFilter* f = fx_->liveFilter(k))
                filters.push_back(f);
        fx_->unlockFilters("test");
        return filters;
    }
    const bwFilter* filter(int slot)
    {
        fx_->lockFilters("test");
        const bwFilter* f = fx_->liveFilter(slot);
        fx_->unlockFilters("test");
        return f;
    }
};

TEST_F(CoreFilterBank, ANewEffectHasOneMasterGainBand)
{
    ASSERT_EQ(chain().size(), 1u);
    char name[32] = "";
    fx_->getFilterName(0, name);
    EXPECT_STREQ(name, "Master Gain");
}

TEST_F(CoreFilterBank, OneMoreBandAppendsAnyOtherCountRebuilds)
{
    // From three bands, 4/63 is exactly one more, the single step that appends.
    setReal(*fx_, kNumFilters, 3.0f);
    ASSERT_EQ(chain().size(), 3u);
    markLiveFilters(*fx_);
    fx_->setParameter(kNumFilters, 4.0f / 63.0f);
    ASSERT_EQ(chain().size(), 4u);
    EXPECT_EQ(markedLiveFilters(*fx_), 3) << "slots 0 to 2 kept";

    struct Case
    {
        float count;
        size_t expected;
    };
    // Two more, fewer, the same count again and none: each rebuilds, even where the count does not
    // change. For zero bands the mark check holds trivially and the chain size carries the test.
    for (Case c : {Case{6.0f, 6u}, Case{2.0f, 2u}, Case{2.0f, 2u}, Case{0.0f, 0u}})
    {
        // Marks are set anew each round, because the previous rebuild removed them.
        markLiveFilters(*fx_);
        setReal(*fx_, kNumFilters, c.count);
        ASSERT_EQ(chain().size(), c.expected);
        EXPECT_EQ(markedLiveFilters(*fx_), 0) << "every filter rebuilt";
    }
}

TEST_F(CoreFilterBank, BandCountsOutsideTheRangeAreClamped)
{
    struct Case
    {
        float normalised;
        size_t expected;
    };
    // 64/63 stands for 64 bands, one too many, and gives 63. NaN gives no band at all, while the
    // infinite value gives the maximum.
    for (Case c : {Case{2.0f, 63u}, Case{-1.0f, 0u}, Case{NAN, 0u}, Case{INFINITY, 63u},
                   Case{64.0f / 63.0f, 63u}})
    {
        fx_->setParameter(kNumFilters, c.normalised);
        EXPECT_EQ(chain().size(), c.expected) << c.normalised;
        // The stored value stays as it came.
        if (!std::isnan(c.normalised))
        {
            // NaN is left out of this comparison because it never equals itself.
            EXPECT_EQ(fx_->getParameter(kNumFilters), c.normalised);
        }
    }
}

TEST_F(CoreFilterBank, ATypeChangeReplacesOnlyThatBandsFilter)
{
    setReal(*fx_, kNumFilters, 3.0f);
    markLiveFilters(*fx_);
    setReal(*fx_, bandParam(1, kBandType), 1.0f);
    // Two of the three marks survive, and the next check shows that the lost one was band 1's: its
    // gain is no longer the mark value that markLiveFilters set.
    EXPECT_EQ(markedLiveFilters(*fx_), 2);
    EXPECT_NE(filter(1)->gain(), -33.25);
    EXPECT_STREQ(filter(1)->typeName(), "Peaking EQ");
}

TEST_F(CoreFilterBank, ChangesBeyondTheBandCountOnlyStoreTheValue)
{
    setReal(*fx_, kNumFilters, 3.0f);
    markLiveFilters(*fx_);
    // Band 5 has no live filter while only three bands run, so these values have nowhere to go but
    // the parameter storage.
    setReal(*fx_, bandParam(5, kBandType), 1.0f);
    setReal(*fx_, bandParam(5, kBandGain), 12.0f);
    EXPECT_EQ(markedLiveFilters(*fx_), 3);
    EXPECT_EQ(chain().size(), 3u);
    // Raising the count builds slot 5 from what was stored.
    setReal(*fx_, kNumFilters, 6.0f);
    ASSERT_NE(filter(5), nullptr);
    EXPECT_STREQ(filter(5)->typeName(), "Peaking EQ");
    EXPECT_DOUBLE_EQ(filter(5)->gain(), 12.0);
}

TEST_F(CoreFilterBank, AFilterIsBuiltFromItsBandAtTheProcessingRate)
{
    // The count is raised last. Until then slot 1 is empty, so its filter is built in one go from
    // stored values instead of being adjusted afterwards.
    setReal(*fx_, kOversample, 2.0f); // 4x
    setReal(*fx_, bandParam(1, kBandType), 1.0f);
    setReal(*fx_, bandParam(1, kBandFreq), 1234.0f);
    setReal(*fx_, bandParam(1, kBandGain), -6.5f);
    setReal(*fx_, bandParam(1, kBandBandwidth), 2.0f);
    setReal(*fx_, bandParam(1, kBandQ), 3.0f);
    setReal(*fx_, bandParam(1, kBandStack), 3.0f);
    setReal(*fx_, kNumFilters, 2.0f);
    const bwFilter* f = filter(1);
    ASSERT_NE(f, nullptr);
    // Four times 44100.
    EXPECT_EQ(f->sampleRate(), 176400.0);
    EXPECT_EQ(f->stackCount(), 4);
    // The expected value is read back from the effect, since the trip through the normalised float
    // need not return exactly 1234.
    EXPECT_EQ(f->frequency(), static_cast<double>(fx_->getParameterReal(bandParam(1, kBandFreq))));
    EXPECT_EQ(f->gain(), -6.5);
    EXPECT_EQ(f->bandwidth(),
              static_cast<double>(fx_->getParameterReal(bandParam(1, kBandBandwidth))));
    EXPECT_EQ(f->q(), static_cast<double>(fx_->getParameterReal(bandParam(1, kBandQ))));
    // Built at its band's values, with no glide from the type's defaults; a change of the live
    // band glides.
    EXPECT_FALSE(f->isRampActive());
    // This filter is already live, so the new gain is approached gradually. The pointer is fetched
    // again for the check.
    setReal(*fx_, bandParam(1, kBandGain), -3.0f);
    EXPECT_TRUE(filter(1)->isRampActive());
}

// Every way of building filters (the band settings themselves, a host reset, a preset load, an
// oversampling change, a rebuild, a type change) starts the new filters at their bands'
// settings: the audio running through them meets no glide from the type's defaults.
TEST_F(CoreFilterBank, NewFiltersMakeNoBurst)
{
    struct Setup
    {
        const char* name;
        int bands, type;
        float gain;
        // An index, not a factor: 1 is 2x and 2 is 4x.
        int oversample;
        float input; // a constant, or 0 for a 1 kHz sine of amplitude 0.5
        float limit; // largest output sample allowed
    };
    // Both setups should leave their input's level alone: shelves at 0 dB are flat, and peaking
    // filters have unity gain at DC whatever their own gain. The limits allow 10 % above the
    // sine's 0.5 and 5 % above the constant 1.
    const Setup setups[] = {
        {"63 high shelves at 0 dB, 4x", 63, kFilterTypeHighShelf, 0.0f, 2, 0.0f, 0.55f},
        {"10 peaking bands at -3 dB, DC", 10, kFilterTypePeaking, -3.0f, 1, 1.0f, 1.05f},
    };
    // No event alters a setting, so the level after it should match the level before. The last
    // three write a present value back, which still builds new filters, and the first does nothing
    // and so tests the setup alone.
    const std::pair<const char*, std::function<void(bwKQ&)>> events[] = {
        {"the settings", [](bwKQ&) {}},
        {"a host reset", [](bwKQ& e) { e.Reset(kAudioUnitScope_Global, 0); }},
        {"a preset load",
         [](bwKQ& e)
         {
             // The effect owns the memory that getChunk points to, so the bytes are copied before
             // setChunk replaces the state they came from.
             void* data = nullptr;
             const VstInt32 size = e.getChunk(&data, true);
             std::vector<unsigned char> chunk(static_cast<unsigned char*>(data),
                                              static_cast<unsigned char*>(data) + size);
             e.setChunk(chunk.data(), size, true);
         }},
        {"an oversampling change",
         [](bwKQ& e) { e.setParameter(kOversample, e.getParameter(kOversample)); }},
        {"a rebuild", [](bwKQ& e) { e.setParameter(kNumFilters, e.getParameter(kNumFilters)); }},
        {"a type change", [](bwKQ& e)
         { e.setParameter(bandParam(3, kBandType), e.getParameter(bandParam(3, kBandType))); }},
    };
    for (const Setup& s : setups)
    {
        for (const auto& [event, apply] : events)
        {
            SCOPED_TRACE(testing::Message() << s.name << " after " << event);
            fx_ = makeEffect();
            setReal(*fx_, kOversample, static_cast<float>(s.oversample));
            for (int k = 0; k < s.bands; ++k)
            {
                // The bands are set before the count, so most filters are first built when the
                // count rises. Band 3, used by the type change, is live in both setups.
                setReal(*fx_, bandParam(k, kBandType), static_cast<float>(s.type));
                setReal(*fx_, bandParam(k, kBandGain), s.gain);
            }
            setReal(*fx_, kNumFilters, static_cast<float>(s.bands));
            // 0.1 s of the input, the event, then 0.1 s more.
            auto input = [&](int from)
            {
                StereoBuffer b(4410);
                for (int i = 0; i < b.frames(); ++i)
                    b.left[i] = b.right[i] =
                        s.input != 0.0f ? s.input
                                        : 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 *
                                                                             (from + i) / 44100.0));
                return b;
            };
            // The second buffer carries the sine on from sample 4410, so the input has no jump of
            // its own at the event.
            StereoBuffer first = input(0), second = input(4410);
            render(*fx_, first);
            apply(*fx_);
            render(*fx_, second);
            float peak = 0.0f;
            // render works in place, so both buffers now hold output. The first is included
            // because a glide after the setup would show up there.
            for (const StereoBuffer* b : {&first, &second})
                for (int i = 0; i < b->frames(); ++i)
                    peak = std::max({peak, std::fabs(b->left[i]), std::fabs(b->right[i])});
            EXPECT_LE(peak, s.limit);
        }
    }
}

TEST_F(CoreFilterBank, LiveSettersReachTheFilter)
{
    setReal(*fx_, kNumFilters, 2.0f);
    // The type comes first because it replaces the filter; the later calls then act on the one
    // that is running.
    setReal(*fx_, bandParam(1, kBandType), 1.0f);
    fx_->setParameter(bandParam(1, kBandStack), 1.0f);
    EXPECT_EQ(filter(1)->stackCount(), 4);
    setReal(*fx_, bandParam(1, kBandGain), 7.0f);
    EXPECT_EQ(filter(1)->gain(), 7.0);
    setReal(*fx_, bandParam(1, kBandFreq), 500.0f);
    EXPECT_NEAR(filter(1)->frequency(), 500.0, 1e-3);
}

TEST_F(CoreFilterBank, ValuesOutsideTheirRangesReachFiltersInsideThem)
{
    setReal(*fx_, kNumFilters, 2.0f);
    setReal(*fx_, bandParam(1, kBandType), 1.0f);
    // Too large, too small, infinite and NaN values, ending with types outside the table.
    const struct
    {
        int offset;
        float normalised;
    } cases[] = {{kBandGain, 1e9f},       {kBandGain, NAN},   {kBandFreq, -3.0f},
                 {kBandBandwidth, 50.0f}, {kBandQ, INFINITY}, {kBandStack, 9.0f},
                 {kBandStack, NAN},       {kBandType, 3.5f},  {kBandType, -2.0f}};
    // Nothing is restored between cases, so the bad values pile up in the parameter storage. The
    // two type changes at the end therefore build new filters from out-of-range stored settings,
    // which tests the construction path as well as the live setters.
    for (const auto& c : cases)
    {
        fx_->setParameter(bandParam(1, c.offset), c.normalised);
        const bwFilter* f = filter(1);
        ASSERT_NE(f, nullptr);
        // The bounds are the parameter ranges with a little slack for float rounding; the highest
        // frequency is 0.48 * 44100 = 21168 Hz.
        EXPECT_TRUE(std::isfinite(f->gain()) && f->gain() >= -40.0 && f->gain() <= 40.0);
        EXPECT_TRUE(f->frequency() >= 19.99 && f->frequency() <= 0.48 * 44100.0 + 0.01);
        EXPECT_TRUE(f->bandwidth() >= 0.0099 && f->bandwidth() <= 8.0);
        EXPECT_TRUE(f->q() >= 0.0099 && f->q() <= 40.0);
        EXPECT_TRUE(f->requestedStack() >= 1 && f->requestedStack() <= 4);
    }
    // A type index beyond the table builds the last type; below it the first.
    fx_->setParameter(bandParam(1, kBandType), 3.5f);
    EXPECT_STREQ(filter(1)->typeName(), "High Shelf");
    fx_->setParameter(bandParam(1, kBandType), -2.0f);
    EXPECT_STREQ(filter(1)->typeName(), "Master Gain");
}

TEST_F(CoreFilterBank, QueriesOutsideTheChain)
{
    char name[32] = "untouched";
    // One below the chain, one just past its only band and one past the 63 possible bands. Each
    // query must leave the caller's buffer as it was.
    for (int slot : {-1, 1, 64})
    {
        fx_->getFilterName(slot, name);
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(fx_->getFilterFlags(slot), 0);
        float points[2] = {100.0f, 1000.0f};
        fx_->fetchFilterGains(slot, points, 2);
        EXPECT_EQ(points[0], 100.0f);
    }
    EXPECT_EQ(fx_->getFilterFlags(0), 0x18004);
    // The array carries frequencies in and decibels out. Master gain is flat, so 1000 Hz comes
    // back as the band's 3 dB.
    float points[2] = {100.0f, 1000.0f};
    setReal(*fx_, bandParam(0, kBandGain), 3.0f);
    fx_->fetchFilterGains(0, points, 2);
    EXPECT_FLOAT_EQ(points[1], 3.0f);
}

TEST_F(CoreFilterBank, TypeQueries)
{
    char name[32] = "untouched";
    fx_->getFilterTypeName(6, name);
    EXPECT_STREQ(name, "Bandreject");
    // Types run from 0 to 9. Outside them the name is cleared, unlike getFilterName, which leaves
    // the buffer alone for a missing slot.
    fx_->getFilterTypeName(10, name);
    EXPECT_STREQ(name, "");
    fx_->getFilterTypeName(-1, name);
    EXPECT_STREQ(name, "");

    float bandwidth = 0, q = 0;
    fx_->getFilterTypeDefaults(6, &bandwidth, &q);
    EXPECT_FLOAT_EQ(bandwidth, 0.01f);
    EXPECT_FLOAT_EQ(q, 8.0f);
    // An unknown type still writes both outputs, with general fallback values.
    fx_->getFilterTypeDefaults(10, &bandwidth, &q);
    EXPECT_FLOAT_EQ(bandwidth, 1.0f);
    EXPECT_FLOAT_EQ(q, 0.71f);

    // Type 0 answers 6 dB at every frequency, again overwriting the frequencies in place.
    float flat[3] = {50.0f, 1000.0f, 9000.0f};
    fx_->getFilterTypeResponse(0, flat, 3);
    for (float db : flat)
        EXPECT_FLOAT_EQ(db, 6.0f);
    // An unknown type writes no response, so the frequency stays in the array.
    float untouched[1] = {50.0f};
    fx_->getFilterTypeResponse(10, untouched, 1);
    EXPECT_EQ(untouched[0], 50.0f);
}

} // namespace
