#pragma once

// One deferred text drawing of the locked path (kTextLocked): the request
// copied, then drawn under the process-wide FreeType lock so that nothing
// else renders with FreeType meanwhile. Lives only for the call.

#include <string>
#include <string_view>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"

namespace lumetra {

class FtFont;

class TextLine {
 public:
  // |flags| are kept without kTextLocked.
  TextLine(const LmRect& rect, std::u16string_view text, FtFont* font, Bitmap* bitmap,
           const Color* color, int flags);
  virtual ~TextLine() = default;

  // Draws the line with the lock held.
  void Render();

  FtFont* font;
  std::u16string text;
  BitmapPtr bitmap;
  LmRect rect;
  // Empty when no colour was given.
  std::vector<float> color;
  int flags;
};

}  // namespace lumetra
