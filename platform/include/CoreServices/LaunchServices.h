// Launch Services: opening an address with the user's default application.
//
// Every open is recorded (Platform/PlatformTest.h). It is handed to xdg-open (started directly,
// never through a shell) only when the environment has PLATFORM_OPEN_URLS=1 and the scheme is
// http, https or file; otherwise nothing outside the process happens.
#pragma once

#include <CoreFoundation/CFURL.h>
#include <MacTypes.h>

CF_EXTERN_C_BEGIN

enum
{
    kLSUnknownErr = -10810,
    kLSNotAnApplicationErr = -10811,
    kLSApplicationNotFoundErr = -10814,
    kLSLaunchInProgressErr = -10818
};

// Opens inURL. *outLaunchedURL (may be NULL) is set to NULL: the application is not known here.
// Returns noErr when recorded (and, with opening enabled, xdg-open started), paramErr for NULL,
// kLSApplicationNotFoundErr when opening is enabled but the scheme is not opened or xdg-open
// cannot be started.
CF_EXPORT OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);

CF_EXTERN_C_END
