/*
 * Renders label text into bitmaps through FtFont and draws them unscaled; a null bitmap from a
 * missing font or empty text can go straight to DrawBitmapAt.
 */
#include "src/core/toolkit/text_bitmaps.h"

#include <limits>

#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"

namespace lumetra {

BitmapPtr RenderTextBitmap(const std::u16string& text, FtFont* font, const Color& color) {
  if (!font || text.empty())
    return BitmapPtr();
  return font->CreateTextBitmap(std::numeric_limits<int>::max(), color, 0, text);
}

// |font| must not be null: unlike RenderTextBitmap, this does not check it.
BitmapPtr RenderWrappedTextBitmap(const std::u16string& text, FtFont* font, int width,
                                  const Color& color, int flags) {
  return font->CreateTextBitmap(width, color, flags, text);
}

void DrawBitmapAt(Window* window, Bitmap* bitmap, float x, float y) {
  if (!bitmap)
    return;
  window->DrawImage(Quad::FromRect(x, y, bitmap->width(), bitmap->height()), bitmap);
}

}  // namespace lumetra
