// The platform helpers: alerts, preference data and opening addresses, observed through the
// platform's test hooks.
#include "bwPlatformHelpers.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Tests start from reset platform state with a preference folder of their own. Standard error is
// already being captured when a test body begins, and TearDown ends that capture, so a test that
// ends it early has to start another before it returns.
class PlatformHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is chosen after the reset, so the choice is made on the fresh state and the
        // preference calls in the tests work inside folder_.
        PlatformTestReset();
        PlatformSetPreferencesFolder(folder_.path());
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        // The text is thrown away, but the call is needed: googletest allows one stderr capturer
        // at a time, and the next SetUp would abort if this one were still active.
        testing::internal::GetCapturedStderr();
        PlatformTestReset();
    }
    PlatformScopedPreferencesFolder folder_;
};

TEST_F(PlatformHelpers, AlertWithoutHeadlineSaysErrorAndWithoutMessageShowsNothing)
{
    // A null message gives -1 and records no alert, although the flag 1 would otherwise ask for a
    // Cancel button.
    EXPECT_EQ(showAlert(0, nullptr, "Headline", 1), -1);
    EXPECT_TRUE(PlatformAlerts().empty());
    EXPECT_EQ(showAlert(0, "Something failed.", nullptr, 0), 1);
    auto alerts = PlatformAlerts();
    // ASSERT leaves the test here if the list is empty, before alerts[0] could read past its end.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].headline, "Error!");
    EXPECT_EQ(alerts[0].message, "Something failed.");
}

TEST_F(PlatformHelpers, AlertFlagsChooseIconAndButtons)
{
    // The rows treat flags as bits: 1 adds Cancel and turns the unanswered result into 2, 4 picks
    // the note icon, 8 the stop icon, and 2 alone changes nothing. In 12 = 8 + 4 the stop icon
    // wins; 5 = 4 + 1 gives the note icon, a Cancel button and the answer 2.
    struct Case
    {
        int32_t flags;
        AlertType type;
        bool cancel;
        int32_t defaultAnswer;
    } cases[] = {
        {0, kAlertPlainAlert, false, 1}, {2, kAlertPlainAlert, false, 1},
        {1, kAlertPlainAlert, true, 2},  {4, kAlertNoteAlert, false, 1},
        {5, kAlertNoteAlert, true, 2},   {8, kAlertStopAlert, false, 1},
        {12, kAlertStopAlert, false, 1}, {9, kAlertStopAlert, true, 2},
    };
    for (const Case& c : cases)
    {
        // Without this the list would grow from row to row and the size check of 1 would fail on
        // the second one.
        PlatformClearAlerts();
        EXPECT_EQ(showAlert(0, "message", "headline", c.flags), c.defaultAnswer) << c.flags;
        auto alerts = PlatformAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        const PlatformAlert& a = alerts[0];
        EXPECT_EQ(a.type, c.type) << c.flags;
        EXPECT_EQ(a.hasCancel, c.cancel) << c.flags;
        EXPECT_EQ(a.okText, "OK");
        if (c.cancel)
        {
            EXPECT_EQ(a.cancelText, "Cancel");
        }
        EXPECT_FALSE(a.hasOther);
        EXPECT_FALSE(a.hasHelp);
        EXPECT_TRUE(a.movable);
        // OK remains the default button even in the rows whose unanswered result is 2, so the
        // highlighted button and the returned default are two separate facts.
        EXPECT_EQ(a.defaultButton, kAlertStdAlertOKButton);
        EXPECT_EQ(a.cancelButton, c.cancel ? kAlertStdAlertCancelButton : 0);
        EXPECT_EQ(a.position, kWindowDefaultPosition);
    }
}

