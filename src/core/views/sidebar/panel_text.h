#pragma once

// The panels' text blocks: the default UI font, and teasers measured first
// and then rendered wrapped into a bitmap of the measured size.
//
// Threading: the application thread only (fonts are used there).

#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/render/ft_font.h"

namespace lumetra {


// The default UI font at |size| pixels.
FtFont* UiFont(int size);

// The size of |text| laid out with |flags| within |max_width|.
TextSize MeasureTextSize(const std::u16string& text, FtFont* font, float max_width, int flags);

// A text block wrapped to |max_width|: measured, then rendered into a
// bitmap of the measured size; null for an empty text.
BitmapPtr RenderMeasuredTextBitmap(const std::u16string& text, FtFont* font, float max_width,
                                   const Color& color);

}  // namespace lumetra
