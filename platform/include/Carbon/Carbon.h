// Carbon stand-in: the clock, event loops and timers, standard alerts, and (with the GUI kit)
// windows, controls and events; with Core Foundation and Core Services beneath.
#pragma once

#include <MacTypes.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <Carbon/CarbonEventLoop.h>
#include <Carbon/CarbonAlerts.h>

#if __has_include(<Carbon/CarbonWindows.h>)
#include <Carbon/CarbonWindows.h>
#endif