TEST_F(PlatformHelpers, AlertAnswerComesFromTheResponderAndTextsAreCut)
{
    // Flags 5 answer 2 when no responder is set, so the 1 expected here can only come from the
    // responder's OK.
    PlatformSetAlertResponder([](const PlatformAlert&) { return kAlertStdAlertOKButton; });
    EXPECT_EQ(showAlert(0, "overwrite?", "Save", 5), 1);
    PlatformSetAlertResponder([](const PlatformAlert&) { return kAlertStdAlertCancelButton; });
    EXPECT_EQ(showAlert(0, "overwrite?", "Save", 5), 2);
    // 400 characters come back as 255 in both texts. back() picks the newest alert, because the
    // two calls above have already recorded theirs.
    std::string longText(400, 'x');
    showAlert(0, longText.c_str(), longText.c_str(), 0);
    EXPECT_EQ(PlatformAlerts().back().message.size(), 255u);
    EXPECT_EQ(PlatformAlerts().back().headline.size(), 255u);
}

TEST_F(PlatformHelpers, AlertOffTheMainThreadTakesTheDefaultAtOnce)
{
    PlatformSetAlertResponder([](const PlatformAlert&) { return kAlertStdAlertOKButton; });
    int32_t answer = 0;
    // The immediate join orders the thread's write to answer before the read below. The responder
    // would press OK, which gives 1, so the expected 2 shows that it was not consulted.
    std::thread([&] { answer = showAlert(0, "newer version", "Warning!", 5); }).join();
    EXPECT_EQ(answer, 2);
    // The alert is still recorded, marked as raised away from the main thread.
    ASSERT_EQ(PlatformAlerts().size(), 1u);
    EXPECT_FALSE(PlatformAlerts()[0].onMainThread);
}

TEST_F(PlatformHelpers, PreferenceDataFitsOrIsLeftAlone)
{
    // The buffer below holds 2672 bytes. 2671 and 2672 stored bytes fit and return their own
    // length; 2673 is one too many and returns 0 instead of a shortened copy.
    struct Case
    {
        size_t stored;
        int32_t expected;
    } cases[] = {{2671, 2671}, {2672, 2672}, {2673, 0}, {100, 100}};
    for (const Case& c : cases)
    {
        std::vector<unsigned char> value(c.stored);
        // The pattern starts 1, 32, 63 and wraps at a byte: i = 9 gives 280 - 256 = 24. As 31 is
        // odd, it repeats only after 256 bytes, so a copy shifted by a few bytes would not compare
        // equal.
        for (size_t i = 0; i < value.size(); ++i)
            value[i] = static_cast<unsigned char>(i * 31 + 1);
        setPreferenceData("bwKQ", "Init", value.data(), static_cast<int32_t>(value.size()));
        std::vector<unsigned char> buffer(2672, 0xEE);
        EXPECT_EQ(getPreferenceData("bwKQ", "Init", buffer.data(), 2672), c.expected) << c.stored;
        if (c.expected)
        {
            EXPECT_EQ(std::memcmp(buffer.data(), value.data(), value.size()), 0) << c.stored;
            // A full buffer has no byte after the value, so index 2672 would be out of range. With
            // 2671 stored, the last byte of the buffer must still hold the filler.
            if (c.stored < 2672)
            {
                EXPECT_EQ(buffer[c.stored], 0xEE) << c.stored;
            }
        }
        else
        {
            EXPECT_EQ(buffer, std::vector<unsigned char>(2672, 0xEE)) << "buffer untouched";
        }
    }
    unsigned char buffer[4];
    EXPECT_EQ(getPreferenceData("bwKQ", "Absent", buffer, 4), 0);
    EXPECT_EQ(getPreferenceData("bwKQ", nullptr, buffer, 4), 0);
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", nullptr, 4), 0);
    // The short name passed to the helpers becomes the end of a longer domain, and that domain
    // names the property list in the folder.
    EXPECT_EQ(PlatformPreferencesPath(CFSTR("com.brimwell.bwKQ")),
              folder_.path() + "/com.brimwell.bwKQ.plist");
}

