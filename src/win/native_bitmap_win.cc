/*
 * Makes a 32-bit bitmap that can be drawn on through its device context and read straight from
 * memory. Create returns null as soon as a needed step fails, and the destructor then frees
 * whatever was made by that point, which is why it tests each handle.
 */
#include "src/win/native_bitmap_win.h"

#include <cstring>
#include <memory>

namespace lumetra {

NativeBitmapWin* NativeBitmapWin::Create(int width, int height) {
  std::unique_ptr<NativeBitmapWin> made(new NativeBitmapWin);
  BITMAPINFOHEADER& h = made->info.bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = -height;  // top-down rows
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  made->width_ = width;
  made->height_ = height;

  HDC screen = ::GetDC(nullptr);
  made->dc = CreateCompatibleDC(screen);
  if (made->dc)
    made->bitmap = CreateDIBSection(made->dc, &made->info, DIB_RGB_COLORS, &made->pixels, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!made->dc || !made->bitmap || !made->pixels)
    return nullptr;
  made->previous = SelectObject(made->dc, made->bitmap);
  if (!made->previous)
    return nullptr;
  SetMapMode(made->dc, MM_TEXT);
  return made.release();
}

NativeBitmapWin::~NativeBitmapWin() {
  // GDI does not delete a bitmap that is still selected, so the first one goes back in.
  if (dc && previous)
    SelectObject(dc, previous);
  if (dc)
    DeleteDC(dc);
  if (bitmap)
    DeleteObject(bitmap);
}

void NativeBitmapWin::CopyPixelsTo(void* buffer) {
  if (!buffer || !pixels)
    return;
  // Rows of 32-bit pixels need no padding, so one copy does: 10 by 5 takes 200 bytes, which
  // |buffer| must hold.
  std::memcpy(buffer, pixels, static_cast<size_t>(width_) * height_ * 4);
}

HDC NativeBitmapWin::GetDC() {
  return dc;
}

}  // namespace lumetra
