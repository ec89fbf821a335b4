// Core Services stand-in: Launch Services, and (with the Audio Unit stand-in) the Component
// Manager.
#pragma once

#include <MacTypes.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/LaunchServices.h>

#if __has_include(<CoreServices/Components.h>)
#include <CoreServices/Components.h>
#endif
