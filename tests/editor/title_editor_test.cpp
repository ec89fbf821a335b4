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
        driver_->idle();
    }

    void choose(const char* entry)
    {
        harness_.answerMenusWith(entry);
        EXPECT_TRUE(driver_->click(kOnBar)) << entry;
    }
};

} // namespace

TEST_F(TitleEditor, TheWindowsTitleBarCarriesTheEffectsVersion)
{
    CView* view = editor_->getFrame()->getViewAt(kOnBar);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isTypeOf("bwKQTitle"));
    EXPECT_EQ(static_cast<bwKQTitle*>(view)->getVersion(), fx_->getVendorVersion());
}

TEST_F(TitleEditor, RemoveAllFiltersLeavesOneBandAtZeroDecibels)
{
    fx_->setParameterReal(kNumFilters, 12.0f);
    fx_->setParameterReal(kFirstBandParam + int(kBandGain), 9.0f);
    ASSERT_EQ(fx_->getParameterReal(kNumFilters), 12.0f);

    choose("Remove all filters");

    EXPECT_EQ(fx_->getParameterReal(kNumFilters), 1.0f);
    EXPECT_EQ(fx_->getParameterReal(kFirstBandParam + int(kBandGain)), 0.0f);
    EXPECT_TRUE(harness_.alerts().empty());
}

TEST_F(TitleEditor, SavingTheInitPresetAsksFirstAndACancelStoresNothing)
{
    const unsigned char marker[3] = {1, 2, 3};
    setPreferenceData("bwKQ", "Init", marker, sizeof marker);

    harness_.answerAlerts([](const PlatformAlert&) { return kAlertStdAlertCancelButton; });
    choose("Save current preset as 'Init'");

    const auto alerts = harness_.alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].headline, "Save current bwKQ settings as 'Init' preset");
    EXPECT_EQ(alerts[0].message, kInitMessage);
    EXPECT_TRUE(alerts[0].hasCancel);
    EXPECT_EQ(alerts[0].type, kAlertNoteAlert);
    unsigned char buffer[16] = {};
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", buffer, sizeof buffer), 3);
    EXPECT_EQ(buffer[2], 3);

    harness_.answerAlerts([](const PlatformAlert&) { return kAlertStdAlertOKButton; });
    choose("Save current preset as 'Init'");
    EXPECT_EQ(harness_.alerts().size(), 2u);
    unsigned char record[4096];
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", record, sizeof record), kProgramRecordSize);
}

TEST_F(TitleEditor, TheAboutBoxShownWhenTheWindowClosesIsReleasedWithTheBar)
{
    choose("About Brimwell bwKQ v1.3.2");
    ASSERT_NE(editor_->getFrame()->getModalView(), nullptr);
    EXPECT_TRUE(editor_->getFrame()->getModalView()->isTypeOf("bwTextSplash"));
    driver_.reset();
    editor_->close(); // the address sanitizer reports a leak or a second release
    EXPECT_EQ(editor_->getFrame(), nullptr);
    // The editor opens again with a working title bar.
    editor_->open(window_.window());
    driver_ = std::make_unique<FrameDriver>(editor_->getFrame());
    driver_->idle();
    choose("About Brimwell bwKQ v1.3.2");
    EXPECT_NE(editor_->getFrame()->getModalView(), nullptr);
}
