#pragma once

// Two pixel operations of the browser host's windowless controls. Any
// thread, on buffers the caller owns.

#include <cstddef>
#include <cstdint>

#include "platform/win32/win_types.h"

namespace lumetra {

// Sets alpha 0xFF on every pixel; true when some pixel's colour is not
// pure white.
bool ForceOpaqueAndTestBlank(size_t count, uint32_t* pixels);

// The size of a windowless control: floats, and for modes 0 and 1 also the
// packed size message form (height in the high 16 bits, width in the low).
struct WindowlessSize {
  int mode = 0;
  float width = 0;
  float height = 0;
  LPARAM packed = 0;
};
void SetPackedSize(float width, float height, WindowlessSize* record);

}  // namespace lumetra
