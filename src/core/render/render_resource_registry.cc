#include "src/core/render/render_resource_registry.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/render/render_resource.h"
#include "src/core/render/render_resource_instance.h"

namespace lumetra {

RenderResourceRegistry& RenderResourceRegistry::Instance() {
  // Initialised once, under the lock the language gives function statics.
  static RenderResourceRegistry* const instance = new RenderResourceRegistry();
  return *instance;
}

RenderResourceRegistry::IdMap& RenderResourceRegistry::MapOf(uint32_t id) {
  return (id >> 24) == static_cast<uint32_t>(kResourceBitmapTextures) ? bitmap_instances_
                                                                       : other_instances_;
}

void RenderResourceRegistry::Register(RenderResourceInstance* instance) {
  DCHECK_ON_APPLICATION_THREAD();
  MapOf(instance->resource_id())[instance->resource_id()].push_back(instance);
}

void RenderResourceRegistry::Unregister(RenderResourceInstance* instance) {
  DCHECK_ON_APPLICATION_THREAD();
  const uint32_t id = instance->resource_id();
  IdMap& map = MapOf(id);
  auto it = map.find(id);
  if (it == map.end())
    return;
  InstanceList& list = it->second;
  auto found = std::find(list.begin(), list.end(), instance);
  if (found == list.end())
    return;
  list.erase(found);
  if (!list.empty())
    return;
  if (walk_depth_ > 0)
    deferred_ids_.push_back(id);
  else
    map.erase(it);
}

const RenderResourceRegistry::InstanceList& RenderResourceRegistry::GetInstances(uint32_t id) {
  return MapOf(id)[id];
}

void RenderResourceRegistry::RemoveIdIfEmpty(uint32_t id) {
  IdMap& map = MapOf(id);
  auto it = map.find(id);
  if (it != map.end() && it->second.empty())
    map.erase(it);
}

void RenderResourceRegistry::ReleaseResource(RenderResource* resource) {
  const uint32_t id = resource->id();
  if (id == 0)
    return;
  DCHECK_ON_APPLICATION_THREAD();
  IdMap& map = MapOf(id);
  // One at a time from the live list rather than over a copy: an instance's
  // destructor may delete others of the same resource (a texture set takes
  // its textures with it), and a copy would then hold freed pointers. The
  // list is looked up afresh each time, since the last removal erases it.
  for (;;) {
    auto it = map.find(id);
    if (it == map.end() || it->second.empty())
      break;
    delete it->second.front();
  }
  if (walk_depth_ > 0)
    deferred_ids_.push_back(id);
  else
    RemoveIdIfEmpty(id);
}

void RenderResourceRegistry::WalkMap(IdMap& map, Window* window, int code) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    const InstanceList copy = it->second;
    for (RenderResourceInstance* instance : copy) {
      // An instance that an earlier one took down with it (a bitmap's
      // texture set destroys its textures when its device goes) has left the
      // live list; its pointer in the copy is no longer valid.
      const InstanceList& live = it->second;
      if (std::find(live.begin(), live.end(), instance) == live.end())
        continue;
      if (instance->window() != window)
        continue;
      switch (code) {
        case kDeviceReleasing:
          instance->Release(false);
          break;
        case kWindowClosing:
          instance->Release(true);
          delete instance;
          break;
        case kDeviceRestored:
          instance->Restore();
          break;
        default:
          break;
      }
    }
  }
}

void RenderResourceRegistry::NotifyWindow(Window* window, int code) {
  DCHECK_ON_APPLICATION_THREAD();
  for (IdMap* map : {&bitmap_instances_, &other_instances_}) {
    ++walk_depth_;
    WalkMap(*map, window, code);
    if (--walk_depth_ == 0) {
      std::vector<uint32_t> ids;
      ids.swap(deferred_ids_);
      for (uint32_t id : ids)
        RemoveIdIfEmpty(id);
    }
  }
}

size_t RenderResourceRegistry::ResourceCount() const {
  size_t count = 0;
  for (const IdMap* map : {&bitmap_instances_, &other_instances_}) {
    for (const auto& [id, list] : *map)
      count += list.empty() ? 0 : 1;
  }
  return count;
}

}  // namespace lumetra
