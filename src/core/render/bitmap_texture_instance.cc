/*
 * Ties a texture to its bitmap's resource id, and turns a reload into one virtual Update over the
 * bitmap's full level-0 rectangle, whichever mip level the texture holds.
 */
#include "src/core/render/bitmap_texture_instance.h"

#include "src/core/render/bitmap.h"

namespace lumetra {

BitmapTextureInstance::BitmapTextureInstance(Window* window, uint32_t serial, Bitmap* bitmap,
                                             int level)
    : RenderResourceInstance(kResourceBitmapTextures, window, bitmap->resource_id()),
      serial_(serial),
      bitmap_(bitmap),
      level_(level) {}

bool BitmapTextureInstance::Reload() {
  Update(LmRect{0, 0, bitmap_->width(), bitmap_->height()});
  return true;
}

}  // namespace lumetra
