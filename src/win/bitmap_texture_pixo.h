#pragma once

// One window's texture of one mip level of a bitmap on the software
// renderer: the level's own pixel buffer, which the rasteriser reads in
// place (the buffers are power-of-two sized on these back ends), so there
// is nothing to upload, release or restore. A bitmap made before the
// renderer changed to this one may have an exact buffer; the texture is
// then a padded power-of-two copy, brought up to date by Update.
//
// Threading: the application thread.

#include <cstdint>
#include <memory>

#include "src/core/render/bitmap_texture_instance.h"

namespace lumetra {

class BitmapTexturePixo : public BitmapTextureInstance {
 public:
  BitmapTexturePixo(Window* window, uint32_t serial, Bitmap* bitmap, int level);
  ~BitmapTexturePixo() override;

  void Release(bool /*final*/) override {}
  void Restore() override {}
  bool Update(const LmRect& rect) override;
  std::shared_ptr<BitmapBufferBase> ReadPixels() override { return buffer_; }

  const uint32_t* pixels() const;
  int width() const { return width_; }
  int height() const { return height_; }
  int allocated_width() const { return allocated_width_; }
  int allocated_height() const { return allocated_height_; }

 private:
  std::shared_ptr<BitmapBufferBase> buffer_;
  // The power-of-two copy of an exact buffer, or null.
  std::shared_ptr<BitmapBufferBase> copy_;
  float scale_ = 1;
  int width_ = 0;
  int height_ = 0;
  int allocated_width_ = 0;
  int allocated_height_ = 0;
};

}  // namespace lumetra
