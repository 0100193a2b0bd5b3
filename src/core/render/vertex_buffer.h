#pragma once

// A renderer-independent list of textured quads (the glyph batches are its
// producer). The quads stay owned by the producer, which describes them by
// two strided streams and does not change them once the batch was drawn;
// each window that draws the buffer makes its own VertexBufferInstance.
//
// Threading: built on any thread; drawn and destroyed on the application
// thread.

#include <cstdint>

#include "src/core/app/lm_rect.h"
#include "src/core/render/render_resource.h"

namespace lumetra {

// One stream of per-quad records.
struct VertexStream {
  static constexpr int32_t kPositions = 1;
  static constexpr int32_t kTextureCorners = 2;

  int32_t kind = 0;
  // Bytes from one quad's record to the next.
  int32_t stride = 0;
  // The first quad's record: an LmRect for positions; eight floats, the (u, v)
  // texel pairs of the lower-left, lower-right, upper-right and upper-left
  // corners, for texture corners.
  const void* data = nullptr;

  // Quad |i|'s record.
  const void* At(int32_t i) const {
    return static_cast<const unsigned char*>(data) + static_cast<intptr_t>(i) * stride;
  }
  const LmRect& RectAt(int32_t i) const { return *static_cast<const LmRect*>(At(i)); }
  const float* CornersAt(int32_t i) const { return static_cast<const float*>(At(i)); }
};

class VertexBuffer : public RenderResource {
 public:
  VertexBuffer() : RenderResource(kResourceVertexBuffer, 0) {}

  // The id, taken from the resource counter on the first call; a buffer has
  // none until it is first drawn.
  uint32_t EnsureResourceId();

  // The back ends index a buffer's vertices with 16 bits, four vertices a
  // quad: more quads would wrap the indices onto the first ones.
  static constexpr int32_t kMaxQuads = 65536 / 4;

  VertexStream positions{VertexStream::kPositions, 0, nullptr};
  VertexStream texture_corners{VertexStream::kTextureCorners, 0, nullptr};
  // At most kMaxQuads; a window draws no more than that.
  int32_t quad_count = 0;
  // The size of the texture the corners are given in, in texels.
  float texture_width = 0;
  float texture_height = 0;
};

}  // namespace lumetra
