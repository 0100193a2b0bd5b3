#pragma once

// What the platform's own windows draw (the browser's tab and toolbar
// windows, dialogs and their controls): a frame of 0xFFRRGGBB pixels
// filled with a colour, lines of text in the pinned UI font (DejaVu Sans
// through fontconfig, FreeType's anti-aliased glyphs), and pictures
// composited over it, then copied to a window's context. The font's
// measures serve GDI's text calls. FreeType and libpng stay inside this
// file's .cc.
//
// Threading: a Frame belongs to the thread that made it; the font is loaded
// once per process under a lock and each use takes that lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

namespace ovp {

// Held by every fontconfig call in the process. The painter and the
// renderer's font lookups keep configurations of their own, but the library
// shares state between them (its default language, its caches) behind
// synchronisation a race checker cannot see; one lock of ours orders them.
std::mutex& FontconfigLock();

// A picture read from a PNG file: premultiplied 0xAARRGGBB, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool empty() const { return pixels.empty(); }
};
// Empty when the file is missing, no PNG, or larger than 1024 x 1024.
Picture ReadPngPicture(const std::string& path);

// The pinned UI font's measures at a pixel size (its em height); all 0
// when no font is available.
struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;  // ascent + descent
  // The mean width of the 52 Latin letters, as dialog units are reckoned.
  int average_width = 0;
};
FontMetrics UiFontMetrics(int pixel_size);
// The advance of |text| in the UI font; 0 without a font.
int UiTextWidth(const std::u16string& text, int pixel_size);

class Frame {
 public:
  Frame(int width, int height, uint32_t fill);

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  void FillRect(int x, int y, int width, int height, uint32_t colour);
  void Draw(const Picture& picture, int x, int y);
  // An outline |thickness| pixels wide just inside the rectangle.
  void FrameRect(int x, int y, int width, int height, uint32_t colour, int thickness = 1);
  // One line of UTF-8 text with its baseline at |baseline|, cut off at
  // |max_width| pixels; false when no font is available.
  bool DrawText(const std::string& text, int x, int baseline, int pixel_size, uint32_t colour,
                int max_width);
  bool DrawText(const std::u16string& text, int x, int baseline, int pixel_size, uint32_t colour,
                int max_width);
  // Copies the frame to (0, 0) of |dc| (a window's context).
  void CopyTo(HDC dc) const;

 private:
  void Blend(int x, int y, uint32_t colour, uint32_t coverage);

  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

// Answers WM_PAINT for |hwnd|: a frame of its client size filled with
// |fill|, what |draw| adds, copied to the window.
void PaintWindow(HWND hwnd, uint32_t fill, const std::function<void(Frame&)>& draw = {});

}  // namespace ovp
