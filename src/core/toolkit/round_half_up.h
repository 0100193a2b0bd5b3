#pragma once

// Placing the bars' parts on whole units.

#include <cmath>

namespace lumetra {

// |v| to the nearest whole number, halves up.
inline float RoundHalfUp(float v) {
  return std::floor(v + 0.5f);
}

}  // namespace lumetra
