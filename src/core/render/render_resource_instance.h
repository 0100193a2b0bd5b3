#pragma once

// One window's GPU form of a RenderResource. The constructor registers it
// with the RenderResourceRegistry under its resource's id and the destructor
// removes it, so the registry always knows every live instance: the
// resource's death deletes all of them, and a window's device notices reach
// the ones it owns. Application thread only.

#include <cstdint>

namespace lumetra {

class Window;

class RenderResourceInstance {
 public:
  RenderResourceInstance(int32_t kind, Window* window, uint32_t resource_id);
  RenderResourceInstance(const RenderResourceInstance&) = delete;
  RenderResourceInstance& operator=(const RenderResourceInstance&) = delete;

  // Virtual operations, in slot order.
  virtual ~RenderResourceInstance();
  // Frees the GPU objects: with false before the device is rebuilt, with
  // true just before the instance is deleted.
  virtual void Release(bool final) = 0;
  // Rebuilds the GPU objects once the device has been rebuilt.
  virtual void Restore() = 0;
  // Uploads the whole content again; false when the kind cannot.
  virtual bool Reload() = 0;

  int32_t kind() const { return kind_; }
  Window* window() const { return window_; }
  uint32_t resource_id() const { return resource_id_; }

 private:
  int32_t kind_;
  Window* window_;
  uint32_t resource_id_;
};

}  // namespace lumetra
