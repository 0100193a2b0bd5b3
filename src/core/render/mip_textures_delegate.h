#pragma once

// The registry's handle on one window's MipTextureSet: registered under the
// bitmap's id, it carries the window's device notices to the set. A device
// rebuild destroys the set (textures are made again on demand); a closing
// window discards it and lets the registry delete the textures.
// Application thread only.

#include <cstdint>

#include "src/core/render/render_resource_instance.h"

namespace lumetra {

class MipTextureSet;

class MipTexturesDelegate : public RenderResourceInstance {
 public:
  MipTexturesDelegate(Window* window, uint32_t resource_id, MipTextureSet* set);

  // With false, destroys the set, its textures and this delegate; with true,
  // only clears the bitmap's entry for the window.
  void Release(bool final) override;
  void Restore() override {}
  bool Reload() override { return false; }

  MipTextureSet* set() const { return set_; }

 private:
  MipTextureSet* set_;
};

}  // namespace lumetra
