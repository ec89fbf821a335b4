// The title menu's two actions on the effect, carried out through the product's editor in an
// open window: the confirmed "Init" preset and removing all filters.
#include <gtest/gtest.h>

#include <string>

#include "bwKQProgram.h"
#include "bwKQTitle.h"
#include "bwPlatformHelpers.h"
#include "window_support.h"

using testkit::FrameDriver;

namespace
{

const CPoint kOnBar(50, 410);
const char* const kInitMessage =
    "The current settings will be used as\n'Init' preset in newly created bwKQ instances.\n\n"
    "Do you want to overwrite the Init preset?";

// A unit of the equaliser with its editor open in a window, as a host opens them.
class TitleEditor : public windowtest::EditorWindow
{
protected:
    void SetUp() override
    {
        openWindow();
        driver->idle();
    }

    void choose(const char* entry)
    {
        harness.answerMenusWith(entry);
        EXPECT_TRUE(driver->click(kOnBar)) << entry;
    }
};

} // namespace

TEST_F(TitleEditor, TheWindowsTitleBarCarriesTheEffectsVersion)
{
    CView* view = editor->getFrame()->getViewAt(kOnBar);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isTypeOf("bwKQTitle"));
    EXPECT_EQ(static_cast<bwKQTitle*>(view)->getVersion(), fx->getVendorVersion());
}

TEST_F(TitleEditor, RemoveAllFiltersLeavesOneBandAtZeroDecibels)
{
    fx->setParameterReal(kNumFilters, 12.0f);
    fx->setParameterReal(kFirstBandParam + int(kBandGain), 9.0f);
    ASSERT_EQ(fx->getParameterReal(kNumFilters), 12.0f);

    choose("Remove all filters");

    EXPECT_EQ(fx->getParameterReal(kNumFilters), 1.0f);
    EXPECT_EQ(fx->getParameterReal(kFirstBandParam + int(kBandGain)), 0.0f);
    EXPECT_TRUE(harness.alerts().empty());
}

TEST_F(TitleEditor, SavingTheInitPresetAsksFirstAndACancelStoresNothing)
{
    const unsigned char marker[3] = {1, 2, 3};
    setPreferenceData("bwKQ", "Init", marker, sizeof marker);

    harness.answerAlerts([](const PlatformAlert&) { return kAlertStdAlertCancelButton; });
    choose("Save current preset as 'Init'");

    const auto alerts = harness.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].headline, "Save current bwKQ settings as 'Init' preset");
    EXPECT_EQ(alerts[0].message, kInitMessage);
    EXPECT_TRUE(alerts[0].hasCancel);
    EXPECT_EQ(alerts[0].type, kAlertNoteAlert);
    unsigned char buffer[16] = {};
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", buffer, sizeof buffer), 3);
    EXPECT_EQ(buffer[2], 3);

    harness.answerAlerts([](const PlatformAlert&) { return kAlertStdAlertOKButton; });
    choose("Save current preset as 'Init'");
    EXPECT_EQ(harness.alerts().size(), 2u);
    unsigned char record[4096];
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", record, sizeof record), kProgramRecordSize);
}

TEST_F(TitleEditor, TheAboutBoxShownWhenTheWindowClosesIsReleasedWithTheBar)
{
    choose("About Brimwell bwKQ v1.3.2");
    ASSERT_NE(editor->getFrame()->getModalView(), nullptr);
    EXPECT_TRUE(editor->getFrame()->getModalView()->isTypeOf("bwTextSplash"));
    driver.reset();
    editor->close(); // the address sanitizer reports a leak or a second release
    EXPECT_EQ(editor->getFrame(), nullptr);
    // The editor opens again with a working title bar.
    editor->open(window.window());
    driver = std::make_unique<FrameDriver>(editor->getFrame());
    driver->idle();
    choose("About Brimwell bwKQ v1.3.2");
    EXPECT_NE(editor->getFrame()->getModalView(), nullptr);
}
