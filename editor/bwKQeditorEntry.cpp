// The view component's entry: the open selector creates the editor (freed again when its
// construction fails), every other selector goes to the Carbon view dispatcher; failures come
// back as statuses (a thrown OSStatus or OSErr as it is, memory exhaustion -108, anything else
// -1).
#include "ComponentBase.h"
#include "bwKQeditor.h"

extern "C" __attribute__((visibility("default"))) ComponentResult
bwKQeditorEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntryPoint<bwKQeditor>::Dispatch(params, storage);
}
