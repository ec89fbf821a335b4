// The factory presets against their table, and the user's "Init" preset in the preferences.
#include "coreTestSupport.h"

#include "bwPlatformHelpers.h"

#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{

// Compares loaded presets with a table of real values written out here, then follows the "Init"
// record through the preferences. Loading a preset writes the parameters of the current program,
// and the refresh flag decides whether the live filters and the oversampling follow. A saved
// "Init" record is read when an effect is built and when program 0 is loaded, so those tests store
// the record first and build the effect afterwards. They share a fixture that gives each test an
// empty preferences folder.
struct Band
{
    // Index into the filter types: 1 is the peaking EQ, 4 and 5 the two-pole lowpass and highpass,
    // 6 the bandreject, 9 the high shelf.
    int type;
    float frequency, gain, bandwidth, q;
    int stack;
    int on1, on2;
};
struct Preset
{
    const char* name;
    // Bands from slot 1 upwards. Slot 0 is the master gain, which a preset sets through values
    // instead.
    std::vector<Band> bands;
    std::map<int, float> values; // every other parameter stays at its default
};

// Eight narrow bandrejects at first + i * step, which are the odd harmonics when step is twice
// first: 50, 150 and so on to 750, or 60, 180 and so on to 900.
std::vector<Band> hum(float first, float step)
{
    std::vector<Band> bands;
    float f = first;
    for (int i = 0; i < 8; ++i, f += step)
        bands.push_back({6, f, 0, 0, 40, 0, 1, 1});
    return bands;
}

// Built at the first call and kept until the program ends, so the references the tests hold stay
// valid.
const std::vector<Preset>& presets()
{
    static const std::vector<Preset> table = {
        {"Init", {}, {}},
        {"MS Spread",
         {{1, 1300, 5, 4, 0.72f, 3, 1, 0},
          {1, 1300, -5, 4, 0.72f, 3, 0, 1},
          {3, 100, 0, 1, 0.72f, 1, 0, 1}},
         {{kViewMode, 1}, {kFftRes, 0}, {kOversample, 1}, {kStereoMode, 1}, {kClipType, 1}}},
        {"50Hz Hum Removal", hum(50, 100), {{kOversample, 0}}},
        {"60Hz Hum Removal", hum(60, 120), {{kOversample, 0}}},
        {"C Major Reso",
         {{1, 261.5538f, 40, 0.01f, 0, 2, 1, 1},
          {1, 329.62756f, 40, 0.01f, 0, 2, 1, 1},
          {1, 391.99542f, 40, 0.01f, 0, 2, 1, 1},
          {1, 523.25116f, 40, 0.01f, 0, 2, 1, 1},
          {4, 630, 4, 0.01f, 0, 3, 1, 1},
          {5, 220, 4, 0.01f, 0, 3, 1, 1}},
         {{bandParam(0, kBandGain), -12}, {kFftPosition, 0}, {kClipType, 2}}},
        {"Black Penta Reso",
         {{1, 277.18262f, 40, 0.01f, 0, 2, 1, 1},
          {1, 622.25397f, 40, 0.01f, 0, 2, 1, 1},
          {1, 369.99442f, 40, 0.01f, 0, 2, 1, 1},
          {1, 830.6094f, 40, 0.01f, 0, 2, 1, 1},
          {1, 466.8833f, 40, 0.01f, 0, 2, 1, 1},
          {4, 900, 4, 0.01f, 0, 3, 1, 1},
          {5, 230, 4, 0.01f, 0, 3, 1, 1}},
         {{bandParam(0, kBandGain), -15}, {kFftPosition, 0}, {kClipType, 2}}},
        {"Master EQ",
         {{5, 51, 4.5f, 0, 0, 0, 1, 1},
          {1, 180, -2, 1.3f, 0, 0, 1, 1},
          {9, 6200, 2.5f, 0, 0.71f, 3, 1, 1}},
         {{kOversample, 2}, {kClipType, 3}, {kFftRes, 2}, {kViewMode, 1}, {kFftDecay, 3}}},
        {"96dB Bandpass",
         {{5, 400, -5, 0.01f, 0, 3, 1, 1},
          {5, 266.66666f, 30, 0.01f, 0, 3, 1, 1},
          {4, 3400, -5, 0.01f, 0, 3, 1, 1},
          {4, 5100, 30, 0.01f, 0, 3, 1, 1}},
         {{kOversample, 0}, {bandParam(0, kBandGain), -2.5f}}},
    };
    return table;
}

