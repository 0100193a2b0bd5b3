#pragma once

// The base of a window's form of a VertexBuffer: the buffer's description,
// copied, and the bounds of all its quads, computed once, from which the back
// ends find the on-screen size of the whole batch and its mip level.
// Application thread only.

#include <cstdint>

#include "src/core/render/render_resource_instance.h"
#include "src/core/render/vertex_buffer.h"

namespace lumetra {

class VertexBufferInstance : public RenderResourceInstance {
 public:
  VertexBufferInstance(Window* window, uint32_t resource_id, const VertexStream& positions,
                       const VertexStream& texture_corners, int32_t quad_count,
                       float texture_width, float texture_height);
  // The description of |buffer|, under |resource_id|.
  VertexBufferInstance(Window* window, const VertexBuffer& buffer, uint32_t resource_id);

  // A vertex buffer has nothing to upload again.
  bool Reload() override { return false; }

  VertexStream positions;
  VertexStream texture_corners;
  int32_t quad_count = 0;
  // The union of the quads' rectangles as a quad at depth 0: (x, y + h),
  // (x + w, y + h), (x + w, y), (x, y).
  float bounds_quad[12] = {};
  // Its texture corners in the same order, at the first quad's texel scale.
  float bounds_corners[8] = {};
  float texture_width = 0;
  float texture_height = 0;
};

}  // namespace lumetra
