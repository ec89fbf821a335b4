// The program record byte for byte, the chunk forms, the reader's conversions of older
// records, the alert for newer ones, and program names.
#include "coreTestSupport.h"

#include "bwFilter.h"

#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more does not
// overflow a signed int. The bytes 00 00 00 03 give 3. There is no bounds check: offset + 3 must
// lie inside b.
std::uint32_t bigEndianAt(const Bytes& b, size_t offset)
{
    return (std::uint32_t(b[offset]) << 24) | (std::uint32_t(b[offset + 1]) << 16) |
           (std::uint32_t(b[offset + 2]) << 8) | std::uint32_t(b[offset + 3]);
}
float floatAt(const Bytes& b, size_t offset)
{
    // The bits are copied rather than converted, so comparisons on the result are exact. 3F 80 00
    // 00 gives 1.0f.
    const std::uint32_t bits = bigEndianAt(b, offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// The inverse of floatAt: the shifts run 24, 16, 8, 0, so the most significant byte comes first.
// It overwrites four bytes in place and never grows b.
void putFloat(Bytes& b, size_t offset, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
}

// Returns a copy, so a record held by a test stays as it was when the effect is changed or asked
// for another chunk. The size check does not stop the test; the copy uses whatever size was
// returned.
Bytes presetChunk(bwKQ& fx)
{
    void* data = nullptr;
    const VstInt32 size = fx.getChunk(&data, true);
    EXPECT_EQ(size, 2672);
    const auto* bytes = static_cast<const unsigned char*>(data);
    return Bytes(bytes, bytes + size);
}

// A record of the given version whose values are those of a new effect, with changes.
Bytes recordOfVersion(std::uint32_t version, std::initializer_list<std::pair<int, float>> values)
{
    auto fx = makeEffect();
    Bytes b = presetChunk(*fx);
    // Only the version word is replaced. The layout stays the one the current effect writes, which
    // is what lets a test address the fields of an older record by today's indices.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(version >> (24 - 8 * i));
    // The floats go straight into the value area, which starts at byte 48, without passing through
    // the parameter setters. NaN, infinities and out-of-range values therefore reach the reader
    // unaltered.
    for (auto [index, v] : values)
        putFloat(b, 48 + 4 * index, v);
    return b;
}

class CorePrograms : public ::testing::Test
{
protected:
    // The alert list outlives a single test, so it is emptied here. The effect is built with the
    // fixture, before SetUp runs, so alerts from its construction would be dropped too.
    void SetUp() override { PlatformClearAlerts(); }
    std::unique_ptr<bwKQ> fx_ = makeEffect();
};

TEST_F(CorePrograms, ThePresetChunkIsTheRecordByteForByte)
{
    setReal(*fx_, kNumFilters, 2.0f);
    setReal(*fx_, bandParam(1, kBandType), 1.0f);
    setReal(*fx_, bandParam(1, kBandFreq), 440.0f);
    setReal(*fx_, kDbRangeLow, -60.0f);
    fx_->setProgramName("My Curve");
    const Bytes b = presetChunk(*fx_);
    EXPECT_EQ(bigEndianAt(b, 0), 3u);
    // The twelve bytes between the version word and the name must be zero.
    for (size_t i = 4; i < 16; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[16])), "My Curve");
    // "My Curve" takes bytes 16 to 23. The rest of the name field, up to the first value at 48,
    // must be zero, so nothing of an earlier name may show through.
    for (size_t i = 16 + 8; i < 48; ++i)
        EXPECT_EQ(b[i], 0) << i;
    for (int i = 0; i < kNumParams; ++i)
    {
        if (isAbsentParam(i))
        {
            // Compared as bits, not as a float: a negative zero would equal 0.0f but fail here.
            EXPECT_EQ(bigEndianAt(b, 48 + 4 * i), 0u) << i;
        }
        else
        {
            EXPECT_EQ(floatAt(b, 48 + 4 * i), fx_->getParameterReal(i)) << i;
        }
    }
    // Shows that the record stores real units, here decibels, and not the 0 to 1 form.
    EXPECT_EQ(floatAt(b, 48 + 4 * kDbRangeLow), -60.0f);
    // Written again, the same bytes.
    EXPECT_EQ(presetChunk(*fx_), b);
}

