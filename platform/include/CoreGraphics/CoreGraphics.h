// Core Graphics of the stand-in platform: geometry records and the path-drawing calls of a
// Quartz context, drawn with Cairo on the surface the context was created on.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <CoreGraphics/CGContext.h>
