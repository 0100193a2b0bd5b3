#pragma once

// Sizes and points of the layout engine, in layout units (floats, origin top
// left, y downwards). Rectangles are the shared LmRect.

#include "src/core/app/lm_rect.h"

namespace orvella_layout {

using lumetra::LmRect;

// A width or height below this counts as empty (2 to the power -23).
inline constexpr float kLayoutEpsilon = 1.1920929e-7f;
// Sizes and positions closer than this compare equal.
inline constexpr float kLayoutTolerance = 0.001f;
// The size offered where there is no limit.
inline constexpr float kUnboundedSize = 1000000.0f;

struct LayoutSize {
  float width = 0;
  float height = 0;
  bool operator==(const LayoutSize&) const = default;
};

struct LayoutPoint {
  float x = 0;
  float y = 0;
  bool operator==(const LayoutPoint&) const = default;
};

}  // namespace orvella_layout
