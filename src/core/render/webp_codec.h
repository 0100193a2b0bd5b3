#pragma once

// WebP through libwebp: lossy and lossless, with alpha; a still picture is
// scaled by libwebp itself while it decodes, and an animation gives its
// first frame as composed on its canvas. An EXIF chunk gives the
// orientation.
//
// Threading: stateless; see image_codec.h.

#include "src/core/render/image_codec.h"

namespace lumetra {

class WebpCodec : public ImageCodec {
 public:
  bool ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const override;
  bool Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const override;
};

}  // namespace lumetra
