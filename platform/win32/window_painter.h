#pragma once

// What the browser's own windows draw (the page is never rendered): a
// frame of 0xFFRRGGBB pixels filled with a colour, lines of text in the
// pinned UI font (DejaVu Sans through fontconfig, FreeType's anti-aliased
// glyphs), and PNG pictures composited over it, then copied to a window's
// context. FreeType and libpng stay inside this file's .cc.
//
// Threading: a Frame belongs to the thread that made it; the font is loaded
// once per process under a lock and each use takes that lock.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

namespace ovp {

// A picture read from a PNG file: premultiplied 0xAARRGGBB, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool empty() const { return pixels.empty(); }
};
// Empty when the file is missing, no PNG, or larger than 1024 x 1024.
Picture ReadPngPicture(const std::string& path);

class Frame {
 public:
  Frame(int width, int height, uint32_t fill);

  int width() const { return width_; }
  int height() const { return height_; }
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  void FillRect(int x, int y, int width, int height, uint32_t colour);
  void Draw(const Picture& picture, int x, int y);
  // One line of UTF-8 text with its baseline at |baseline|, cut off at
  // |max_width| pixels; false when no font is available.
  bool DrawText(const std::string& text, int x, int baseline, int pixel_size, uint32_t colour,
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
