#pragma once

namespace lumetra {

// Moves |value| a |fraction| of the way to |target|, but at least 1e-4, so a
// per-frame exponential approach never stalls short of the target. Returns
// whether the value moved.
bool ApproachValue(float& value, float target, float fraction);

}  // namespace lumetra
