/*
 * Forces pixels opaque while looking for any that is not white, and records a control's size,
 * packed for some modes.
 */
#include "src/win/windowless_pixels.h"

#include <cmath>

namespace lumetra {

bool ForceOpaqueAndTestBlank(size_t count, uint32_t* pixels) {
  for (size_t i = 0; i < count; ++i) {
    pixels[i] |= 0xFF000000u;
    if ((pixels[i] & 0x00FFFFFFu) != 0x00FFFFFFu) {
      // The result is settled, but the remaining pixels still need their alpha.
      for (size_t j = i + 1; j < count; ++j)
        pixels[j] |= 0xFF000000u;
      return true;
    }
  }
  return false;
}

void SetPackedSize(float width, float height, WindowlessSize* record) {
  record->width = width;
  record->height = height;
  if (record->mode == 0 || record->mode == 1) {
    // Halves round up, 99.5 to 100; the mask keeps a negative width out of the height's bits.
    auto w = static_cast<uint32_t>(static_cast<int32_t>(std::floor(width + 0.5f))) & 0xFFFF;
    auto h = static_cast<uint32_t>(static_cast<int32_t>(std::floor(height + 0.5f))) & 0xFFFF;
    record->packed = static_cast<LPARAM>((h << 16) | w);
  }
}

}  // namespace lumetra
