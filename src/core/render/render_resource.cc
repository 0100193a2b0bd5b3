/*
 * Numbers resources from one atomic counter and has the registry delete a dying resource's
 * instances.
 */
#include "src/core/render/render_resource.h"

#include <atomic>

#include "src/core/render/render_resource_registry.h"

namespace lumetra {

namespace {
std::atomic<uint32_t> g_resource_counter{0};
}  // namespace

uint32_t TakeResourceSerial() {
  return g_resource_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t MakeResourceId(int32_t kind) {
  // Kind 2 with serial 5 gives 0x02000005; the registry picks its map by that top byte.
  return TakeResourceSerial() | (static_cast<uint32_t>(kind) << 24);
}

RenderResource::~RenderResource() {
  if (id_ != 0)
    RenderResourceRegistry::Instance().ReleaseResource(this);
}

}  // namespace lumetra
