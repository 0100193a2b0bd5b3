#pragma once

namespace lumetra {

// A rectangle of four floats, x and y of its origin corner, then its size.
// Sizes below one float epsilon (negative ones too) make it empty.
struct LmRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  static constexpr float kEmptyBelow = 1.1920929e-7f;

  bool IsEmpty() const { return width < kEmptyBelow || height < kEmptyBelow; }
  bool operator==(const LmRect& o) const = default;

  // An empty |a| gives |b| as it is; otherwise the bounding rectangle of both,
  // and an empty |b| still pulls the result out to its origin.
  static LmRect Union(const LmRect& a, const LmRect& b);
  // The overlap; all zero when the two are apart, a zero size when they only
  // touch.
  static LmRect Intersect(const LmRect& a, const LmRect& b);
};

// (width, height) scaled by one factor to fit |rect| and centred in it; it
// scales up as well as down. A zero side takes the factor from the other.
LmRect FitSizeInRect(float width, float height, const LmRect& rect);

}  // namespace lumetra
