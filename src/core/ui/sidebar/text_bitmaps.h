#pragma once

// Text rendered once into a bitmap for the panels and forms: labels, hints,
// teasers and notices are drawn as images, not laid out every frame.
//
// Threading: the application thread only (fonts are used there).

#include <string>

#include "src/core/app/lm_rect.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/render/ft_font.h"

namespace lumetra {

class Window;

// The default UI font at |size| pixels.
FtFont* UiFont(int size);

// One line of |text| cut at |width| (the wrap flag is dropped; kTextEllipsis
// ends a cut line in "..."); null for an empty text. A width of
// kUnlimitedTextWidth gives the whole line.
inline constexpr int kUnlimitedTextWidth = 2147483647;
BitmapPtr RenderWrappedTextBitmap(const std::u16string& text, FtFont* font, int width,
                                  const Color& color, int flags);

// The size of |text| laid out with |flags| within |max_width|.
TextSize MeasureTextSize(const std::u16string& text, FtFont* font, float max_width, int flags);

// A text block wrapped to |max_width|: measured first, then rendered into a
// bitmap of the measured size.
BitmapPtr RenderMeasuredTextBitmap(const std::u16string& text, FtFont* font, float max_width,
                                   const Color& color);

// The whole bitmap at its own size with its top left at (x, y); nothing for
// a null bitmap.
void DrawBitmapAt(Window* window, Bitmap* bitmap, float x, float y);

}  // namespace lumetra