TEST_F(CorePrograms, TheBankChunkHoldsTheEightPrograms)
{
    fx_->setProgramName("Current");
    void* data = nullptr;
    // An assertion rather than an expectation, since the reads below run to the end of all eight
    // records: 8 * 2672 = 21376.
    ASSERT_EQ(fx_->getChunk(&data, false), 21376);
    const auto* bytes = static_cast<const unsigned char*>(data);
    const char* names[8] = {"Current",          "MS Spread",    "50Hz Hum Removal",
                            "60Hz Hum Removal", "C Major Reso", "Black Penta Reso",
                            "Master EQ",        "96dB Bandpass"};
    for (int p = 0; p < 8; ++p)
    {
        // Byte 3 is the low byte of the big-endian version word, so this reads version 3 in each
        // record.
        EXPECT_EQ(bytes[2672 * p + 3], 3);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 2672 * p + 16), names[p]);
    }
    // Record 2 holds the hum filter's nine bands.
    Bytes record2(bytes + 2 * 2672, bytes + 3 * 2672);
    // The copy starts at record 2, so the offsets of a single preset chunk apply to it unchanged.
    EXPECT_EQ(floatAt(record2, 48 + 4 * kNumFilters), 9.0f);
}

TEST_F(CorePrograms, ARecordReadBackGivesTheSameValuesAndName)
{
    setReal(*fx_, kNumFilters, 3.0f);
    setReal(*fx_, bandParam(2, kBandType), 8.0f);
    setReal(*fx_, bandParam(2, kBandGain), -7.25f);
    setReal(*fx_, kStereoMode, 1.0f);
    setReal(*fx_, kFftRes, 3.0f);
    fx_->setProgramName("Round Trip");
    Bytes b = presetChunk(*fx_);
    auto other = makeEffect();
    // Empties what the new effect has already queued for the editor; otherwise updateAll below
    // could not be credited to the load.
    drainEditor(*other);
    EXPECT_EQ(other->setChunk(b.data(), static_cast<VstInt32>(b.size()), true), 0);
    // The tolerance is relative, so a parameter whose value is 0 must come back as exactly 0. The
    // byte comparison at the end of the test is stricter still.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR(other->getParameterReal(i), fx_->getParameterReal(i),
                    std::fabs(fx_->getParameterReal(i)) * 1e-6f)
            << i;
    char name[29];
    other->getProgramName(name);
    EXPECT_STREQ(name, "Round Trip");
    // The load was followed by a re-synchronisation.
    EXPECT_EQ(other->numLiveFilters(), 3);
    EXPECT_EQ(other->numProcessChannelsNow(), 2);
    EXPECT_TRUE(drainEditor(*other).updateAll);
    EXPECT_EQ(presetChunk(*other), b);
}

TEST_F(CorePrograms, ChunksOfOtherSizesLoadNothingButStillResynchronise)
{
    setReal(*fx_, kNumFilters, 2.0f);
    // The record asks for 7 bands while the effect has 2, so a load that wrongly went through
    // would show in the band count.
    Bytes b = recordOfVersion(3, {{kNumFilters, 7.0f}});
    struct Case
    {
        size_t size;
        bool isPreset;
    };
    // The sizes lie one byte either side of a preset, or fit one kind of chunk while the flag
    // names the other, as 2672 does with isPreset false.
    for (Case c : {Case{100, true}, Case{2671, true}, Case{2673, true}, Case{2672, false},
                   Case{21376, true}, Case{0, true}})
    {
        SCOPED_TRACE(c.size);
        // At least one byte is allocated, so the case of size 0 still passes a usable pointer and
        // tests the size alone.
        Bytes data(std::max<size_t>(c.size, 1));
        std::copy(b.begin(), b.begin() + std::min(b.size(), data.size()), data.begin());
        // The marks are how a re-synchronisation is seen: once the live filters have been
        // replaced, none of the marked ones is left.
        markLiveFilters(*fx_);
        drainEditor(*fx_);
        // The result is 0 here as it is for a good load, so it says nothing about whether values
        // were taken.
        EXPECT_EQ(fx_->setChunk(data.data(), static_cast<VstInt32>(c.size), c.isPreset), 0);
        EXPECT_EQ(fx_->getParameterReal(kNumFilters), 2.0f);
        EXPECT_EQ(markedLiveFilters(*fx_), 0);
        EXPECT_TRUE(drainEditor(*fx_).updateAll);
    }
    EXPECT_EQ(fx_->setChunk(nullptr, 2672, true), 0);
    EXPECT_EQ(fx_->getParameterReal(kNumFilters), 2.0f);
}

