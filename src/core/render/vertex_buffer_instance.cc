#include "src/core/render/vertex_buffer_instance.h"

namespace lumetra {

VertexBufferInstance::VertexBufferInstance(Window* window, uint32_t resource_id,
                                           const VertexStream& positions,
                                           const VertexStream& texture_corners,
                                           int32_t quad_count, float texture_width,
                                           float texture_height)
    : RenderResourceInstance(kResourceVertexBuffer, window, resource_id),
      positions(positions),
      texture_corners(texture_corners),
      quad_count(quad_count),
      texture_width(texture_width),
      texture_height(texture_height) {
  LmRect bounds;
  for (int32_t i = 0; i < quad_count; ++i)
    bounds = LmRect::Union(bounds, positions.RectAt(i));
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  const float quad[12] = {x, y + h, 0, x + w, y + h, 0, x + w, y, 0, x, y, 0};
  for (int i = 0; i < 12; ++i)
    bounds_quad[i] = quad[i];
  float scale = 0;
  if (quad_count > 0) {
    const float first_width = positions.RectAt(0).width;
    const float* corners = texture_corners.CornersAt(0);
    // A zero-width first quad has no texel scale; it would divide by zero.
    if (first_width != 0)
      scale = (corners[2] - corners[0]) / first_width;
  }
  const float corners[8] = {0, h * scale, w * scale, h * scale, w * scale, 0, 0, 0};
  for (int i = 0; i < 8; ++i)
    bounds_corners[i] = corners[i];
}

VertexBufferInstance::VertexBufferInstance(Window* window, const VertexBuffer& buffer,
                                           uint32_t resource_id)
    : VertexBufferInstance(window, resource_id, buffer.positions, buffer.texture_corners,
                           buffer.quad_count, buffer.texture_width, buffer.texture_height) {}

}  // namespace lumetra
