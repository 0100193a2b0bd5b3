/*
 * Prepares a window's copy of a quad batch for drawing. The constructor reads the quads once to
 * find the bounds of the whole batch and its texture corners; RectangleVertices and
 * RectangleIndices then expand single quads for a back end. The streams are copied as pointers, so
 * the producer's records must stay in place as long as they are read.
 */
#include "src/core/render/vertex_buffer_instance.h"

#include <algorithm>

namespace lumetra {

VertexBufferInstance::VertexBufferInstance(Window* window, uint32_t resource_id,
                                           const VertexStream& positions,
                                           const VertexStream& texture_corners,
                                           int32_t quad_count, float texture_width,
                                           float texture_height)
    : RenderResourceInstance(kResourceVertexBuffer, window, resource_id),
      positions(positions),
      texture_corners(texture_corners),
      // Quads past the cap would be drawn as others: they are left out.
      quad_count(std::clamp(quad_count, 0, VertexBuffer::kMaxQuads)),
      texture_width(texture_width),
      texture_height(texture_height) {
  LmRect bounds;
  // Runs to the clamped member count, not the parameter, so that quads left out of drawing do not
  // widen the bounds.
  for (int32_t i = 0; i < this->quad_count; ++i)
    bounds = LmRect::Union(bounds, positions.RectAt(i));
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  const float quad[12] = {x, y + h, 0, x + w, y + h, 0, x + w, y, 0, x, y, 0};
  for (int i = 0; i < 12; ++i)
    bounds_quad[i] = quad[i];
  float scale = 0;
  // Texels per unit of length, from the first quad's lower edge: u from 10 to 26 over a width of 8
  // gives 2, and bounds of 100 by 20 then get corners up to (200, 40).
  if (this->quad_count > 0) {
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

void VertexBufferInstance::RectangleVertices(int32_t i, float u_scale, float v_scale,
                                             float (&out)[4][5]) const {
  // The index must lie between 0 and quad_count - 1; it is not checked here.
  const LmRect& r = positions.RectAt(i);
  const float* c = texture_corners.CornersAt(i);
  const float xy[4][2] = {{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}, {r.x, r.y}};
  for (int k = 0; k < 4; ++k) {
    out[k][0] = xy[k][0];
    out[k][1] = xy[k][1];
    out[k][2] = 0;
    out[k][3] = c[2 * k] * u_scale;
    out[k][4] = c[2 * k + 1] * v_scale;
  }
}

void VertexBufferInstance::RectangleIndices(int32_t i, uint16_t (&out)[6]) {
  // The cap on quads keeps this within 16 bits: the last possible quad, 16383, starts at 65532 and
  // ends at 65535. Quad 2 gives 8, 9, 10 and 11, 8, 10.
  const uint16_t b = static_cast<uint16_t>(4 * i);
  const uint16_t six[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                           static_cast<uint16_t>(b + 3), b, static_cast<uint16_t>(b + 2)};
  for (int k = 0; k < 6; ++k)
    out[k] = six[k];
}

VertexBufferInstance::VertexBufferInstance(Window* window, const VertexBuffer& buffer,
                                           uint32_t resource_id)
    : VertexBufferInstance(window, resource_id, buffer.positions, buffer.texture_corners,
                           buffer.quad_count, buffer.texture_width, buffer.texture_height) {}

}  // namespace lumetra
