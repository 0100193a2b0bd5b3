#include "src/core/views/sidebar/panel_text.h"

#include "src/core/app/lm_rect.h"

namespace lumetra {

namespace {

// Tall enough for any block a panel shows.
constexpr float kMeasureHeight = 100000;

}  // namespace

FtFont* UiFont(int size) {
  return FtFont::Get(FtFont::kUiFace, size, 0);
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

}  // namespace lumetra
