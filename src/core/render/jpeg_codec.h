#pragma once

// JPEG through libjpeg-turbo. Large pictures are decoded at 1/2, 1/4 or 1/8
// of their size in the DCT itself when that still covers the wanted size,
// which is what makes thumbnails of camera photos cheap. CMYK files (with
// or without the Adobe inversion) are turned into RGB. The EXIF block of
// the APP1 segment gives the orientation.
//
// Threading: stateless; see image_codec.h.

#include "src/core/render/image_codec.h"

namespace lumetra {

class JpegCodec : public ImageCodec {
 public:
  // A stream whose memory would pass this (a progressive picture keeps all
  // its coefficients) is refused.
  static constexpr long kMaxMemoryBytes = 256L << 20;
  // So many scans of a progressive picture (each one a pass over the whole
  // image) are more than any encoder writes; more are refused.
  static constexpr int kMaxScans = 256;

  bool ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const override;
  bool Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const override;

  // The largest of 8, 4, 2 and 1 by which a |width| x |height| picture can
  // be reduced while decoding and still cover |target_width| x
  // |target_height|.
  static int ReductionFor(int width, int height, int target_width, int target_height);
};

}  // namespace lumetra
