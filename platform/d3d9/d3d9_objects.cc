/*
 * Holds pixels in memory for surfaces and textures and lends them out through locks. Both LockRect
 * methods go through PixelStore::Lock, which settles queued draws before giving a pointer, and
 * both unlocks go through PixelStore::Unlock, which refreshes the 32-bit copy of L8 pixels. A flag
 * in each object allows one lock at a time.
 */
#include "platform/d3d9/d3d9_objects.h"

#include <algorithm>

#include "platform/d3d9/d3d9_testing.h"

namespace ovd3d9 {

namespace {

std::atomic<int>& Live() {
  static std::atomic<int> live{0};
  return live;
}

}  // namespace

void CountObject(int delta) {
  Live() += delta;
}

int LiveObjects() {
  return Live().load();
}

// An L8 store has two planes: the bytes a caller locks and the 32-bit pixels derived from them.
// They start in agreement, as opaque black is what a zero byte widens to.
PixelStore::PixelStore(UINT width, UINT height, D3DFORMAT format)
    : width_(width), height_(height), format_(format),
      argb_(static_cast<size_t>(width) * height, format == D3DFMT_L8 ? 0xFF000000u : 0u) {
  if (format == D3DFMT_L8)
    luminance_.assign(static_cast<size_t>(width) * height, 0);
}

HRESULT PixelStore::Lock(D3DLOCKED_RECT* locked, const RECT* rect) {
  if (!locked)
    return D3DERR_INVALIDCALL;
  // This runs before the rectangle is checked, so a lock refused for a bad rectangle has still
  // filled the queue.
  Settle();
  RECT r{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left > rect->right || rect->top > rect->bottom)
      return D3DERR_INVALIDCALL;
    r = *rect;
  }
  // The pitch spans the full row in bytes even for a partial lock. With width 64, top 2 and left 5
  // the offset is 133 elements: 133 bytes for L8, 532 otherwise.
  if (format_ == D3DFMT_L8) {
    locked->Pitch = static_cast<INT>(width_);
    locked->pBits = luminance_.data() + static_cast<size_t>(r.top) * width_ + r.left;
  } else {
    locked->Pitch = static_cast<INT>(width_ * 4);
    locked->pBits = argb_.data() + static_cast<size_t>(r.top) * width_ + r.left;
  }
  return D3D_OK;
}

void PixelStore::Unlock() {
  if (format_ != D3DFMT_L8)
    return;
  // The whole plane is widened, whatever rectangle was locked; 0x80 becomes 0xFF808080.
  std::transform(luminance_.begin(), luminance_.end(), argb_.begin(), [](uint8_t l) {
    return 0xFF000000u | static_cast<uint32_t>(l) << 16 | static_cast<uint32_t>(l) << 8 | l;
  });
}

// The view borrows argb_, so it must not outlive the store. Its last field counts pixels, unlike
// the byte pitch from Lock.
swr::Texture PixelStore::AsTexture() const {
  return swr::Texture{argb_.data(), static_cast<int>(width_), static_cast<int>(height_),
                      static_cast<int>(width_)};
}

swr::Surface PixelStore::AsSurface() {
  return swr::Surface{argb_.data(), static_cast<int>(width_), static_cast<int>(height_),
                      static_cast<int>(width_)};
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc)
    return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{store.format(), D3DRTYPE_SURFACE, usage_, pool_, store.width(), store.height()};
  return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD /*flags*/) {
  if (locked_)
    return D3DERR_INVALIDCALL;
  const HRESULT hr = store.Lock(locked, rect);
  // A failed lock leaves the flag clear, so the object can be locked again at once and an unlock
  // is refused.
  locked_ = hr == D3D_OK;
  return hr;
}

HRESULT SurfaceImpl::UnlockRect() {
  if (!locked_)
    return D3DERR_INVALIDCALL;
  store.Unlock();
  locked_ = false;
  return D3D_OK;
}

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level != 0)
    return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{store.format(), D3DRTYPE_TEXTURE, 0, pool_, store.width(), store.height()};
  return D3D_OK;
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD /*flags*/) {
  if (level != 0 || locked_)
    return D3DERR_INVALIDCALL;
  const HRESULT hr = store.Lock(locked, rect);
  locked_ = hr == D3D_OK;
  return hr;
}

HRESULT TextureImpl::UnlockRect(UINT level) {
  if (level != 0 || !locked_)
    return D3DERR_INVALIDCALL;
  store.Unlock();
  locked_ = false;
  return D3D_OK;
}

}  // namespace ovd3d9
