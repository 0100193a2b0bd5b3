#include <cstddef>
#include <cstdint>

#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/image_decoding.h"

// Any bytes, through the decoding entry point every downloaded picture
// takes (the content picks the decoder): within a thumbnail's limit and a
// screen's, whatever comes out fits its limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr float kLimits[][2] = {{256, 256}, {1920, 1080}};
  for (const auto& limit : kLimits) {
    const lumetra::DecodedImage image = lumetra::DecodeImageData(limit[0], limit[1], data, size);
    if (image && (image.buffer->width() > limit[0] || image.buffer->height() > limit[1] ||
                  image.buffer->width() < 1 || image.buffer->height() < 1))
      __builtin_trap();
  }
  return 0;
}
