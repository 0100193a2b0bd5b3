#pragma once

// PNG through libpng: every colour type and depth, transparency chunks,
// interlacing; the default image of an animated PNG. An eXIf chunk before
// the pixel data gives the orientation.
//
// Threading: stateless; see image_codec.h.

#include "src/core/render/image_codec.h"

namespace lumetra {

class PngCodec : public ImageCodec {
 public:
  bool ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const override;
  bool Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const override;
};

}  // namespace lumetra
