/*
 * Supplies the pixels of one bitmap level in a buffer with power-of-two sides. A level buffer that
 * already has such sides is used in place; otherwise the constructor makes a padded copy, and
 * Update carries later changes into it. The pixels and the allocated sizes come from whichever of
 * the two is drawn.
 */
#include "src/win/bitmap_texture_pixo.h"

#include <algorithm>
#include <cmath>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/win/window_pixo.h"

namespace lumetra {

BitmapTexturePixo::BitmapTexturePixo(Window* window, uint32_t serial, Bitmap* bitmap, int level)
    : BitmapTextureInstance(window, serial, bitmap, level),
      buffer_(bitmap->GetLevelBuffer(level)),
      scale_(1.0f / static_cast<float>(1 << level)) {
  // Without a level buffer there is nothing to draw, and pixels() returns null.
  if (!buffer_)
    return;
  width_ = buffer_->width();
  height_ = buffer_->height();
  if (buffer_->allocated_width() != BitmapPower2Buffer::NextPowerOfTwo(std::max(width_, 1)) ||
      buffer_->allocated_height() != BitmapPower2Buffer::NextPowerOfTwo(std::max(height_, 1))) {
    copy_ = std::make_shared<BitmapPower2Buffer>(width_, height_);
    Update(LmRect{0, 0, bitmap->width(), bitmap->height()});
  }
  // The rasteriser's filter reads past the picture's last row and column
  // into the padding, which buffers leave uncleared.
  const std::shared_ptr<BitmapBufferBase>& drawn = copy_ ? copy_ : buffer_;
  drawn->ClearPadding();
  allocated_width_ = drawn->allocated_width();
  allocated_height_ = drawn->allocated_height();
}

// Takes the rectangle in full-size bitmap units and rounds its edges outward, so partly covered
// pixels are copied too: at level 1, x 3 and width 4 scale to 1.5 and 3.5, which copies columns 1
// to 3.
bool BitmapTexturePixo::Update(const LmRect& rect) {
  if (!copy_ || !buffer_)
    return true;
  const int x0 = std::clamp(static_cast<int>(rect.x * scale_), 0, width_);
  const int y0 = std::clamp(static_cast<int>(rect.y * scale_), 0, height_);
  // Clamped from x0 up, so a rectangle outside the picture copies nothing.
  const int x1 = std::clamp(static_cast<int>(std::ceil((rect.x + rect.width) * scale_)), x0, width_);
  const int y1 = std::clamp(static_cast<int>(std::ceil((rect.y + rect.height) * scale_)), y0, height_);
  for (int y = y0; y < y1; ++y)
    std::copy(buffer_->Row(y) + x0, buffer_->Row(y) + x1, copy_->Row(y) + x0);
  return true;
}

BitmapTexturePixo::~BitmapTexturePixo() {
  // The cast gives null for a null window or one of another kind, and both are skipped.
  if (auto* owner = dynamic_cast<WindowPixo*>(window()))
    owner->ForgetTexture(this);
  buffer_.reset();
}

const uint32_t* BitmapTexturePixo::pixels() const {
  if (copy_)
    return copy_->pixels();
  return buffer_ ? buffer_->pixels() : nullptr;
}

}  // namespace lumetra
