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

  // Rectangle |i| as four vertices in quad order, each (x, y, z, u, v) with
  // its texture corner scaled by |u_scale| and |v_scale|; and its two
  // triangles as indices into the whole buffer's vertices.
  void RectangleVertices(int32_t i, float u_scale, float v_scale, float (&out)[4][5]) const;
  static void RectangleIndices(int32_t i, uint16_t (&out)[6]);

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
