/*
 * Keeps a managed Direct3D texture in step with one level's pixel buffer. The constructor takes
 * the buffer and its sizes once, then creates the texture; Update copies the changed part of the
 * buffer into it through a lock, and ReadPixels copies the texture out into a new buffer. While
 * texture_ is null, Update and ReadPixels do no work. The window supplies the device and the
 * per-tick counters, so it has to outlive the texture.
 */
#include "src/win/bitmap_texture_win_d3d.h"

#include <algorithm>
#include <cstring>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/win/window_win_d3d.h"

namespace lumetra {

// The side is rounded up first and halved per level afterwards, so each level is half the one
// above until it reaches 1. For n = 300 and level 2 this gives 512 >> 2 = 128; at level 10 the
// shift gives 0, which is raised to 1.
int LevelTextureSize(float n, int level) {
  const int64_t v = n >= 1 ? static_cast<int64_t>(n) : 1;
  return std::max<int>(static_cast<int>(BitmapPower2Buffer::NextPowerOfTwo(v) >> level), 1);
}

BitmapTextureWinD3D::BitmapTextureWinD3D(WindowWinD3D* window, uint32_t serial, Bitmap* bitmap, int level)
    : BitmapTextureInstance(window, serial, bitmap, level),
      owner_(window),
      buffer_(bitmap->GetLevelBuffer(level)),
      texture_width_(LevelTextureSize(bitmap->width(), level)),
      texture_height_(LevelTextureSize(bitmap->height(), level)),
      scale_(1.0f / static_cast<float>(1 << level)) {
  if (buffer_) {
    buffer_allocated_width_ = static_cast<int>(buffer_->allocated_width());
    buffer_width_ = static_cast<int>(buffer_->width());
    buffer_height_ = static_cast<int>(buffer_->height());
  }
  Make();
}

BitmapTextureWinD3D::~BitmapTextureWinD3D() {
  Release(true);
  buffer_.reset();
}

void BitmapTextureWinD3D::Make() {
  // A texture that exists is left alone, so after the device is replaced Release has to run before
  // Restore can create a new one.
  if (!owner_->device || !buffer_ || texture_)
    return;
  if (owner_->device->CreateTexture(static_cast<UINT>(texture_width_), static_cast<UINT>(texture_height_), 1, 0,
                                    D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr) != D3D_OK) {
    texture_ = nullptr;
    return;
  }
  ++owner_->textures_created_this_tick;
}

void BitmapTextureWinD3D::Release(bool /*final*/) {
  if (!texture_)
    return;
  owner_->ForgetTexture(this);
  texture_->Release();
  texture_ = nullptr;
}

void BitmapTextureWinD3D::Restore() {
  Make();
  Reload();
}

bool BitmapTextureWinD3D::Update(const LmRect& rect) {
  if (!texture_ || !buffer_)
    return true;
  // The rectangle in this level's pixels, kept inside the level's buffer
  // and the texture so no row is read or written past them.
  const int left = std::clamp(static_cast<int>(rect.x * scale_), 0, buffer_width_);
  const int top = std::clamp(static_cast<int>(rect.y * scale_), 0, buffer_height_);
  const int right = std::clamp(static_cast<int>((rect.x + rect.width) * scale_), left, buffer_width_);
  const int bottom = std::clamp(static_cast<int>((rect.y + rect.height) * scale_), top, buffer_height_);
  const int columns = std::min(static_cast<int>(rect.width * scale_), right - left);
  const int rows = std::min(static_cast<int>(rect.height * scale_), bottom - top);
  if (columns <= 0 || rows <= 0)
    return true;
  const RECT r{left, top, right, bottom};
  D3DLOCKED_RECT locked{};
  if (texture_->LockRect(0, &locked, &r, 0) != D3D_OK)
    return true;
  // The source steps by the buffer's allocated width in pixels, the destination by Pitch in bytes.
  // LockRect points pBits at the locked rectangle's own corner, so left and top are added to the
  // source only.
  const uint32_t* source = buffer_->pixels() + static_cast<int64_t>(top) * buffer_allocated_width_ + left;
  auto* dest = static_cast<uint8_t*>(locked.pBits);
  for (int y = 0; y < rows; ++y) {
    std::memcpy(dest + static_cast<size_t>(y) * locked.Pitch, source + static_cast<int64_t>(y) * buffer_allocated_width_,
                static_cast<size_t>(columns) * 4);
    owner_->bytes_uploaded_this_tick += columns * 4;
  }
  texture_->UnlockRect(0);
  ++owner_->texture_uploads_this_tick;
  return true;
}

std::shared_ptr<BitmapBufferBase> BitmapTextureWinD3D::ReadPixels() {
  if (!texture_ || buffer_width_ <= 0 || buffer_height_ <= 0)
    return nullptr;
  auto result = BitmapBufferBase::Create(buffer_width_, buffer_height_);
  D3DLOCKED_RECT locked{};
  // A read-only lock keeps the managed texture from being marked as changed and uploaded again.
  if (texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
    return nullptr;
  const int rows = std::min(buffer_height_, texture_height_);
  const int columns = std::min(buffer_width_, texture_width_);
  for (int y = 0; y < rows; ++y)
    std::memcpy(result->Row(y), static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                static_cast<size_t>(columns) * 4);
  texture_->UnlockRect(0);
  return result;
}

}  // namespace lumetra
