// The effect the bundle carries: the equaliser.
#pragma once

#include "bwKQ.h"

using bwKQBundleEffect = bwKQ;
