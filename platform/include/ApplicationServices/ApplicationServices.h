// Application Services stand-in: Core Services and, when present, Core Graphics.
#pragma once

#include <CoreServices/CoreServices.h>

#if __has_include(<CoreGraphics/CoreGraphics.h>)
#include <CoreGraphics/CoreGraphics.h>
#endif
