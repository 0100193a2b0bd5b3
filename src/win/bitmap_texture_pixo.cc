#include "src/win/bitmap_texture_pixo.h"

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/win/window_pixo.h"

namespace lumetra {

BitmapTexturePixo::BitmapTexturePixo(Window* window, uint32_t serial, Bitmap* bitmap, int level)
    : BitmapTextureInstance(window, serial, bitmap, level), buffer_(bitmap->GetLevelBuffer(level)) {
  if (buffer_) {
    width_ = buffer_->width();
    height_ = buffer_->height();
    allocated_width_ = buffer_->allocated_width();
    allocated_height_ = buffer_->allocated_height();
  }
}

BitmapTexturePixo::~BitmapTexturePixo() {
  if (auto* owner = dynamic_cast<WindowPixo*>(window()))
    owner->ForgetTexture(this);
  buffer_.reset();
}

const uint32_t* BitmapTexturePixo::pixels() const {
  return buffer_ ? buffer_->pixels() : nullptr;
}

}  // namespace lumetra