// The real value a parameter holds after it was set to `real`: bottoms of the ranges where the
// table gives 0 (bandwidth, Q).
float expectedReal(bwKQ& fx, int index, float real)
{
    // Bandwidth and Q cannot go below 0.01, so a table entry of 0 is expected back as 0.01. For
    // other parameters the limit is minus infinity, which lets negative gains through.
    const float minimum =
        index >= kFirstBandParam && ((index - kFirstBandParam) % kParamsPerBand == kBandQ ||
                                     (index - kFirstBandParam) % kParamsPerBand == kBandBandwidth)
            ? 0.01f
            : -INFINITY;
    (void)fx;
    return real < minimum ? minimum : real;
}

TEST(CoreFactoryPresets, EveryPresetSetsWhatItsTableSays)
{
    // The same effect loads all eight presets in turn, so a value that one preset leaves behind
    // shows up as a wrong default in the next.
    auto fx = makeEffect();
    for (int p = 0; p < 8; ++p)
    {
        const Preset& preset = presets()[p];
        SCOPED_TRACE(preset.name);
        bool refresh = true;
        fx->loadFactoryPreset(p, &refresh);
        char name[29];
        fx->getProgramName(name);
        EXPECT_STREQ(name, preset.name);

        std::map<int, float> expected = preset.values;
        // The master gain counts as a filter: the hum presets have eight bands and expect 9.
        expected[kNumFilters] = static_cast<float>(1 + preset.bands.size());
        for (size_t b = 0; b < preset.bands.size(); ++b)
        {
            const Band& band = preset.bands[b];
            // The first band of the table belongs in slot 1, after the master gain.
            const int k = static_cast<int>(b) + 1;
            expected[bandParam(k, kBandType)] = static_cast<float>(band.type);
            expected[bandParam(k, kBandBypass)] = 0;
            expected[bandParam(k, kBandFreq)] = band.frequency;
            expected[bandParam(k, kBandGain)] = band.gain;
            expected[bandParam(k, kBandBandwidth)] = band.bandwidth;
            expected[bandParam(k, kBandQ)] = band.q;
            expected[bandParam(k, kBandStack)] = static_cast<float>(band.stack);
            expected[bandParam(k, kBandOnCh1)] = static_cast<float>(band.on1);
            expected[bandParam(k, kBandOnCh2)] = static_cast<float>(band.on2);
        }
        for (int i = 0; i < kNumParams; ++i)
        {
            if (isAbsentParam(i))
                continue;
            const auto it = expected.find(i);
            if (it == expected.end())
            {
                // Compares the normalised values exactly, since a parameter the preset does not
                // mention should hold the very number of its default.
                EXPECT_EQ(fx->getParameter(i), fx->getParameterDefault(i)) << i;
                continue;
            }
            const float want = expectedReal(*fx, i, it->second);
            // The normalised form stored is the parameter's mapping of the real value.
            EXPECT_NEAR(fx->getParameterReal(i), want, std::fabs(want) * 2e-6f + 1e-7f) << i;
        }
        // The live objects follow the loaded values.
        EXPECT_EQ(fx->numLiveFilters(), 1 + static_cast<int>(preset.bands.size()));
        // The parameter holds an index, not the factor: 0, 1 and 2 stand for 1x, 2x and 4x.
        const int factors[3] = {1, 2, 4};
        EXPECT_EQ(fx->oversamplingFactor(),
                  factors[static_cast<int>(fx->getParameterReal(kOversample))]);
        // The bank holds the same program.
        char bankName[29];
        fx->getProgramNameIndexed(0, p, bankName);
        EXPECT_STREQ(bankName, p == 0 ? "Init" : preset.name);
    }
}