TEST_F(CorePrograms, ABankChunkLoadsTheCurrentRecord)
{
    void* data = nullptr;
    ASSERT_EQ(fx_->getChunk(&data, false), 21376);
    // The bank is copied out first so that it can be edited without writing into the effect's own
    // buffer.
    Bytes bank(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 21376);
    putFloat(bank, 48 + 4 * kFftDecay, 0.0f);
    // Seven bytes are the six letters and the terminator, which ends the name whatever followed it
    // before.
    std::memcpy(&bank[16], "Banked", 7);
    fx_->setChunk(bank.data(), 21376, false);
    EXPECT_EQ(fx_->getParameterReal(kFftDecay), 0.0f);
    char name[29];
    fx_->getProgramName(name);
    EXPECT_STREQ(name, "Banked");
    fx_->getProgramNameIndexed(0, 6, name);
    EXPECT_STREQ(name, "Master EQ");
}

TEST_F(CorePrograms, NamesAreCutAtTwentyEightCharacters)
{
    // Exactly 28 characters, the longest name that is kept whole. It fills bytes 16 to 43, leaving
    // byte 44 for the terminator; hence the 29-byte buffers.
    fx_->setProgramName("ABCDEFGHIJKLMNOPQRSTUVWXYZ12");
    Bytes b = presetChunk(*fx_);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[16]), 28),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ12");
    EXPECT_EQ(b[44], 0);
    auto other = makeEffect();
    other->setChunk(b.data(), 2672, true);
    char name[29];
    other->getProgramName(name);
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ12");

    fx_->setProgramName("This name has forty characters in it....");
    fx_->getProgramName(name);
    EXPECT_STREQ(name, "This name has forty characte");
    fx_->getProgramNameIndexed(0, 0, name);
    EXPECT_STREQ(name, "This name has forty characte");
    // A null name is ignored and the current one stays.
    fx_->setProgramName(static_cast<const char*>(nullptr));
    fx_->getProgramName(name);
    EXPECT_STREQ(name, "This name has forty characte");
    char untouched[29] = "untouched";
    // Valid indices are 0 to 7. Outside them the call returns false and leaves the caller's buffer
    // alone.
    EXPECT_FALSE(fx_->getProgramNameIndexed(0, 8, untouched));
    EXPECT_FALSE(fx_->getProgramNameIndexed(0, -1, untouched));
    EXPECT_STREQ(untouched, "untouched");
}

TEST_F(CorePrograms, OldRecordsAreConverted)
{
    struct Case
    {
        std::uint32_t version;
        float filterView, centre, fftRes, stereo;
        float expectLow, expectHigh, expectFftRes, expectStereo;
    };
    // The old view selects a half-width of 10, 20 or 40 dB around the stored centre: view 1 at -30
    // gives -50 to -10. The old "FFT Res" drops by one but not below 0, so 4 becomes 3 and 0 stays
    // 0. Before version 2 the stereo field is a switch, and 0.5 already counts as on.
    const Case cases[] = {
        {2, 1, -30, 0, 1, -50, -10, 0, 1}, // version 2 keeps the stereo mode
        {2, 7, -30, 2, 0, -70, 10, 1, 0},  // "Filter View" clamped to 2
        {2, -3, 0, 3, 2, -10, 10, 2, 2},   // ... and to 0
        {1, 2, -20, 1, 1, -60, 20, 0, 2},  // version 1: a mono switch becomes "Mono"
        {1, 0, -40, 1, 0, -50, -30, 0, 0}, {0, 1, -30, 4, 0.5f, -50, -10, 3, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " view " << c.filterView);
        // In these versions the slot of kDbRangeLow carries the centre of the window. The 99, 5000
        // and 6000 are decoys: the conversion must replace them, not carry them over.
        Bytes b = recordOfVersion(c.version, {{kFilterView, c.filterView},
                                              {kDbRangeLow, c.centre},
                                              {kDbRangeHigh, 99.0f},
                                              {kFreqRangeLow, 5000.0f},
                                              {kFreqRangeHigh, 6000.0f},
                                              {kFftRes, c.fftRes},
                                              {kStereoMode, c.stereo}});
        fx_->setChunk(b.data(), 2672, true);
        EXPECT_NEAR(fx_->getParameterReal(kDbRangeLow), c.expectLow, 1e-4f);
        EXPECT_NEAR(fx_->getParameterReal(kDbRangeHigh), c.expectHigh, 1e-4f);
        EXPECT_EQ(fx_->getParameter(kFreqRangeLow), fx_->getParameterDefault(kFreqRangeLow));
        EXPECT_EQ(fx_->getParameter(kFreqRangeHigh), fx_->getParameterDefault(kFreqRangeHigh));
        EXPECT_EQ(fx_->getParameterReal(kFftRes), c.expectFftRes);
        EXPECT_EQ(fx_->getParameterReal(kStereoMode), c.expectStereo);
    }
    EXPECT_TRUE(PlatformAlerts().empty());
}

