#pragma once

// One window's Direct3D texture of one mip level of a bitmap: a managed
// A8R8G8B8 texture, power-of-two sized with the level's pixels in its
// top-left corner, uploaded by dirty rectangle. It keeps the level's buffer,
// so after the device is rebuilt (a mode switch) it makes the texture again
// and uploads the whole level without the bitmap being marked dirty. A
// texture that could not be made stays null: updates then do nothing and
// drawing binds no texture for it.
//
// Threading: the application thread.

#include <cstdint>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "src/core/render/bitmap_texture_instance.h"

namespace lumetra {

class WindowWinD3D;

class BitmapTextureWinD3D : public BitmapTextureInstance {
 public:
  BitmapTextureWinD3D(WindowWinD3D* window, uint32_t serial, Bitmap* bitmap, int level);
  ~BitmapTextureWinD3D() override;

  void Release(bool final) override;
  void Restore() override;
  bool Update(const LmRect& rect) override;
  std::shared_ptr<BitmapBufferBase> ReadPixels() override;

  IDirect3DTexture9* texture() const { return texture_; }
  int texture_width() const { return texture_width_; }
  int texture_height() const { return texture_height_; }

 private:
  void Make();

  IDirect3DTexture9* texture_ = nullptr;
  WindowWinD3D* owner_;
  std::shared_ptr<BitmapBufferBase> buffer_;
  int buffer_allocated_width_ = 0;
  int buffer_width_ = 0;
  int buffer_height_ = 0;
  int texture_width_ = 0;
  int texture_height_ = 0;
  // 1 / 2^level: level-0 pixels to this level's.
  float scale_ = 1;
};

// P(n) >> level, at least 1: a level's texture side for a bitmap n wide.
int LevelTextureSize(float n, int level);

}  // namespace lumetra
