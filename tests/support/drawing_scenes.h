#pragma once

// The drawing scenes every back end's tests draw (OpenGL, Direct3D, the
// software rasteriser), in window pixels on a 160 x 96 window, so that each
// back end's picture can be held against the others: solid quads under
// every blend mode, gradients, and images (whole, tinted, cut, stretched,
// not a power of two, half transparent).

#include <cstdint>
#include <functional>
#include <vector>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/color.h"

namespace lumetra {
class Window;
}

namespace ovtest {

inline lumetra::Color Rgba(float r, float g, float b, float a = 1) {
  return lumetra::Color{r, g, b, a};
}

inline uint32_t Argb(int r, int g, int b, int a = 255) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// A loaded bitmap over |width| x |height| pixels from |pixel| (x, y) ->
// 0xAARRGGBB, premultiplied.
lumetra::BitmapPtr MakeBitmap(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                              int32_t flags = 0);

void DrawSolidScene(lumetra::Window& w);
void DrawGradientScene(lumetra::Window& w);
// The image scene's bitmaps, made on the application thread.
std::vector<lumetra::BitmapPtr> MakeImageSceneBitmaps();
void DrawImageScene(lumetra::Window& w, const std::vector<lumetra::BitmapPtr>& bitmaps);

}  // namespace ovtest
