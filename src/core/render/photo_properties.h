#pragma once

// The metadata query reader of the second image path: a photo's properties
// under the photo property names ("System.Photo.ExposureTime", ...), read
// with exiv2 from any format it knows (TIFF, camera raw, BMP, JPEG, PNG,
// WebP ...). Each value keeps the variant type the metadata stores it with:
// rationals as 64-bit unsigned values (numerator in the low half), text as
// wide strings, the date a picture was taken as a file time.
//
// Threading: a reader belongs to the thread that opened it; any number of
// threads may open readers at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/variant.h"

namespace lumetra {

struct PhotoPropertyValue {
  VARTYPE vt = VT_EMPTY;
  // The signed and unsigned integer types, VT_BOOL, the bytes.
  int64_t integer = 0;
  // VT_UI8 (a rational: numerator low, denominator high) and VT_FILETIME
  // (100-nanosecond ticks since 1601).
  uint64_t unsigned64 = 0;
  // VT_R4, VT_R8 and VT_DATE.
  double real = 0;
  // VT_LPWSTR; has_text false stands for a null string.
  std::u16string text;
  bool has_text = false;
};

class PhotoPropertyReader {
 public:
  // Null when the file or data is not of a format the reader knows, or
  // cannot be read.
  static std::unique_ptr<PhotoPropertyReader> OpenFile(const std::u16string& path);
  static std::unique_ptr<PhotoPropertyReader> OpenData(const uint8_t* data, size_t size);

  ~PhotoPropertyReader();
  PhotoPropertyReader(const PhotoPropertyReader&) = delete;
  PhotoPropertyReader& operator=(const PhotoPropertyReader&) = delete;

  // The value of the property |name|; nothing when the photo lacks it or
  // the name is not one the reader knows.
  std::optional<PhotoPropertyValue> GetMetadataByName(std::string_view name) const;

  // The main picture's size as the metadata states it (0 when unknown) and
  // its EXIF orientation (0 when none).
  int pixel_width() const { return pixel_width_; }
  int pixel_height() const { return pixel_height_; }
  int orientation() const { return orientation_; }

 private:
  struct Image;
  explicit PhotoPropertyReader(std::unique_ptr<Image> image);
  static std::unique_ptr<PhotoPropertyReader> Read(std::unique_ptr<Image> image);

  std::unique_ptr<Image> image_;
  int pixel_width_ = 0;
  int pixel_height_ = 0;
  int orientation_ = 0;
};

// Ticks of a file time for seconds since 1970, and back.
uint64_t FileTimeFromUnixSeconds(int64_t seconds);
int64_t UnixSecondsFromFileTime(uint64_t ticks);

}  // namespace lumetra
