// AUOutputElement: an output bus. Its buffer list holds what the unit rendered for the current
// time stamp: the element's own memory, or buffers it adopted (SetBufferList, for example the
// input's buffers when processing in place).
#pragma once

#include "AUScopeElement.h"

class AUOutputElement : public AUIOElement
{
public:
    explicit AUOutputElement(AUBase* audioUnit);
};
