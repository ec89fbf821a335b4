// Audio components: the audio services' names for the Component Manager's components and
// instances (<CoreServices/Components.h>). An AudioComponent is a Component and an
// AudioComponentInstance is a ComponentInstance, so both sets of calls work on the same handles.
#pragma once

#include <CoreServices/Components.h>

CF_EXTERN_C_BEGIN

typedef ComponentDescription AudioComponentDescription;
typedef Component AudioComponent;
typedef ComponentInstance AudioComponentInstance;

// The next component after `previous` (null: the first) matching `desc` (null: any).
AudioComponent AudioComponentFindNext(AudioComponent previous,
                                      const AudioComponentDescription* desc);

// The number of components matching `desc` (null: any).
UInt32 AudioComponentCount(const AudioComponentDescription* desc);

// The component's name as a new string in *name (the caller releases it).
OSStatus AudioComponentCopyName(AudioComponent component, CFStringRef* name);

// The component's description and registered version.
OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* desc);
OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* version);

// Opens and closes instances (OpenAComponent and CloseComponent).
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);

// The component an instance was opened from; null for a closed instance.
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance);

CF_EXTERN_C_END
