/*
 * Works on edges: far edges are x + width and y + height, and a size is what remains after
 * subtracting the new origin.
 */
#include "src/core/app/lm_rect.h"

#include <algorithm>

namespace lumetra {

LmRect LmRect::Union(const LmRect& a, const LmRect& b) {
  if (a.IsEmpty())
    return b;
  LmRect r;
  r.x = std::min(a.x, b.x);
  r.y = std::min(a.y, b.y);
  r.width = std::max(a.x + a.width, b.x + b.width) - r.x;
  r.height = std::max(a.y + a.height, b.y + b.height) - r.y;
  return r;
}

LmRect LmRect::Intersect(const LmRect& a, const LmRect& b) {
  LmRect r;
  r.x = std::max(a.x, b.x);
  r.y = std::max(a.y, b.y);
  r.width = std::min(a.x + a.width, b.x + b.width) - r.x;
  r.height = std::min(a.y + a.height, b.y + b.height) - r.y;
  // A gap shows as a negative size: spans 0..10 and 15..20 give 10 - 15 = -5.
  if (r.width < 0 || r.height < 0)
    return LmRect{};
  return r;
}

LmRect FitSizeInRect(float width, float height, const LmRect& rect) {
  // Past the largest float when a side is zero.
  constexpr float kNoScale = 3.4028235e38f;
  float s = std::min(rect.width / width, rect.height / height);
  // Negated so that NaN from 0 / 0 is caught too; an infinite factor times a zero side would be
  // NaN.
  if (!(s < kNoScale))
    s = kNoScale;
  return LmRect{rect.x + (rect.width - width * s) / 2, rect.y + (rect.height - height * s) / 2,
                width * s, height * s};
}

}  // namespace lumetra
