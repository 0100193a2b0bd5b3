#pragma once

// One window's OpenGL texture of one mip level of a bitmap. The texture is
// power-of-two sized with the level's pixels in its top-left corner, and is
// uploaded by dirty rectangle. A bitmap without the texture option is
// uploaded once: its level buffer is dropped after the first upload, later
// changes do not reach the texture, and ReadPixels reads the pixels back
// from OpenGL. Bitmaps that change after their first upload (text and glyph
// pages) set the option and keep their buffer.
//
// Every GL call runs with the owning window's context, made current for the
// call when it is not (WindowWinGL::ContextScope).
//
// Threading: the application thread.

#include <cstdint>
#include <memory>

#include "src/core/render/bitmap_texture_instance.h"

namespace lumetra {

class WindowWinGL;

class BitmapTextureWinGL : public BitmapTextureInstance {
 public:
  BitmapTextureWinGL(WindowWinGL* window, uint32_t serial, Bitmap* bitmap, int level,
                     bool keep_pixels);
  ~BitmapTextureWinGL() override;

  void Release(bool final) override;
  // OpenGL keeps its textures: nothing to make again.
  void Restore() override {}
  bool Update(const LmRect& rect) override;
  std::shared_ptr<BitmapBufferBase> ReadPixels() override;

  // The texture name, 0 when there is none.
  uint32_t name() const { return name_; }
  int texture_width() const { return texture_width_; }
  int texture_height() const { return texture_height_; }
  bool keeps_pixels() const { return keep_pixels_; }
  bool holds_buffer() const { return buffer_ != nullptr; }

 private:
  uint32_t name_ = 0;
  std::shared_ptr<BitmapBufferBase> buffer_;
  int buffer_width_ = 0;
  int buffer_height_ = 0;
  int buffer_allocated_width_ = 0;
  int texture_width_ = 0;
  int texture_height_ = 0;
  // 1 / 2^level: level-0 pixels to this level's.
  float scale_ = 1;
  bool keep_pixels_ = false;
  WindowWinGL* owner_;
};

}  // namespace lumetra
