/*
 * Turns a window's release notice into removing that window's set from the bitmap's textures.
 */
#include "src/core/render/mip_textures_delegate.h"

#include "src/core/render/bitmap.h"
#include "src/core/render/mip_texture_set.h"

namespace lumetra {

MipTexturesDelegate::MipTexturesDelegate(Window* window, uint32_t resource_id,
                                         MipTextureSet* set)
    : RenderResourceInstance(kResourceBitmapTextures, window, resource_id), set_(set) {}

void MipTexturesDelegate::Release(bool final) {
  // The owner is fetched first because either branch destroys the set, after which |set_| no
  // longer points to a live object.
  MipTextures& owner = set_->bitmap()->mip_textures();
  if (final) {
    owner.DiscardSet(window());
  } else {
    // Deletes this delegate too: nothing of |this| is touched afterwards.
    owner.DestroySet(window());
  }
}

}  // namespace lumetra
