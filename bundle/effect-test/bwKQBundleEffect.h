// The effect the bundle carries: the host adapter's test effect.
#pragma once

#include "hostTestEffect.h"

using bwKQBundleEffect = hostTestEffect;
