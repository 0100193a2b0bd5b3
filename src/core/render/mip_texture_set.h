#pragma once

// One window's textures of one bitmap: a texture per mip level, made on the
// level's first draw in that window, with a dirty rectangle per level that is
// uploaded when the texture is next fetched for drawing. Owned by the
// bitmap's MipTextures. Application thread only.

#include "src/core/app/lm_rect.h"

namespace lumetra {

class Bitmap;
class BitmapTextureInstance;
class MipTexturesDelegate;
class Window;

class MipTextureSet {
 public:
  static constexpr int kLevels = 5;

  // Every level starts dirty over the full rectangle; registers the set's
  // delegate, through which the window's device notices reach it.
  MipTextureSet(Bitmap* bitmap, Window* window);
  MipTextureSet(const MipTextureSet&) = delete;
  MipTextureSet& operator=(const MipTextureSet&) = delete;
  // Deletes the textures and the delegate it still holds.
  ~MipTextureSet();

  // The level's texture after uploading its dirty rectangle, or null.
  BitmapTextureInstance* GetTexture(int level);
  // The level's texture as it stands, without uploading.
  BitmapTextureInstance* texture(int level) const;
  // Stores |texture| for |level|, deleting one that was there.
  void SetTexture(int level, BitmapTextureInstance* texture);

  // Unions |rect| (level-0 pixels) into the dirty rectangles of levels 0 to
  // the extra level count.
  void MarkDirty(const LmRect& rect);
  // Unions the full rectangle into all five.
  void MarkAllDirty();

  // Lets go of the textures and the delegate without deleting them: the
  // registry deletes them itself while the window closes.
  void Abandon();

  Bitmap* bitmap() const { return bitmap_; }
  Window* window() const { return window_; }
  int extra_level_count() const { return extra_level_count_; }
  const LmRect& full_rect() const { return full_rect_; }
  const LmRect& dirty_rect(int level) const { return dirty_[level]; }
  MipTexturesDelegate* delegate() const { return delegate_; }

 private:
  Bitmap* bitmap_;
  Window* window_;
  int extra_level_count_;
  LmRect full_rect_;
  LmRect dirty_[kLevels];
  BitmapTextureInstance* textures_[kLevels] = {};
  MipTexturesDelegate* delegate_ = nullptr;
};

}  // namespace lumetra
