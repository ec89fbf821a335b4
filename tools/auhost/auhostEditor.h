// The test host's `editor` command: the effect's view, opened offscreen as a host would open
// it, painted by its own timers, written out as a picture.
#pragma once

#include "auhostFiles.h"

#include <AudioUnit/AudioUnit.h>

#include <functional>

// Opens the view component that the effect names (kAudioUnitProperty_GetUIComponentList) in a
// hidden window sized to the view, runs whileOpen (the view is open, its timers not yet run),
// runs the main loop's timers for `seconds` of the platform's clock, and writes the window's
// content as a PNG to `picture`. The view is closed again before this returns. Throws HostError
// naming the step that failed.
void drawEditorPicture(AudioUnit effect, OutputFile& picture, double seconds,
                       const std::function<void()>& whileOpen);
