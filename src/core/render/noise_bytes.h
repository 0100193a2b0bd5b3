#pragma once

// The process-wide noise bytes from which the back ends make their noise
// texture (dithered gradients): a fixed pseudo-random sequence, the same in
// every run, generated on first use and freed by shutdown.
//
// Threading: the application thread (the back ends make the texture while
// a window sets up; shutdown frees it).

#include <cstddef>
#include <cstdint>

namespace lumetra {

// The buffer holds MaxTextureSize() squared bytes at first use, but never
// more than this: a driver's limit of 16384 would otherwise ask for 256 MiB.
// Textures larger than the buffer repeat it.
inline constexpr size_t kMaxNoiseBytes = size_t{2048} * 2048;

// The bytes, made on first use; null when they cannot be allocated.
const uint8_t* GetNoiseBytes();
// Their count; 0 while none are made.
size_t GetNoiseByteCount();
// Frees them; the next GetNoiseBytes makes them again.
void FreeNoiseBytes();
bool HasNoiseBytes();

// Fill |rows| rows of a texture at |destination| (|pitch| bytes apart) from
// the noise: FillNoiseArgb writes |row_pixels| opaque grey pixels a row
// (0xFF000000 | b << 16 | b << 8 | b), FillNoiseBytes copies |row_bytes|
// bytes a row. Each row takes the next run of noise bytes, starting over at
// the first when the run would reach the end. Nothing happens without
// noise bytes.
void FillNoiseArgb(int row_pixels, void* destination, int rows, int pitch);
void FillNoiseBytes(int row_bytes, void* destination, int rows, int pitch);

}  // namespace lumetra
