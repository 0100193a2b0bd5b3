#pragma once

// A renderer-independent drawn thing (a bitmap's textures, a batch of quads)
// with a process-wide id; every window that draws it makes its own GPU form,
// a RenderResourceInstance, found again through the RenderResourceRegistry.
//
// Threading: ids may be taken on any thread (the image loader's and the text
// layout's threads make resources); everything else runs on the application
// thread.

#include <cstdint>

namespace lumetra {

// The kinds, in the top byte of an id and in every instance.
inline constexpr int32_t kResourceBitmapTextures = 1;
inline constexpr int32_t kResourceVertexBuffer = 2;

// The process-wide counter after an atomic increment: resource ids are made
// from it, and windows number the textures they make with it.
uint32_t TakeResourceSerial();
// A fresh id of |kind|: a new serial with the kind in the top byte.
uint32_t MakeResourceId(int32_t kind);

class RenderResource {
 public:
  RenderResource(int32_t kind, uint32_t id) : kind_(kind), id_(id) {}
  RenderResource(const RenderResource&) = delete;
  RenderResource& operator=(const RenderResource&) = delete;
  // Deletes every window's instance of this resource.
  virtual ~RenderResource();

  int32_t kind() const { return kind_; }
  // 0 while the resource has none.
  uint32_t id() const { return id_; }

 protected:
  void set_id(uint32_t id) { id_ = id; }

 private:
  int32_t kind_;
  uint32_t id_;
};

}  // namespace lumetra
