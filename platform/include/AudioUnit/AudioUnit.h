// AudioUnit umbrella header of the stand-in platform. Each piece lives in a sub-header of its own.
#pragma once

#include <AudioUnit/CoreAudioTypes.h>
#include <AudioUnit/AudioComponent.h>
#include <AudioUnit/AUComponent.h>
#include <AudioUnit/AudioUnitProperties.h>
