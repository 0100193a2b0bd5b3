/*
 * Generates one shared buffer of pseudo-random bytes on demand and spreads it over texture rows.
 * Both fill functions hand a small row writer to WalkRows, which fetches the buffer, making it if
 * need be, and chooses where each row's run starts. Buffer and count sit in one function-local
 * static without a lock, so calls must not overlap between threads. A pointer from GetNoiseBytes
 * is dead once FreeNoiseBytes has run.
 */
#include "src/core/render/noise_bytes.h"

#include <algorithm>
#include <memory>
#include <new>

#include "src/core/app/startup_trace.h"
#include "src/core/render/texture_limits.h"

namespace lumetra {

namespace {

struct Noise {
  std::unique_ptr<uint8_t[]> bytes;
  size_t count = 0;
};

Noise& TheNoise() {
  static Noise noise;
  return noise;
}

// Calls |put| (row pointer, noise run, run length) for each row. A row
// longer than the whole buffer (only possible past the cap) wraps inside it.
template <typename Put>
void WalkRows(int row_length, void* destination, int rows, int pitch, Put put) {
  // The bytes must be asked for before the count, which is 0 until the buffer exists.
  const uint8_t* noise = GetNoiseBytes();
  const size_t count = GetNoiseByteCount();
  if (!noise || count == 0 || !destination || row_length <= 0)
    return;
  auto* out = static_cast<uint8_t*>(destination);
  const size_t length = static_cast<size_t>(row_length);
  size_t offset = 0;
  for (int y = 0; y < rows; ++y, out += pitch) {
    // A run that would end exactly at the last byte starts over too: with 16 bytes and rows of 4
    // the offsets are 0, 4, 8, then 0 again.
    if (offset + length >= count)
      offset = 0;
    put(out, offset, length, noise, count);
    offset += length;
  }
}

}  // namespace

const uint8_t* GetNoiseBytes() {
  Noise& noise = TheNoise();
  if (!noise.bytes) {
    const size_t side = MaxTextureSize();
    const size_t count = std::min(side * side, kMaxNoiseBytes);
    // A limit of 0 or a failed allocation stores nothing, so the next call tries again.
    if (count == 0)
      return nullptr;
    noise.bytes.reset(new (std::nothrow) uint8_t[count]);
    if (!noise.bytes)
      return nullptr;
    noise.count = count;
    uint32_t state = 0;
    for (size_t i = 0; i < count; ++i) {
      // A linear congruential generator that relies on unsigned wrap-around. The top byte is used
      // because the low bits of such a generator repeat quickly. The first state is 907633515,
      // which gives the byte 54.
      state = state * 196314165u + 907633515u;
      noise.bytes[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return noise.bytes.get();
}

size_t GetNoiseByteCount() {
  return TheNoise().bytes ? TheNoise().count : 0;
}

void FreeNoiseBytes() {
  NoteStartupCall("FreeNoiseBytes");
  TheNoise().bytes.reset();
  TheNoise().count = 0;
}

bool HasNoiseBytes() {
  return TheNoise().bytes != nullptr;
}

void FillNoiseArgb(int row_pixels, void* destination, int rows, int pitch) {
  WalkRows(row_pixels, destination, rows, pitch,
           [](uint8_t* out, size_t offset, size_t length, const uint8_t* noise, size_t count) {
             auto* pixels = reinterpret_cast<uint32_t*>(out);
             const bool fits = offset + length <= count;
             for (size_t x = 0; x < length; ++x) {
               const uint32_t b = noise[fits ? offset + x : (offset + x) % count];
               // One noise byte makes one four-byte pixel, so |length| counts pixels here; the
               // byte 54 becomes 0xFF363636.
               pixels[x] = 0xFF000000u | b << 16 | b << 8 | b;
             }
           });
}

void FillNoiseBytes(int row_bytes, void* destination, int rows, int pitch) {
  WalkRows(row_bytes, destination, rows, pitch,
           [](uint8_t* out, size_t offset, size_t length, const uint8_t* noise, size_t count) {
             if (offset + length <= count) {
               std::copy_n(noise + offset, length, out);
               return;
             }
             for (size_t x = 0; x < length; ++x)
               out[x] = noise[(offset + x) % count];
           });
}

}  // namespace lumetra