// The domain stays "com.brimwell.bwKQ" byte for byte: the users' stored presets are found under
// it, whatever else the product's identity says.
TEST_F(PlatformHelpers, TheProductsPreferencesAreOneListNamedAfterItsDomain)
{
    // sizeof counts the closing zero, so 15 bytes are stored for 14 characters, and the comparison
    // at the end includes that zero.
    const char record[] = "an Init record";
    setPreferenceData("bwKQ", "Init", record, sizeof record);
    std::vector<std::string> lists; // property lists only; the platform keeps a lock file beside
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
        if (entry.path().extension() == ".plist")
            lists.push_back(entry.path().filename().string());
    EXPECT_EQ(lists, std::vector<std::string>{"com.brimwell.bwKQ.plist"});

    PlatformResetPreferencesCache();
    // Reading through CFPreferences instead of getPreferenceData pins the key and the domain
    // themselves; a wrong name shared by both helpers would otherwise go unnoticed. The Copy call
    // gives the test a reference that it must release.
    CFPropertyListRef stored = CFPreferencesCopyAppValue(CFSTR("Init"), CFSTR("com.brimwell.bwKQ"));
    ASSERT_NE(stored, nullptr);
    // The type has to be known before the cast, since the CFData calls below are valid only on a
    // CFData object.
    ASSERT_EQ(CFGetTypeID(stored), CFDataGetTypeID());
    const auto data = static_cast<CFDataRef>(stored);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                          static_cast<size_t>(CFDataGetLength(data))),
              std::string(record, sizeof record));
    CFRelease(stored);
}

TEST_F(PlatformHelpers, AValueThatIsNotDataReadsAsAbsent)
{
    CFPreferencesSetAppValue(CFSTR("Init"), CFSTR("a string, not a record"),
                             CFSTR("com.brimwell.bwKQ"));
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("com.brimwell.bwKQ")));
    unsigned char buffer[2672];
    // The filler makes a write visible: a refused value must return 0 and also leave the buffer as
    // it was.
    std::memset(buffer, 0x11, sizeof buffer);
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 0x11);
}

TEST_F(PlatformHelpers, AnotherInstanceSeesStoredBytesAtOnce)
{
    const char record[] = "stored by one instance";
    setPreferenceData("bwKQ", "Init", record, sizeof record);
    PlatformResetPreferencesCache(); // as a fresh process would start
    // The stored bytes include the closing zero, 23 in all, so the buffer can be compared as a C
    // string after the read.
    char buffer[64] = {};
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", buffer, sizeof buffer),
              static_cast<int32_t>(sizeof record));
    EXPECT_STREQ(buffer, record);
    setPreferenceData("bwKQ", "Init", nullptr, 5); // refused: nothing changes
    EXPECT_EQ(getPreferenceData("bwKQ", "Init", buffer, sizeof buffer),
              static_cast<int32_t>(sizeof record));
}

TEST_F(PlatformHelpers, AFailingSaveStaysSilentToTheCallerButSaysWhyOnStandardError)
{
    // A regular file stands where the preference folder should be made.
    const std::string blocker = folder_.path() + "/blocker";
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The blocker is a regular file, so no folder can be made beneath it and the save must fail.
    PlatformSetPreferencesFolder(blocker + "/prefs");
    testing::internal::GetCapturedStderr(); // what the fixture captured so far
    testing::internal::CaptureStderr();
    const char record[] = "an Init record";
    setPreferenceData("bwKQ", "Init", record, sizeof record);
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr(); // for the fixture's TearDown
    // The whole text is compared, so the message must name both the list that was not saved and
    // the folder that could not be made, with the system's reason last.
    EXPECT_EQ(said, "CFPreferences: cannot save " + blocker + "/prefs/com.brimwell.bwKQ.plist" +
                        ": cannot make the folder " + blocker + "/prefs: Not a directory\n");
}

TEST_F(PlatformHelpers, OpenAddressesAndTheInstalledManual)
{
    openURL("https://www.brimwell.example/bwkq/updatecheck.php?version=66306");
    openInstalledDocument("Brimwell/bwKQ/bwKQ.pdf");
    openURL("not a url"); // a space: opens nothing
    openURL(nullptr);
    openInstalledDocument("My Manuals/bwKQ.pdf");
    auto opened = PlatformOpenedURLs();
    // Five calls leave two entries: the address with a space, the null one and the document path
    // with a space open nothing. The relative path of the manual is placed under /Applications.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://www.brimwell.example/bwkq/updatecheck.php?version=66306");
    EXPECT_EQ(opened[1], "file:/Applications/Brimwell/bwKQ/bwKQ.pdf");
}

} // namespace
