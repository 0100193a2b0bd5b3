/*
 * Gives a vertex buffer its resource id on demand and keeps it.
 */
#include "src/core/render/vertex_buffer.h"

namespace lumetra {

uint32_t VertexBuffer::EnsureResourceId() {
  if (id() == 0)
    set_id(MakeResourceId(kResourceVertexBuffer));
  return id();
}

}  // namespace lumetra
