#pragma once

// The base of one window's texture for one mip level of a Bitmap, made
// through Window::CreateTexture and kept in the bitmap's MipTextureSet for
// that window. The back ends derive their forms from it; as render-resource
// instances of the bitmap's id they receive the window's device notices.
// Application thread only.

#include <cstdint>
#include <memory>

#include "src/core/app/lm_rect.h"
#include "src/core/render/render_resource_instance.h"

namespace lumetra {

class Bitmap;
class BitmapBufferBase;

class BitmapTextureInstance : public RenderResourceInstance {
 public:
  // Registers under |bitmap|'s resource id; |serial| is the number the
  // window took for this texture.
  BitmapTextureInstance(Window* window, uint32_t serial, Bitmap* bitmap, int level);

  // Uploads the whole level: Update over the bitmap's full rectangle.
  bool Reload() override;
  // Uploads the part of the level under |rect| (level-0 pixels).
  virtual bool Update(const LmRect& rect) = 0;
  virtual bool IsUsable() { return true; }
  // The level's pixels as they stand in the texture; empty when there are
  // neither device pixels nor kept ones.
  virtual std::shared_ptr<BitmapBufferBase> ReadPixels() = 0;

  uint32_t serial() const { return serial_; }
  // Not counted: the bitmap outlives its textures.
  Bitmap* bitmap() const { return bitmap_; }
  int level() const { return level_; }

 private:
  uint32_t serial_;
  Bitmap* bitmap_;
  int level_;
};

}  // namespace lumetra
