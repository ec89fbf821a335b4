// AudioToolbox umbrella header of the stand-in platform. Each piece lives in a sub-header of its
// own.
#pragma once

#include <AudioUnit/AudioUnit.h>
#include <AudioToolbox/AudioUnitUtilities.h>
