#pragma once

// An off-screen 32-bit bitmap with a device context to draw into: 4 bytes
// per pixel (blue, green, red, alpha in memory), rows of width x 4 bytes
// with nothing between them, first row at the top.

#include "platform/win32/win_types.h"

namespace lumetra {

class NativeBitmap {
 public:
  // Copies width x height x 4 bytes into |buffer|; nothing for null.
  virtual void CopyPixelsTo(void* buffer) = 0;
  // The memory device context the bitmap is selected into.
  virtual HDC GetDC() = 0;
  virtual ~NativeBitmap() = default;
};

}  // namespace lumetra
