#include "src/core/ui/sidebar/text_bitmaps.h"

#include "src/core/render/window.h"

namespace lumetra {

namespace {

// Tall enough for any block a panel shows.
constexpr float kMeasureHeight = 100000;

}  // namespace

FtFont* UiFont(int size) {
  return FtFont::Get(FtFont::kUiFace, size, 0);
}

BitmapPtr RenderWrappedTextBitmap(const std::u16string& text, FtFont* font, int width,
                                  const Color& color, int flags) {
  if (!font || text.empty())
    return BitmapPtr();
  return font->CreateTextBitmap(width, color, flags, text);
}

TextSize MeasureTextSize(const std::u16string& text, FtFont* font, float max_width, int flags) {
  if (!font)
    return {};
  return font->MeasureText(LmRect{0, 0, max_width, kMeasureHeight}, flags, text);
}

BitmapPtr RenderMeasuredTextBitmap(const std::u16string& text, FtFont* font, float max_width,
                                   const Color& color) {
  if (!font || text.empty())
    return BitmapPtr();
  // Laid out again at the full width, so the lines break where they were
  // measured; the bitmap takes the measured size.
  return font->RenderTextBitmap(LmRect{0, 0, max_width, kMeasureHeight}, color, kTextWrap, text);
}

void DrawBitmapAt(Window* window, Bitmap* bitmap, float x, float y) {
  if (!window || !bitmap)
    return;
  window->DrawImage(Quad::FromRect(x, y, bitmap->width(), bitmap->height()), bitmap);
}

}  // namespace lumetra
