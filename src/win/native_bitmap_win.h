#pragma once

// NativeBitmap on a DIB section selected into a memory device context.

#include "platform/win32/gdi.h"
#include "src/core/app/native_bitmap.h"

namespace lumetra {

class NativeBitmapWin : public NativeBitmap {
 public:
  // A new bitmap owned by the caller, or null.
  static NativeBitmapWin* Create(int width, int height);

  void CopyPixelsTo(void* buffer) override;
  HDC GetDC() override;
  ~NativeBitmapWin() override;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  NativeBitmapWin() = default;

  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ previous = nullptr;
  BITMAPINFO info{};
  void* pixels = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace lumetra