TEST_F(CorePrograms, ANewerRecordRaisesTheAlertOncePerProcess)
{
    Bytes b = recordOfVersion(4, {{kFftDecay, 0.0f}});
    fx_->setChunk(b.data(), 2672, true);
    std::vector<PlatformAlert> alerts = PlatformAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].headline, "Warning!");
    EXPECT_EQ(alerts[0].message,
              std::string("bwKQ is trying to load settings saved from a more recent version of "
                          "bwKQ.\nPlease visit ") +
                  kBwKQWebAddress +
                  " to update bwKQ to the latest version.\n\nLoading will still be attempted but "
                  "the results might be erratic.");
    EXPECT_FALSE(alerts[0].hasCancel);
    // Loaded as a version 3 record.
    EXPECT_EQ(fx_->getParameterReal(kFftDecay), 0.0f);
    // A second effect and then a repeat on the first raise no further alert, so the "once" is
    // shared by the instances and not kept in each.
    auto other = makeEffect();
    Bytes b5 = recordOfVersion(0x7fffffff, {});
    other->setChunk(b5.data(), 2672, true);
    fx_->setChunk(b.data(), 2672, true);
    EXPECT_EQ(PlatformAlerts().size(), 1u);
}

TEST_F(CorePrograms, ValuesAreClampedIntoTheirRangesAndNonFiniteOnesLoadTheDefault)
{
    // Finite values go to the nearest end of the range, so -1e30 becomes -40 dB. An infinity is
    // treated like NaN and takes the default, so the infinite gain becomes 0 dB and not the
    // maximum.
    Bytes b = recordOfVersion(3, {{bandParam(0, kBandFreq), 1e9f},
                                  {bandParam(0, kBandGain), NAN},
                                  {bandParam(1, kBandGain), INFINITY},
                                  {bandParam(2, kBandGain), -1e30f},
                                  {kNumFilters, NAN},
                                  {kOversample, -INFINITY},
                                  {kStereoMode, 17.0f}});
    fx_->setChunk(b.data(), 2672, true);
    EXPECT_FLOAT_EQ(fx_->getParameter(bandParam(0, kBandFreq)), 1.0f);
    EXPECT_EQ(fx_->getParameterReal(bandParam(0, kBandGain)), 0.0f);
    EXPECT_EQ(fx_->getParameterReal(bandParam(1, kBandGain)), 0.0f);
    EXPECT_EQ(fx_->getParameterReal(bandParam(2, kBandGain)), -40.0f);
    EXPECT_EQ(fx_->getParameterReal(kNumFilters), 1.0f);
    EXPECT_EQ(fx_->getParameterReal(kOversample), 1.0f);
    EXPECT_EQ(fx_->getParameterReal(kStereoMode), 2.0f);
    EXPECT_EQ(fx_->numLiveFilters(), 1);
}

