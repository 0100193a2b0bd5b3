#include "src/core/toolkit/cell_frames.h"

#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

// Built on first use; an image made before the atlas was loaded has no
// bitmap and is made again, so an early caller does not blank the frames
// for the whole process.
const NinePartImage& CachedPart(NinePartImage& cached, const char* name, float left, float top,
                                float right, float bottom) {
  if (!cached.bitmap)
    cached = NinePartImage(UIParts::Instance().GetPart(name), left, top, right, bottom);
  return cached;
}

}  // namespace

const NinePartImage& GetCellGlowImage() {
  // Never destroyed: its bitmap must not be released after the image
  // loader has gone at exit.
  static NinePartImage* glow = new NinePartImage;
  return CachedPart(*glow, "cell.glow", 15, 15, 15, 15);
}

const NinePartImage& GetCellShadowImage() {
  static NinePartImage* shadow = new NinePartImage;
  return CachedPart(*shadow, "cell.shadow", 12, 11, 12, 13);
}

const NinePartImage& GetPreviewBorderImage() {
  static NinePartImage* border = new NinePartImage;
  return CachedPart(*border, "mail.thread.preview.border", 8, 9, 8, 9);
}

const NinePartImage& GetFocusBorderImage() {
  static NinePartImage* border = new NinePartImage;
  return CachedPart(*border, "focus.border", 10, 10, 10, 10);
}

void DrawFocusBorderAround(Window* window, const LmRect& rect) {
  constexpr float kOutset = 5;
  const NinePartImage& border = GetFocusBorderImage();
  if (window && border.bitmap) {
    window->DrawNinePartImage(border, rect.x - kOutset, rect.y - kOutset,
                              rect.width + 2 * kOutset, rect.height + 2 * kOutset);
  }
}

void DrawCellFrame(const NinePartImage& image, Window* window, float x, float y, float w, float h) {
  if (window && image.bitmap)
    window->DrawNinePartImage(image, x - 5, y - 4, w + 10, h + 10);
}

}  // namespace lumetra
