/*
 * Copies a text request into the object, so that Render can later replay it through
 * FtFont::DrawString under the FreeType lock.
 */
#include "src/core/render/text_line.h"

#include "src/core/render/ft_font.h"

namespace lumetra {

TextLine::TextLine(const LmRect& rect, std::u16string_view text, FtFont* font, Bitmap* bitmap,
                   const Color* color, int flags)
    : font(font),
      text(text),
      bitmap(bitmap),
      rect(rect),
      flags(flags & ~kTextLocked) {
  if (color)
    this->color = {color->red, color->green, color->blue, color->alpha};
}

void TextLine::Render() {
  // The mutex is recursive, so a thread that already holds the lock can enter here without
  // blocking itself.
  std::lock_guard<std::recursive_mutex> hold(FreeTypeLock());
  Color ink;
  const Color* given = nullptr;
  if (color.size() == 4) {
    ink = Color{color[0], color[1], color[2], color[3]};
    given = &ink;
  }
  font->DrawString(text, bitmap.get(), rect, given, flags);
}

}  // namespace lumetra
