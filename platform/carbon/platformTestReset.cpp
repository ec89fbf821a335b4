// Returns every stand-in to its state at start-up, for test fixtures.
#include <Platform/PlatformTest.h>

void PlatformTestReset()
{
    PlatformClockSetManual(false);
    PlatformSetAlertResponder(nullptr);
    PlatformClearAlerts();
    PlatformClearOpenedURLs();
    PlatformResetMainBundleInfo();
    PlatformSetPreferencesWriteHook(nullptr);
    PlatformSetPreferencesFolder("");
}
