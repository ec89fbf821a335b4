// Launch Services: every open is recorded; nothing is started unless PLATFORM_OPEN_URLS=1.
#include <CoreServices/CoreServices.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TEST(LaunchServices, OpensAreRecordedAndNothingIsStartedByDefault)
{
    // The variable could be inherited from the shell that starts the tests, and the record is
    // shared by the process, so both are cleared first.
    unsetenv("PLATFORM_OPEN_URLS");
    PlatformClearOpenedURLs();
    CFURLRef web = CFURLCreateWithString(nullptr, CFSTR("https://www.brimwell.example/"), nullptr);
    CFURLRef base = CFURLCreateWithString(nullptr, CFSTR("file:///Applications/"), nullptr);
    CFURLRef relative = CFURLCreateWithString(nullptr, CFSTR("Brimwell/bwKQ.pdf"), base);
    // Starts as non-null so that the null check below proves the call wrote to it.
    CFURLRef launched = web;
    EXPECT_EQ(LSOpenCFURLRef(web, &launched), noErr);
    EXPECT_EQ(launched, nullptr);
    EXPECT_EQ(LSOpenCFURLRef(relative, nullptr), noErr);
    EXPECT_EQ(LSOpenCFURLRef(nullptr, nullptr), paramErr);
    auto opened = PlatformOpenedURLs();
    // The null URL was refused with paramErr and left no entry, so two of the three calls count.
    // The relative URL is recorded in its absolute form.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://www.brimwell.example/");
    EXPECT_EQ(opened[1], "file:///Applications/Brimwell/bwKQ.pdf");
    PlatformClearOpenedURLs();
    EXPECT_TRUE(PlatformOpenedURLs().empty());
    for (CFURLRef u : {web, base, relative})
        CFRelease(u);
}

TEST(LaunchServices, OnlyWebAndFileSchemesWouldBeOpened)
{
    PlatformClearOpenedURLs();
    // Opening is switched on so that the calls reach the scheme check. Both are refused, so
    // nothing starts, yet both are recorded.
    setenv("PLATFORM_OPEN_URLS", "1", 1);
    CFURLRef mail = CFURLCreateWithString(nullptr, CFSTR("mailto:someone@example.com"), nullptr);
    CFURLRef option = CFURLCreateWithString(nullptr, CFSTR("--help"), nullptr);
    EXPECT_EQ(LSOpenCFURLRef(mail, nullptr), kLSApplicationNotFoundErr);
    EXPECT_EQ(LSOpenCFURLRef(option, nullptr),
              kLSApplicationNotFoundErr); // no scheme: never an option
    unsetenv("PLATFORM_OPEN_URLS");
    EXPECT_EQ(PlatformOpenedURLs().size(), 2u);
    CFRelease(mail);
    CFRelease(option);
    PlatformClearOpenedURLs();
}

} // namespace
