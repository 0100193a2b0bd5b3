#pragma once

// Pixel memory the rasteriser reads and writes: 32-bit premultiplied pixels,
// alpha, red, green, blue from the most significant byte, rows top to
// bottom, the pitch counted in pixels. Neither type owns its pixels.

#include <cstdint>

namespace swr {

struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;

  uint32_t* Row(int y) const { return pixels + static_cast<int64_t>(y) * pitch; }
};

struct Texture {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

enum class Filter : uint8_t { kPoint, kLinear };
enum class Address : uint8_t { kWrap, kClamp };

// Channels as floats 0 to 1 in the order red, green, blue, alpha.
inline void Unpack(uint32_t argb, float* rgba) {
  constexpr float k = 1.0f / 255;
  rgba[0] = static_cast<float>((argb >> 16) & 0xFF) * k;
  rgba[1] = static_cast<float>((argb >> 8) & 0xFF) * k;
  rgba[2] = static_cast<float>(argb & 0xFF) * k;
  rgba[3] = static_cast<float>(argb >> 24) * k;
}

// Rounded to the nearest step and clamped to 0 to 1.
uint32_t Pack(const float* rgba);

// The texture at (u, v), texel centres at half steps: bilinear or nearest,
// coordinates outside 0 to 1 wrapped or clamped. An empty texture reads
// as opaque white, as an unbound stage does.
void Sample(const Texture& texture, float u, float v, Filter filter, Address address, float* rgba);

}  // namespace swr
