// The view component's entry: the open selector creates the editor, every other selector goes
// to the Carbon view dispatcher; failures come back as statuses.
#include <new>

#include "bwKQeditor.h"

extern "C" __attribute__((visibility("default"))) ComponentResult bwKQeditorEntry(
    ComponentParameters* params, void* storage)
{
    if (params == nullptr)
        return kAudio_ParamError;
    try
    {
        if (params->what == kComponentOpenSelect)
        {
            if (params->params == nullptr || params->paramSize != sizeof(ComponentOpenParams))
                return kAudio_ParamError;
            const AudioComponentInstance self =
                static_cast<const ComponentOpenParams*>(params->params)->self;
            bwKQeditor* editor = nullptr;
            try
            {
                editor = new bwKQeditor(self);
                editor->PostConstructor();
            }
            catch (...)
            {
                delete editor;
                throw;
            }
            SetComponentInstanceStorage(self, editor);
            return noErr;
        }
        return AUCarbonViewBase::ComponentEntryDispatch(params, static_cast<bwKQeditor*>(storage));
    }
    catch (...)
    {
        // A thrown OSStatus or OSErr as it is, memory exhaustion -108, anything else -1.
        return ComponentBase::StatusOfCurrentException();
    }
}
