/*
 * Ties an instance's registry entry to its lifetime.
 */
#include "src/core/render/render_resource_instance.h"

#include "src/core/render/render_resource_registry.h"

namespace lumetra {

RenderResourceInstance::RenderResourceInstance(int32_t kind, Window* window, uint32_t resource_id)
    : kind_(kind), window_(window), resource_id_(resource_id) {
  RenderResourceRegistry::Instance().Register(this);
}

RenderResourceInstance::~RenderResourceInstance() {
  // The derived part is already destroyed here; the registry needs only the pointer and the id.
  RenderResourceRegistry::Instance().Unregister(this);
}

}  // namespace lumetra