TEST(CoreFactoryPresets, TheBankRecordsAreThePresets)
{
    auto fx = makeEffect();
    // Starts at 1 because the loads write into record 0, which therefore cannot serve as a
    // reference.
    for (int p = 1; p < 8; ++p)
    {
        bool refresh = false;
        fx->loadFactoryPreset(p, &refresh);
        void* data = nullptr;
        fx->getChunk(&data, true);
        // Record 0 is renamed by every load; the values match the constructor's record p.
        const bwKQProgram& record = fx->programRecord(p);
        // The values start 48 bytes into the program chunk. The comparison is bit for bit, so both
        // ways of building a preset must give identical floats.
        EXPECT_EQ(
            std::memcmp(static_cast<const char*>(data) + 48, record.values, sizeof record.values),
            0)
            << p;
    }
}

TEST(CoreFactoryPresets, IndicesOutsideTheTableOnlyReset)
{
    for (int index : {8, -1, 1000})
    {
        auto fx = makeEffect();
        bool refresh = true;
        // Preset 6 comes first because it differs from the defaults in what is checked below: it
        // has four filters and 4x oversampling.
        fx->loadFactoryPreset(6, &refresh);
        // A name that belongs to no preset shows that the reset leaves the name alone.
        fx->setProgramName("Kept");
        fx->loadFactoryPreset(index, &refresh);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(fx->getParameter(i), fx->getParameterDefault(i)) << i;
        char name[29];
        fx->getProgramName(name);
        EXPECT_STREQ(name, "Kept");
        EXPECT_EQ(fx->oversamplingFactor(), 2);
        EXPECT_EQ(fx->numLiveFilters(), 1);
    }
}

TEST(CoreFactoryPresets, WithoutRefreshNothingLiveChanges)
{
    auto fx = makeEffect();
    bool refresh = false;
    fx->loadFactoryPreset(2, &refresh);
    EXPECT_EQ(fx->numLiveFilters(), 1);
    EXPECT_EQ(fx->oversamplingFactor(), 2);
    // The parameters have changed although the live side has not: 1 + 8 filters are stored while
    // one is running. The preset's 1x oversampling is likewise not in force yet.
    EXPECT_EQ(fx->getParameterReal(kNumFilters), 9.0f);
}

TEST(CoreFactoryPresets, AddPresetFilterStopsAtSixtyThreeBands)
{
    auto fx = makeEffect();
    // More calls than there are slots, so the last ones must leave the count at 63, the highest
    // value the parameter has.
    for (int i = 0; i < 70; ++i)
        fx->addPresetFilter(1, false, 100.0f, 1.0f, 1.0f, 1.0f, 0, true, true);
    EXPECT_EQ(fx->getParameterReal(kNumFilters), 63.0f);
    EXPECT_EQ(fx->getParameterReal(bandParam(63, kBandType)), 1.0f);
    // The live filters are counted after a resume, which builds them from the stored parameters.
    fx->resume();
    EXPECT_EQ(fx->numLiveFilters(), 63);
}

// The user's "Init" preset, with the preferences in a temporary XDG_CONFIG_HOME.
class CoreInitPreset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bwkq-init-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        PlatformSetPreferencesFolder("");
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        // The cache is dropped after the variable is set, so that values read from an earlier
        // folder cannot reach this test.
        PlatformResetPreferencesCache();
        // Starts the alert list empty, which the count in the test of the newer record depends on.
        PlatformClearAlerts();
    }
    void TearDown() override
    {
        unsetenv("XDG_CONFIG_HOME");
        // Puts back the folder the other tests use before the temporary one is deleted.
        PlatformSetPreferencesFolder(testPreferencesFolder());
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
};

