#pragma once
// The colours of a ramp between two colours, shared by the gradients of the controls.

#include "gui/platform/Colors.h"

namespace controls {

// The colour at step i of n from begin to end: each channel is trunc(from + (to - from) * i / n), in
// floating point, with the product taken before the division so that a whole result stays whole.
// n == 0 gives begin. System colours are resolved first.
platform::ColorCode colorBetween(platform::ColorCode begin, platform::ColorCode end, int i, int n);

} // namespace controls
