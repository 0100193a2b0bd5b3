#pragma once

// A bitmap's textures in every window that drew it: a render resource of
// kind 1 whose id the bitmap takes when it is made, holding one
// MipTextureSet per window. Application thread only.

#include <map>
#include <memory>

#include "src/core/render/mip_texture_set.h"
#include "src/core/render/render_resource.h"

namespace lumetra {

class Bitmap;
class BitmapTextureInstance;

class MipTextures : public RenderResource {
 public:
  explicit MipTextures(Bitmap* bitmap);
  // Destroys every window's set with its textures, then (as a resource)
  // deletes any instance of the id that is left.
  ~MipTextures() override;

  MipTextureSet* GetSet(Window* window) const;
  // The window's texture of |level| after uploading its dirty rectangle;
  // null when the window has none.
  BitmapTextureInstance* GetTexture(Window* window, int level);
  // Stores the window's new texture of |level|, making the window's set
  // first when there is none.
  void AddTexture(Window* window, BitmapTextureInstance* texture, int level);
  // The window's device is about to be rebuilt: its set goes with its
  // textures and delegate.
  void DestroySet(Window* window);
  // The window is closing: its entry is cleared and the set let go without
  // touching the textures or the delegate, which the registry deletes.
  void DiscardSet(Window* window);
  // Every level of every window's set becomes dirty over the full rectangle.
  void MarkTexturesDirty();
  // |rect| (level-0 pixels) becomes dirty in every window's set, as
  // MipTextureSet::MarkDirty: for an owner that drew into part of level 0.
  void MarkDirty(const LmRect& rect);

  size_t set_count() const { return sets_.size(); }

 private:
  // The window's set, out of the map; null when it has none.
  std::unique_ptr<MipTextureSet> TakeSet(Window* window);

  Bitmap* bitmap_;
  std::map<Window*, std::unique_ptr<MipTextureSet>> sets_;
};

}  // namespace lumetra
