/*
 * Holds a bitmap's per-level textures for one window and delays uploads until a texture is
 * fetched. Marking only grows a level's dirty rectangle; GetTexture uploads it and empties it.
 * Textures and delegate are owned here until Abandon drops them.
 */
#include "src/core/render/mip_texture_set.h"

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_texture_instance.h"
#include "src/core/render/mip_textures_delegate.h"

namespace lumetra {

MipTextureSet::MipTextureSet(Bitmap* bitmap, Window* window)
    : bitmap_(bitmap),
      window_(window),
      extra_level_count_(bitmap->extra_level_count()),
      full_rect_{0, 0, bitmap->width(), bitmap->height()} {
  for (LmRect& dirty : dirty_)
    dirty = full_rect_;
  delegate_ = new MipTexturesDelegate(window, bitmap->resource_id(), this);
}

MipTextureSet::~MipTextureSet() {
  for (BitmapTextureInstance*& texture : textures_) {
    delete texture;
    texture = nullptr;
  }
  delete delegate_;
}

BitmapTextureInstance* MipTextureSet::GetTexture(int level) {
  if (level < 0 || level >= kLevels)
    return nullptr;
  BitmapTextureInstance* texture = textures_[level];
  // Without a texture the dirty rectangle is kept, so one stored later gets the pending area on
  // its first fetch.
  if (texture && !dirty_[level].IsEmpty()) {
    texture->Update(dirty_[level]);
    dirty_[level] = LmRect{};
  }
  return texture;
}

BitmapTextureInstance* MipTextureSet::texture(int level) const {
  return level >= 0 && level < kLevels ? textures_[level] : nullptr;
}

void MipTextureSet::SetTexture(int level, BitmapTextureInstance* texture) {
  // Storing the same pointer again must stop here, or the delete below would free the texture
  // being kept.
  if (level < 0 || level >= kLevels || textures_[level] == texture)
    return;
  delete textures_[level];
  textures_[level] = texture;
}

void MipTextureSet::MarkDirty(const LmRect& rect) {
  // With two extra levels, levels 0, 1 and 2 are marked, all with the same level-0 rectangle.
  for (int level = 0; level <= extra_level_count_ && level < kLevels; ++level)
    dirty_[level] = LmRect::Union(dirty_[level], rect);
}

void MipTextureSet::MarkAllDirty() {
  for (LmRect& dirty : dirty_)
    dirty = LmRect::Union(dirty, full_rect_);
}

void MipTextureSet::Abandon() {
  for (BitmapTextureInstance*& texture : textures_)
    texture = nullptr;
  delegate_ = nullptr;
}

}  // namespace lumetra
