// Host detection: the host application's bundle identifier and version, as the main bundle
// reports them, select the host-specific behaviour.
#include "hostTestUnit.h"

#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace
{

// The defaulted comparison lets one EXPECT_EQ check the whole set, so a rule that sets an extra
// flag fails just like one that misses its own.
struct Flags
{
    // The false defaults let a table row name just the flags it expects to be true; {} then means
    // that no rule matched.
    bool logic6 = false, logicOrGarageBand = false, auLab = false, sparkXL = false,
         digitalPerformer = false, dp41 = false;
    bool operator==(const Flags&) const = default;
};

Flags flagsOf(const hostTestEffect& e)
{
    // The values are matched to the fields by position. They are all bool, so a swapped pair would
    // still compile; keep this order equal to the declaration order.
    return {e.hostIsLogic6(),  e.hostIsLogicOrGarageBand(), e.hostIsAULab(),
            e.hostIsSparkXL(), e.hostIsDigitalPerformer(),  e.hostIsDP41()};
}

// GoogleTest finds this operator through the namespace of Flags and prints the flags by name when
// a comparison fails.
std::ostream& operator<<(std::ostream& os, const Flags& f)
{
    return os << "logic6 " << f.logic6 << " logic/gb " << f.logicOrGarageBand << " aulab "
              << f.auLab << " spark " << f.sparkXL << " dp " << f.digitalPerformer << " dp41 "
              << f.dp41;
}

class HostDetection : public ::testing::Test
{
protected:
    // The bundle information belongs to the process, not to a unit, so without this reset the next
    // test would start with the last host set here.
    void TearDown() override { PlatformResetMainBundleInfo(); }

    Flags detect(const char* id, const char* version)
    {
        // The identity is set before the unit is built, so the effect can see it from its
        // construction on.
        PlatformSetMainBundleInfo(id, version);
        HostTestUnit unit;
        return flagsOf(*unit.effect);
    }
};

TEST_F(HostDetection, TheFirstMatchingRuleSetsTheFlags)
{
    // A missing version matters differently per host: Digital Performer then gets no flag, while
    // Logic keeps logicOrGarageBand and loses just logic6. Versions 4.1.2 and 4.10 both count as
    // 4.1.
    const struct
    {
        const char* id;
        const char* version;
        Flags flags;
    } cases[] = {
        {nullptr, "6.0", {}},
        {"de.TCWorks.SparkXL", nullptr, {.sparkXL = true}},
        {"de.TCWorks.SparkXL2", "1.0", {}}, // equality, not a prefix
        {"com.motu.DigitalPerformer", "4.1.2", {.digitalPerformer = true, .dp41 = true}},
        {"com.motu.DigitalPerformer", "4.10", {.digitalPerformer = true, .dp41 = true}},
        {"com.motu.DigitalPerformer", "5.0", {.digitalPerformer = true}},
        {"com.motu.DigitalPerformer", nullptr, {}},
        {"com.apple.garageband", "1.0", {.logicOrGarageBand = true}},
        {"com.apple.logic.pro", nullptr, {.logicOrGarageBand = true}},
        {"de.emagic.Logic", "6.4.2", {.logic6 = true, .logicOrGarageBand = true}},
        {"de.emagic.Logic", "7.0", {.logicOrGarageBand = true}},
        {"de.emagic.Logic", nullptr, {.logicOrGarageBand = true}},
        {"com.apple.aulab", "1.0", {.auLab = true}},
        {"com.Apple.Logic", "6.0", {}}, // case-sensitive
        {"org.example.host", "6.0", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.id, c.version), c.flags)
            << (c.id ? c.id : "(no id)") << " " << (c.version ? c.version : "(no version)");
}

TEST_F(HostDetection, DigitalPerformer41ReportsContinuousParametersAsRates)
{
    PlatformSetMainBundleInfo("com.motu.DigitalPerformer", "4.1");
    HostTestUnit unit;
    AudioUnitParameterInfo info;
    UInt32 size = sizeof info;
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                   kAudioUnitScope_Global, hostTestEffect::kGain, &info, &size),
              noErr);
    // Gain is continuous and turns into Rate, while mode below has indexed values and must stay
    // Indexed.
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Rate);
    ASSERT_EQ(AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                   kAudioUnitScope_Global, hostTestEffect::kMode, &info, &size),
              noErr);
    EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Indexed);
}

TEST_F(HostDetection, HostBundleInfoCopiesIdentifierAndVersion)
{
    PlatformSetMainBundleInfo("com.example.host", "2.5");
    const char* id = nullptr;
    const char* version = nullptr;
    AudioEffectX::getHostBundleInfo(&id, &version);
    ASSERT_NE(id, nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(id, "com.example.host");
    EXPECT_STREQ(version, "2.5");
    // Both pointers still hold the earlier strings here, so the nulls below prove that the call
    // writes both outputs. Without an identifier even the version 2.5 is withheld.
    PlatformSetMainBundleInfo(nullptr, "2.5");
    AudioEffectX::getHostBundleInfo(&id, &version);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(version, nullptr);
}

} // namespace