TEST_F(CorePrograms, EachThreadGetsItsOwnChunk)
{
    fx_->setProgramName("Shared");
    const Bytes expected = presetChunk(*fx_);
    void* here = nullptr;
    fx_->getChunk(&here, true);
    void* there = nullptr;
    Bytes thereBytes;
    std::thread t(
        [&]
        {
            fx_->getChunk(&there, true);
            // The bytes are copied inside the thread, so the test does not depend on that thread's
            // buffer outliving it. After the join only the pointer's value is compared.
            thereBytes.assign(static_cast<unsigned char*>(there),
                              static_cast<unsigned char*>(there) + 2672);
        });
    t.join();
    EXPECT_NE(here, there);
    EXPECT_EQ(thereBytes, expected);
    // The first buffer still holds its record after the other thread's call.
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(here), static_cast<unsigned char*>(here) + 2672),
              expected);
}

// ---- Exact round trips ----

// Every parameter at a pseudo-random value as a host sets it (an index for a discrete one),
// with all 63 bands in use; seed 0 leaves the new effect's defaults.
void setRandomState(bwKQ& fx, std::uint32_t seed)
{
    // Returns before the band count is forced to 63, so seed 0 keeps that default as well.
    if (seed == 0)
        return;
    std::uint32_t state = seed;
    auto next = [&]
    {
        // Unsigned arithmetic wraps, so a seed gives the same sequence on each platform. The upper
        // 24 bits divided by 2^24 give a float from 0 to just below 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kNumParams; ++i)
    {
        const VstInt32 n = fx.getParameterNumValues(i);
        // Picks one of n evenly spaced steps: with n = 4 a draw of 0.6 gives floor(2.4) / 3 = 2/3.
        // For n = 1 the division is 0 / 0, and fmin then returns 1 in place of the NaN.
        const float x = n > 0 ? std::floor(next() * static_cast<float>(n)) / (n - 1) : next();
        fx.setParameter(i, std::fmin(x, 1.0f));
    }
    // Has to follow the loop, which gives the band count a random value like any other parameter.
    setReal(fx, kNumFilters, 63.0f);
}

// The record of a chunk written by one effect, read into a new one and written again.
Bytes reloaded(const Bytes& record)
{
    auto other = makeEffect();
    Bytes copy = record;
    other->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), true);
    return presetChunk(*other);
}

// Indices where two records differ, for the failure message.
std::string differences(const Bytes& a, const Bytes& b)
{
    // Compares the stored bits of the values only. Records that differ just in version or name
    // yield an empty list.
    std::string out;
    for (int i = 0; i < kNumParams; ++i)
        if (std::memcmp(&a[48 + 4 * i], &b[48 + 4 * i], 4) != 0)
            out += std::to_string(i) + " ";
    return out;
}

TEST_F(CorePrograms, SaveRestoreSaveGivesTheSameRecordForEveryState)
{
    for (std::uint32_t seed : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        fx_ = makeEffect();
        setRandomState(*fx_, seed);
        const Bytes first = presetChunk(*fx_);
        const Bytes second = reloaded(first);
        EXPECT_EQ(second, first) << "differ at " << differences(first, second);
        // The second pass also runs when the first comparison fails, and tells a one-time rounding
        // from values that drift with each save.
        const Bytes third = reloaded(second);
        EXPECT_EQ(third, second) << "differ at " << differences(second, third);
    }
}

