// Standard alerts: recorded with their texts and buttons, answered by the responder on the main
// thread or by the default answer, never blocking on any thread.
#include <Carbon/Carbon.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{

// Checks StandardAlert through its button result, the line it prints on stderr and the list
// PlatformAlerts returns. The alert state is shared by the whole process, so the fixture resets it
// before and after a test; the alert counts and the installed responder depend on that. Tests
// build Pascal strings and button parameters with small helpers, raise alerts while stderr is
// captured, then compare the hit button with the recorded alerts.
class AlertTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformTestReset(); }
    void TearDown() override { PlatformTestReset(); }
};

// A Pascal string of a C string.
struct Pascal
{
    explicit Pascal(const char* text)
    {
        // The first byte holds the length and no terminator follows, so "question" starts with 8.
        // The text must not exceed 255 characters, the most that one length byte can count.
        bytes[0] = static_cast<unsigned char>(std::strlen(text));
        std::memcpy(bytes + 1, text, bytes[0]);
    }
    Str255 bytes;
};

AlertStdAlertParamRec okCancel()
{
    AlertStdAlertParamRec p = {};
    p.movable = true;
    // The default texts are special constants cast to a pointer type, not addresses of strings, so
    // they must not be dereferenced.
    p.defaultText = reinterpret_cast<ConstStringPtr>(kAlertDefaultOKText);
    p.cancelText = reinterpret_cast<ConstStringPtr>(kAlertDefaultCancelText);
    p.defaultButton = kAlertStdAlertOKButton;
    p.cancelButton = kAlertStdAlertCancelButton;
    return p;
}

TEST_F(AlertTest, RecordsTextsAndButtonsAndAnswersCancelByDefault)
{
    Pascal headline("Save \x8A"), message("Line one\nLine two"); // 0x8A: a-umlaut in Mac Roman
    AlertStdAlertParamRec params = okCancel();
    SInt16 hit = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(StandardAlert(kAlertNoteAlert, headline.bytes, message.bytes, &params, &hit), noErr);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hit, kAlertStdAlertCancelButton);
    // The Mac Roman byte 0x8A comes out as the UTF-8 pair C3 A4, and the newline is printed as a
    // backslash and n, which keeps the alert on one line.
    EXPECT_EQ(printed, "StandardAlert: note \"Save \xC3\xA4\" \"Line one\\nLine two\" [\"OK\", "
                       "\"Cancel\"] -> \"Cancel\"\n");
    auto alerts = PlatformAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].type, kAlertNoteAlert);
    EXPECT_EQ(alerts[0].headline, "Save \xC3\xA4");
    EXPECT_TRUE(alerts[0].hasCancel);
    EXPECT_TRUE(alerts[0].movable);
    EXPECT_TRUE(alerts[0].onMainThread);
    EXPECT_EQ(alerts[0].answer, kAlertStdAlertCancelButton);
}

TEST_F(AlertTest, OkOnlyAlertAnswersOkAndTextIsNeverAFormat)
{
    Pascal headline("%s%n%x"), message("100% sure");
    SInt16 hit = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(StandardAlert(kAlertPlainAlert, headline.bytes, message.bytes, nullptr, &hit), noErr);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hit, kAlertStdAlertOKButton);
    EXPECT_NE(printed.find("\"%s%n%x\" \"100% sure\" [\"OK\"] -> \"OK\""), std::string::npos);
    // 7 is no known alert type, so the call is refused with paramErr.
    EXPECT_EQ(StandardAlert(7, headline.bytes, message.bytes, nullptr, &hit), paramErr);
}

TEST_F(AlertTest, ResponderAnswersOnTheMainThreadOnly)
{
    int asked = 0;
    PlatformSetAlertResponder(
        [&](const PlatformAlert& a)
        {
            ++asked;
            return a.headline == "pick other" ? kAlertStdAlertOtherButton : kAlertStdAlertOKButton;
        });
    Pascal headline("question"), message("m");
    AlertStdAlertParamRec params = okCancel();
    SInt16 hit = 0;
    testing::internal::CaptureStderr();
    StandardAlert(kAlertStopAlert, headline.bytes, message.bytes, &params, &hit);
    EXPECT_EQ(hit, kAlertStdAlertOKButton);
    Pascal other("pick other"); // asks for a button the alert lacks: the default answer stands
    StandardAlert(kAlertStopAlert, other.bytes, message.bytes, &params, &hit);
    EXPECT_EQ(hit, kAlertStdAlertCancelButton);
    SInt16 workerHit = 0;
    // The join comes before workerHit is read, so the worker's write is complete by then.
    std::thread(
        [&] { StandardAlert(kAlertStopAlert, headline.bytes, message.bytes, &params, &workerHit); })
        .join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(workerHit, kAlertStdAlertCancelButton); // default at once, responder not asked
    EXPECT_EQ(asked, 2);
    auto alerts = PlatformAlerts();
    // The worker's alert is recorded as the third one although the responder was asked twice.
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_FALSE(alerts[2].onMainThread);
}

} // namespace
