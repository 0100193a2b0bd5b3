#pragma once

// GIF through giflib: the first frame, on a transparent canvas of the
// logical screen's size, with its graphic-control transparency. Later
// frames of an animation are never read.
//
// Threading: stateless; see image_codec.h.

#include "src/core/render/image_codec.h"

namespace lumetra {

class GifCodec : public ImageCodec {
 public:
  bool ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const override;
  bool Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const override;
};

}  // namespace lumetra
