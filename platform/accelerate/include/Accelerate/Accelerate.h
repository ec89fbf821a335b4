// Accelerate umbrella header of the stand-in platform. Each piece of the framework that the
// product uses lives in a sub-header of its own.
#pragma once

#include <Accelerate/vDSP.h>
