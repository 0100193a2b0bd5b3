#pragma once

// Labels of the panels and controls: a text rendered once into a bitmap of
// its own size, and that bitmap drawn at its size. Application thread only.

#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"

namespace lumetra {

class FtFont;
class Window;

// The whole text on one line, no width limit; null for a text that
// measures nothing (empty, or only line breaks).
BitmapPtr RenderTextBitmap(const std::u16string& text, FtFont* font, const Color& color);
// One line cut at |width| (the wrap flag is cleared), drawn with |flags|.
BitmapPtr RenderWrappedTextBitmap(const std::u16string& text, FtFont* font, int width,
                                  const Color& color, int flags);
// |bitmap| over (x, y) at its own size; nothing for a null bitmap.
void DrawBitmapAt(Window* window, Bitmap* bitmap, float x, float y);

}  // namespace lumetra
