// The title menu's two actions on the effect, carried out through the product's editor in an
// open window: the confirmed "Init" preset and removing all filters.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <AudioUnit/AudioUnitCarbonView.h>

#include "ComponentBase.h"
#include "bwKQ.h"
#include "bwKQParamIds.h"
#include "bwKQProgram.h"
#include "bwKQTitle.h"
#include "bwKQeditor.h"
#include "bwPlatformHelpers.h"
#include "testkit.h"

using testkit::FrameDriver;
using testkit::OffscreenWindow;

// The view component's entry of the editor library.
extern "C" ComponentResult bwKQeditorEntry(ComponentParameters* params, void* storage);

namespace {

const CPoint kOnBar(50, 410);
const char* const kInitMessage =
    "The current settings will be used as\n'Init' preset in newly created bwKQ instances.\n\n"
    "Do you want to overwrite the Init preset?";

// The equaliser and its view registered as components, once per process.
AudioComponent effectComponent()
{
    static const AudioComponent component = [] {
        const ComponentDescription desc{kAudioUnitType_Effect, 0x624B5120 /* 'bKQ ' */,
                                        0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<bwKQ>::Dispatch,
                                      "Brimwell: bwKQ", 0x00010302);
    }();
    return component;
}

Component viewComponent()
{
    static const Component component = [] {
        const ComponentDescription desc{kAudioUnitCarbonViewComponentType, 0x624B5120,
                                        0x4272576C, 0, 0};
        return RegisterComponentEntry(&desc, &bwKQeditorEntry, "Brimwell: bwKQ view", 0x00010302);
    }();
    return component;
}

// A unit of the equaliser with its editor open in a window, as a host opens them.
class TitleEditor : public ::testing::Test
{
protected:
    TitleEditor() : window(720, 445)
    {
        EXPECT_EQ(AudioComponentInstanceNew(effectComponent(), &unit), noErr);
        void* object = nullptr;
        UInt32 size = sizeof object;
        EXPECT_EQ(AudioUnitGetProperty(unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0,
                                       &object, &size),
                  noErr);
        effect = dynamic_cast<bwKQ*>(static_cast<AudioEffectX*>(object));
        view = OpenComponent(viewComponent());
        const Float32Point place{0, 0}, offered{720, 445};
        ControlRef pane = nullptr;
        EXPECT_EQ(AudioUnitCarbonViewCreate(view, unit, window.window(), nullptr, &place, &offered, &pane),
                  noErr);
        editor = static_cast<bwKQeditor*>(GetComponentInstanceStorage(view));
        driver = std::make_unique<FrameDriver>(editor->getFrame());
        driver->idle();
    }
    ~TitleEditor() override
    {
        driver.reset();
        CloseComponent(view);
        AudioComponentInstanceDispose(unit);
    }

    void choose(const char* entry)
    {
        harness.answerMenusWith(entry);
        EXPECT_TRUE(driver->click(kOnBar)) << entry;
    }

    testkit::Harness harness;
    OffscreenWindow window;
    AudioUnit unit = nullptr;
    bwKQ* effect = nullptr;
    ComponentInstance view = nullptr;
    bwKQeditor* editor = nullptr;
    std::unique_ptr<FrameDriver> driver;
};

} // namespace

TEST_F(TitleEditor, TheWindowsTitleBarCarriesTheEffectsVersion)
{
    CView* view = editor->getFrame()->getViewAt(kOnBar);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isTypeOf("bwKQTitle"));
    EXPECT_EQ(static_cast<bwKQTitle*>(view)->getVersion(), effect->getVendorVersion());
}

TEST_F(TitleEditor, RemoveAllFiltersLeavesOneBandAtZeroDecibels)
{
    effect->setParameterReal(kNumFilters, 12.0f);
    effect->setParameterReal(kFirstBandParam + int(kBandGain), 9.0f);
    ASSERT_EQ(effect->getParameterReal(kNumFilters), 12.0f);

    choose("Remove all filters");

    EXPECT_EQ(effect->getParameterReal(kNumFilters), 1.0f);
    EXPECT_EQ(effect->getParameterReal(kFirstBandParam + int(kBandGain)), 0.0f);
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
