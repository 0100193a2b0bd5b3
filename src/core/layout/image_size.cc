/*
 * Works out scale factors for each axis from the natural size, then lets the mode pick three pairs
 * of them (minimum, preferred, final) and multiplies the natural size by each. The scale modes use
 * one factor for both axes and so keep the proportions; the stretch modes scale the axes apart.
 */
#include "src/core/layout/image_size.h"

#include <algorithm>

namespace orvella_layout {

namespace {

struct Scale {
  float x = 0;
  float y = 0;
};

}  // namespace

void ComputeImageSize(const LayoutSize& minimum, const LayoutSize& maximum,
                      const LayoutSize& natural, ScaleMode mode, AutoSizeMode auto_size,
                      MeasureResult& result) {
  const float nw = natural.width;
  const float nh = natural.height;
  // Returning here also keeps a zero side out of the divisions below.
  if (nw <= 1 || nh <= 1)
    return;
  const float sx_min = minimum.width / nw;
  const float sy_min = minimum.height / nh;
  // Fill the maximum, but at least the minimum.
  float fx = std::max(sx_min, maximum.width / nw);
  float fy = std::max(sy_min, maximum.height / nh);
  const float up_x = std::max(sx_min, 1.0f);
  const float up_y = std::max(sy_min, 1.0f);
  // Fill without enlarging, unless the minimum demands it.
  const float shrink_x = std::min(fx, up_x);
  const float shrink_y = std::min(fy, up_y);
  const float cap_x = std::min(fx, 1.0f);
  const float cap_y = std::min(fy, 1.0f);
  // The caps above were taken before this step, so auto-sizing does not change them.
  if (auto_size == kAutoSizeWidth)
    fx = shrink_x;
  else if (auto_size == kAutoSizeHeight)
    fy = shrink_y;
  // The smaller factor fits both axes. Natural 100x50 in a maximum of 200x200 with no minimum or
  // auto-sizing gives fx 2 and fy 4, so fit is 2 and kScaleBoth ends at 200x100.
  const float fit = std::min(fx, fy);
  const float preferred = std::min(shrink_x, shrink_y);

  Scale min_scale, preferred_scale, final_scale;
  switch (mode) {
    case kScaleNone:
      min_scale = preferred_scale = final_scale = Scale{1, 1};
      break;
    case kScaleBoth: {
      // Covering both minimums takes the larger factor, but never more than what fits.
      const float s = std::min(fit, std::max(sx_min, sy_min));
      min_scale = Scale{s, s};
      preferred_scale = Scale{preferred, preferred};
      final_scale = Scale{fit, fit};
      break;
    }
    case kScaleDown: {
      // up_x and up_y exceed 1 only when the minimum is larger than the media, so the 100x50
      // example stays at 100x50.
      const float f = std::min({fit, up_x, up_y});
      const float s = std::min(f, std::max(sx_min, sy_min));
      min_scale = Scale{s, s};
      preferred_scale = Scale{preferred, preferred};
      final_scale = Scale{f, f};
      break;
    }
    case kScaleUp: {
      const float c = std::min(cap_x, cap_y);
      const float p = std::max(preferred, c);
      const float f = std::max(fit, c);
      min_scale = Scale{c, c};
      preferred_scale = Scale{p, p};
      final_scale = Scale{f, f};
      break;
    }
    case kStretchBoth:
      min_scale = Scale{sx_min, sy_min};
      preferred_scale = Scale{shrink_x, shrink_y};
      final_scale = Scale{fx, fy};
      break;
    case kStretchX:
      min_scale = Scale{sx_min, 1};
      preferred_scale = Scale{shrink_x, 1};
      final_scale = Scale{fx, 1};
      break;
    case kStretchY:
      min_scale = Scale{1, sy_min};
      preferred_scale = Scale{1, shrink_y};
      final_scale = Scale{1, fy};
      break;
  }
  result.min_size = LayoutSize{nw * min_scale.x, nh * min_scale.y};
  // The preferred factor can be below the minimum one: natural 100x100, minimum 300x0 and maximum
  // 400x400 under kScaleBoth give 1 against 3, so the preferred size is lifted to 300x300.
  result.preferred_size = LayoutSize{std::max(result.min_size.width, nw * preferred_scale.x),
                                     std::max(result.min_size.height, nh * preferred_scale.y)};
  result.size = LayoutSize{std::max(result.min_size.width, nw * final_scale.x),
                           std::max(result.min_size.height, nh * final_scale.y)};
}

}  // namespace orvella_layout