TEST_F(CorePrograms, ARateChangeThereAndBackKeepsEveryRecordedValue)
{
    for (std::uint32_t seed : {0u, 11u, 12u, 13u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        fx_ = makeEffect();
        setRandomState(*fx_, seed);
        const Bytes before = presetChunk(*fx_);
        fx_->setSampleRate(48000.0f);
        // The wider range may not reach a frequency; it then holds the nearest one it reaches.
        const Bytes at48k = presetChunk(*fx_);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_NEAR(floatAt(at48k, 48 + 4 * i), floatAt(before, 48 + 4 * i),
                        std::fabs(floatAt(before, 48 + 4 * i)) * 2e-6f)
                << i;
        // Byte equality is asked for although the 48 kHz values may be off by a rounding step, so
        // the return must not build on those rounded values. It also relies on 44100 being the
        // rate of a new effect.
        fx_->setSampleRate(44100.0f);
        const Bytes back = presetChunk(*fx_);
        EXPECT_EQ(back, before) << "differ at " << differences(before, back);
    }
}

// ---- The Audio Unit's parameter storage ----

// The ids whose value in the Audio Unit's storage is not what the host reads from the effect
// (the ids without a parameter hold what the host put there).
std::string storageDisagreements(bwKQ& fx)
{
    std::string out;
    for (int i = 0; i < kNumParams; ++i)
        if (!isAbsentParam(i) && hostStorage(fx, i) != fx.toHostValue(i, fx.getParameter(i)))
            out += std::to_string(i) + " ";
    return out;
}

TEST_F(CorePrograms, TheHostStorageHoldsWhatPlaysAfterEveryLoad)
{
    EXPECT_EQ(storageDisagreements(*fx_), "") << "new effect";
    for (VstInt32 p = 0; p < 9; ++p)
    {
        SCOPED_TRACE(testing::Message() << "preset " << p);
        // Passed by pointer, so it is set afresh for each preset.
        bool refresh = true;
        fx_->loadFactoryPreset(p, &refresh);
        EXPECT_EQ(storageDisagreements(*fx_), "");
    }

    auto source = makeEffect();
    setRandomState(*source, 21);
    Bytes record = presetChunk(*source);
    fx_->setParameter(23, 0.7f); // an id without a parameter: the host's value stays
    fx_->setChunk(record.data(), 2672, true);
    EXPECT_EQ(storageDisagreements(*fx_), "") << "record";
    // The record holds zero for an id without a parameter, so 0.7 surviving shows that the load
    // skipped this id.
    EXPECT_EQ(hostStorage(*fx_, 23), 0.7f);
    // The storage holds the band count itself, not its 0 to 1 form.
    EXPECT_EQ(hostStorage(*fx_, kNumFilters), 63.0f);

    void* data = nullptr;
    ASSERT_EQ(source->getChunk(&data, false), 21376);
    Bytes bank(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 21376);
    fx_->setChunk(bank.data(), 21376, false);
    EXPECT_EQ(storageDisagreements(*fx_), "") << "bank";

    // A rate change re-expresses the frequencies in their new ranges.
    fx_->setSampleRate(96000.0f);
    EXPECT_EQ(storageDisagreements(*fx_), "") << "96 kHz";
}

TEST_F(CorePrograms, OldLevelWindowsAreClampedIntoTheLevelRange)
{
    // The converted window keeps inside -120..30 dB with its low end below its high end, and
    // stays the same through a further round trip.
    struct Case
    {
        float filterView, centre;
        float expectLow, expectHigh;
    };
    // A window wholly outside the range is moved in at full width: 1e6 with view 1 gives 30 - 40 =
    // -10 to 30. One that only overlaps an end is cut there: 25 with view 0 spans 15 to 35 and
    // becomes 15 to 30. At 3.4e38, adding or subtracting 10 is lost in float precision, yet the 20
    // dB width must survive.
    const Case cases[] = {
        {1, 1e6f, -10, 30},    // both ends above: the 40 dB window from the top
        {2, -1e6f, -120, -40}, // both below: the 80 dB window from the bottom
        {0, 25, 15, 30},       // only the high end above
        {1, -125, -120, -105}, // only the low end below
        {0, 3.4e38f, 10, 30},  // far beyond the float range's end
        {2, -30, -70, 10},     // inside: unchanged
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "view " << c.filterView << " centre " << c.centre);
        Bytes b = recordOfVersion(2, {{kFilterView, c.filterView}, {kDbRangeLow, c.centre}});
        fx_->setChunk(b.data(), 2672, true);
        // Within 1e-5 dB: the nearest value the level parameters reach.
        EXPECT_NEAR(fx_->getParameterReal(kDbRangeLow), c.expectLow, 1e-5f);
        EXPECT_NEAR(fx_->getParameterReal(kDbRangeHigh), c.expectHigh, 1e-5f);
        const Bytes saved = presetChunk(*fx_);
        // The saved record is already in the current form, so the conversion must not be applied
        // to its window a second time.
        EXPECT_EQ(reloaded(saved), saved);
    }
}

} // namespace
