#pragma once

#include "src/core/render/render_types.h"

namespace lumetra {

class Bitmap;

// A bitmap region cut into a start cap, a stretchable middle and an end cap
// (left, middle, right; or top, middle, bottom when vertical).
struct ThreePartImage {
  Bitmap* bitmap = nullptr;
  TextureQuad quads[3];
  float min_width = 0;
  float min_height = 0;
  float cap_size = 0;
  bool vertical = false;
};

}  // namespace lumetra
