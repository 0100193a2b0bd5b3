#pragma once

// Encoded images made in memory, for tests and benchmarks that need sizes or
// contents no committed fixture has (the committed ones are written by
// tests/data/images/make_images.py).

#include <cstdint>
#include <functional>
#include <string>

namespace ovtest {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
using PixelAt = std::function<Rgba(int x, int y)>;

// A baseline JPEG (4:2:0) of the pixels, with an EXIF orientation tag when
// |orientation| is not 0. Empty on failure.
std::string EncodeJpeg(int width,
                       int height,
                       const PixelAt& pixel,
                       int quality = 90,
                       int orientation = 0);
// An 8-bit RGBA PNG of the pixels. Empty on failure.
std::string EncodePng(int width, int height, const PixelAt& pixel);
// A PNG of one colour.
std::string SolidPng(int width, int height, Rgba colour);

bool WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace ovtest
