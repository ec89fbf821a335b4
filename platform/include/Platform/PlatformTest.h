// Test hooks of the platform stand-ins (not Apple API): the manual clock, running run loops to a
// chosen point, alert answers and records, opened addresses, the main bundle's identity and the
// preference folder.
//
// The records are process-wide and thread-safe. Tests and the test host include this header; the
// product never does.
#pragma once

#include <Carbon/CarbonAlerts.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#define PLATFORM_TEST_API __attribute__((visibility("default")))

// ---- Clock ----------------------------------------------------------------------------------
// One clock serves TickCount, GetCurrentEventTime, CFAbsoluteTimeGetCurrent, run loops and
// timers. In manual mode it reads kPlatformManualClockStart seconds when switched on and moves
// only through PlatformClockAdvance, PlatformClockSetTime and PlatformRunLoopAdvance; a run loop
// then never waits. Switch modes before creating timers: a timer keeps its fire date.

constexpr double kPlatformManualClockStart = 1000.0;

PLATFORM_TEST_API void PlatformClockSetManual(bool manual);
PLATFORM_TEST_API bool PlatformClockIsManual();
// Manual mode: moves the clock forward by seconds (negative values are ignored); runs nothing.
PLATFORM_TEST_API void PlatformClockAdvance(double seconds);
// Manual mode: sets the reading of GetCurrentEventTime/CFAbsoluteTimeGetCurrent to seconds
// (TickCount = seconds x 60, wrapping at 2^32); runs nothing.
PLATFORM_TEST_API void PlatformClockSetTime(double seconds);
// The clock's reading in seconds (the value of GetCurrentEventTime).
PLATFORM_TEST_API double PlatformClockNow();

// ---- Run loops ------------------------------------------------------------------------------
// Both calls run rl on the calling thread, which must be rl's own thread (else they return -1),
// and return the number of callbacks (timers, sources, posted work) that ran.

// Runs everything that is ready or due now, again and again, until nothing is (at most 100000
// callbacks, against work that keeps posting itself).
PLATFORM_TEST_API int PlatformRunLoopRunUntilIdle(CFRunLoopRef rl);
// Manual mode: moves the clock to each fire date up to now + seconds in turn and fires the timers
// due there in time order (each callback sees the clock at its own fire date), running posted
// work between, and ends idle at now + seconds. Real-clock mode: runs rl for seconds.
PLATFORM_TEST_API int PlatformRunLoopAdvance(CFRunLoopRef rl, double seconds);
// The two calls on the main run loop (call them on the main thread).
PLATFORM_TEST_API int PlatformRunMainLoopUntilIdle();
PLATFORM_TEST_API int PlatformRunMainLoopFor(double seconds);

// ---- Alerts ---------------------------------------------------------------------------------
struct PlatformAlert
{
    AlertType type = kAlertPlainAlert;
    std::string headline; // UTF-8, converted from the Mac Roman Pascal string
    std::string message;
    std::string okText; // the OK button always exists ("OK" by default)
    bool hasCancel = false;
    std::string cancelText;
    bool hasOther = false;
    std::string otherText;
    bool hasHelp = false;
    SInt16 defaultButton = kAlertStdAlertOKButton;
    SInt16 cancelButton = 0;
    bool movable = false;
    UInt16 position = 0;
    bool onMainThread = false;
    DialogItemIndex answer = kAlertStdAlertOKButton; // the button reported to the caller
};

// Answers alerts raised on the main thread; its answer must name a button the alert has, or the
// default answer is given. An empty responder restores the default answers.
using PlatformAlertResponder = std::function<DialogItemIndex(const PlatformAlert& alert)>;
PLATFORM_TEST_API void PlatformSetAlertResponder(PlatformAlertResponder responder);
// Every alert so far, oldest first.
PLATFORM_TEST_API std::vector<PlatformAlert> PlatformAlerts();
PLATFORM_TEST_API void PlatformClearAlerts();

// ---- Opened addresses -----------------------------------------------------------------------
// The text of every URL given to LSOpenCFURLRef, oldest first.
PLATFORM_TEST_API std::vector<std::string> PlatformOpenedURLs();
PLATFORM_TEST_API void PlatformClearOpenedURLs();

// ---- Main bundle ----------------------------------------------------------------------------
// Sets the CFBundleIdentifier and CFBundleVersion that CFBundleGetMainBundle reports (the host
// application's identity); a null pointer removes that entry. Dictionaries handed out before stay
// valid.
PLATFORM_TEST_API void PlatformSetMainBundleInfo(const char* identifier, const char* version);
// Back to what the executable's own bundle says.
PLATFORM_TEST_API void PlatformResetMainBundleInfo();

// ---- Preferences ----------------------------------------------------------------------------
// Uses path as the folder of the preference files instead of ${XDG_CONFIG_HOME:-$HOME/.config};
// an empty path goes back to those. Either way the in-process cache is cleared.
PLATFORM_TEST_API void PlatformSetPreferencesFolder(const std::string& path);
// The folder in use now ("" when none can be found).
PLATFORM_TEST_API std::string PlatformPreferencesFolder();
// The file a domain is stored in ("" for a domain that names no file).
PLATFORM_TEST_API std::string PlatformPreferencesPath(CFStringRef applicationID);
// Forgets cached values and pending (unsynchronised) changes.
PLATFORM_TEST_API void PlatformResetPreferencesCache();
// Called inside CFPreferencesAppSynchronize after the temporary file is written and synced and
// before it replaces the domain's file; an empty hook removes it.
PLATFORM_TEST_API void
PlatformSetPreferencesWriteHook(std::function<void(const std::string& temporaryPath)> hook);

// A fresh temporary preference folder for the life of the object, removed with its files after.
class PlatformScopedPreferencesFolder
{
public:
    PlatformScopedPreferencesFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/platform-prefs-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
        {
            // Never fall back to the user's own preference folder.
            std::perror("PlatformScopedPreferencesFolder: mkdtemp");
            std::abort();
        }
        path_ = buffer.data();
        PlatformSetPreferencesFolder(path_);
    }
    ~PlatformScopedPreferencesFolder()
    {
        PlatformSetPreferencesFolder("");
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    PlatformScopedPreferencesFolder(const PlatformScopedPreferencesFolder&) = delete;
    PlatformScopedPreferencesFolder& operator=(const PlatformScopedPreferencesFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// ---- Everything -----------------------------------------------------------------------------
// Real clock, no responder, no records, the executable's own main bundle, the default preference
// folder, an empty preference cache and no write hook.
PLATFORM_TEST_API void PlatformTestReset();