TEST_F(CoreInitPreset, ASavedInitPresetIsProgramZeroOfTheNextEffect)
{
    {
        auto fx = makeEffect();
        bool refresh = true;
        fx->loadFactoryPreset(6, &refresh);
        // Departs from the preset, which has -2 dB in slot 2, so the check below can tell the
        // saved record from plain preset 6.
        setReal(*fx, bandParam(2, kBandGain), -3.5f);
        fx->setProgramName("My Start");
        fx->saveInitPreset();
    }
    EXPECT_TRUE(std::filesystem::exists(folder_ + "/com.brimwell.bwKQ.plist"));
    auto fx = makeEffect();
    char name[29];
    fx->getProgramName(name);
    EXPECT_STREQ(name, "My Start");
    fx->getProgramNameIndexed(0, 0, name);
    EXPECT_STREQ(name, "My Start");
    EXPECT_NEAR(fx->getParameterReal(bandParam(2, kBandGain)), -3.5f, 1e-5f);
    // Preset 6 has three bands, which makes 4 with the master gain. Its oversampling index 2 gives
    // the factor 4.
    EXPECT_EQ(fx->getParameterReal(kNumFilters), 4.0f);
    EXPECT_EQ(fx->oversamplingFactor(), 4);
    EXPECT_EQ(fx->numLiveFilters(), 4);
    // Loading program 0 again applies it again.
    bool refresh = true;
    // Preset 3 has nine filters and another name, so the checks that follow can pass only if
    // loading program 0 applies the saved record again.
    fx->loadFactoryPreset(3, &refresh);
    fx->loadFactoryPreset(0, &refresh);
    fx->getProgramName(name);
    EXPECT_STREQ(name, "My Start");
    EXPECT_EQ(fx->numLiveFilters(), 4);
}

TEST_F(CoreInitPreset, StoredValuesOfOtherLengthsAreIgnored)
{
    // One byte longer than a record of 2672, so that the length 2673 still reads inside the
    // buffer.
    std::vector<unsigned char> bytes(2673, 0);
    bytes[3] = 3;
    // One byte short, one byte over, far too short and empty. Were the zero-filled values
    // accepted, parameters such as the oversampling, with a default of 0.5, would fail the
    // comparison.
    for (int length : {2671, 2673, 100, 0})
    {
        SCOPED_TRACE(length);
        setPreferenceData("bwKQ", "Init", bytes.data(), length);
        auto fx = makeEffect();
        char name[29];
        fx->getProgramName(name);
        EXPECT_STREQ(name, "Init");
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_EQ(fx->getParameter(i), fx->getParameterDefault(i)) << i;
    }
}

TEST_F(CoreInitPreset, AStoredValueThatIsNotDataIsIgnored)
{
    CFStringRef domain = CFSTR("com.brimwell.bwKQ");
    // Stores a string under the key where a data object is expected, so the type has to be checked
    // before the bytes are read.
    CFPreferencesSetAppValue(CFSTR("Init"), CFSTR("not a record"), domain);
    CFPreferencesAppSynchronize(domain);
    auto fx = makeEffect();
    char name[29];
    fx->getProgramName(name);
    EXPECT_STREQ(name, "Init");
}

TEST_F(CoreInitPreset, ANewerStoredRecordWarnsOnce)
{
    std::vector<unsigned char> bytes;
    {
        auto fx = makeEffect();
        void* data = nullptr;
        fx->getChunk(&data, true);
        // Copies the record while the effect that supplied the pointer still exists. The 2672
        // bytes are the 48 before the values and 2624 of values.
        bytes.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 2672);
    }
    // Raising this byte to 9 is what makes the record count as newer. The length stays right, so
    // the length check does not reject it first.
    bytes[3] = 9;
    setPreferenceData("bwKQ", "Init", bytes.data(), 2672);
    auto first = makeEffect();
    auto second = makeEffect();
    // Both effects met the same record when they were built, yet one alert is expected for the two
    // together.
    EXPECT_EQ(PlatformAlerts().size(), 1u);
}

} // namespace
