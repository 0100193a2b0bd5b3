#pragma once

// Maps resource ids to the per-window instances of each resource, so that a
// resource can delete all its GPU forms when it dies and a window can release,
// rebuild or delete all the GPU objects it owns when its device is lost,
// reset or closed.
//
// Threading: only the creation of the singleton is guarded; every operation
// runs on the application thread, which draws, handles the window's events
// and releases drawn resources.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace lumetra {

class RenderResource;
class RenderResourceInstance;
class Window;

class RenderResourceRegistry {
 public:
  using InstanceList = std::vector<RenderResourceInstance*>;

  // The codes of NotifyWindow.
  enum Notice : int {
    // The window's device is about to be rebuilt: Release(false).
    kDeviceReleasing = 0,
    // The window is closing: Release(true), then delete.
    kWindowClosing = 1,
    // The device was rebuilt: Restore.
    kDeviceRestored = 2,
  };

  // Made on first use; lives for the rest of the process.
  static RenderResourceRegistry& Instance();

  RenderResourceRegistry(const RenderResourceRegistry&) = delete;
  RenderResourceRegistry& operator=(const RenderResourceRegistry&) = delete;

  // Called by the instances' constructors and destructors.
  void Register(RenderResourceInstance* instance);
  void Unregister(RenderResourceInstance* instance);

  // The instances of |id| in registration order (empty when there are none).
  const InstanceList& GetInstances(uint32_t id);

  // Deletes every instance of the resource on every window.
  void ReleaseResource(RenderResource* resource);

  // Applies |code| (a Notice) to every instance that |window| owns, bitmap
  // textures first.
  void NotifyWindow(Window* window, int code);

  // Ids that hold at least one instance.
  size_t ResourceCount() const;

 private:
  using IdMap = std::map<uint32_t, InstanceList>;

  RenderResourceRegistry() = default;

  IdMap& MapOf(uint32_t id);
  void RemoveIdIfEmpty(uint32_t id);
  void WalkMap(IdMap& map, Window* window, int code);

  IdMap bitmap_instances_;
  IdMap other_instances_;
  // While a walk runs, emptied ids stay in their map (the walk holds an
  // iterator into it) and are removed when the outermost walk ends.
  int walk_depth_ = 0;
  std::vector<uint32_t> deferred_ids_;
};

}  // namespace lumetra
