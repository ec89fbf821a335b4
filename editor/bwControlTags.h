// Tags of the editor's controls: a control edits parameter i when its tag is i.
#pragma once

#include <cstdint>

// The tag of a control that edits no parameter through its tag (the curve view, the range
// sliders, the reset button, the title bar and its menu, the about box, the idle number field).
constexpr int32_t kNoParamTag = 9999;
