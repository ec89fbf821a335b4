/*
 * Passes construction to AUIOElement, whose format and buffer handling stays unchanged.
 */
#include "AUOutputElement.h"

AUOutputElement::AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}
