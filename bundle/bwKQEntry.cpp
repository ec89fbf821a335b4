// The effect component's entry: the open selector creates the effect object, every other
// selector goes to the Audio Unit dispatcher; failures come back as statuses.
#include "bwKQ.h"

#include "ComponentBase.h"

extern "C" __attribute__((visibility("default"))) ComponentResult
bwKQEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntryPoint<bwKQ>::Dispatch(params, storage);
}
