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
// A baseline JPEG whose APP1 segment is "Exif\0\0" and |tiff| (a TIFF
// structure, TiffWriter).
std::string EncodeJpegWithExif(int width, int height, const PixelAt& pixel, const std::string& tiff,
                               int quality = 90);

// Camera fields of a photo's EXIF block.
struct CameraFields {
  uint32_t exposure_numerator = 1, exposure_denominator = 250;
  uint32_t fnumber_numerator = 28, fnumber_denominator = 10;
  uint32_t focal_numerator = 50, focal_denominator = 1;
  uint16_t iso = 200;
  uint16_t flash = 0x19;
  std::string make = "Kestrel Optics";
  std::string model = "KX-7";
  std::string copyright = "Wren Hollis";
  std::string date_taken = "2008:05:01 14:30:00";  // "" for none
};

// A JPEG of |main| carrying |thumbnail| (a JPEG stream) as its EXIF
// thumbnail, with the main and the thumbnail orientation when not 0.
std::string EncodeJpegWithThumbnail(int width, int height, const PixelAt& main,
                                    const std::string& thumbnail, int orientation,
                                    int thumbnail_orientation);
// A 24-bit bottom-up BMP.
std::string EncodeBmp(int width, int height, const PixelAt& pixel);
// An icon file of one 32-bit image with its AND mask (set where alpha is 0).
std::string EncodeIco(int size, const PixelAt& pixel);
// An uncompressed 8-bit RGB TIFF, with camera fields and an orientation when
// given.
std::string EncodeTiff(int width, int height, const PixelAt& pixel,
                       const CameraFields* camera = nullptr, int orientation = 0);
// A DNG camera raw file: a 16-bit CFA image of |raw_width| x |raw_height|
// in a sub-directory, and |preview| (a JPEG stream of the given size) as its
// main directory's reduced-size picture, with the orientation and camera
// fields when given.
std::string EncodeDng(int raw_width, int raw_height, const std::string& preview, int preview_width,
                      int preview_height, int orientation = 0,
                      const CameraFields* camera = nullptr);

// An 8-bit RGBA PNG of the pixels. Empty on failure.
std::string EncodePng(int width, int height, const PixelAt& pixel);
// A PNG of one colour.
std::string SolidPng(int width, int height, Rgba colour);

bool WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace ovtest
