// The view component's entry until the editor is built into the bundle: it opens no view.
#include <CoreServices/Components.h>
#include <AudioUnit/CoreAudioTypes.h>

extern "C" __attribute__((visibility("default"))) ComponentResult bwKQeditorEntry(
    ComponentParameters* params, void*) {
  if (params && params->what == kComponentOpenSelect) return kAudio_UnimplementedError;
  return badComponentSelector;
}
