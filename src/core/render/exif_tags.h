#pragma once

// The tags of one EXIF block, read with libexif: the orientation that the
// decoders turn images by, and the camera fields of the photo descriptions.
// Tags of the main image (IFD 0) and of its EXIF directory are kept; of the
// embedded thumbnail (IFD 1) only its own orientation, under the separate
// number kThumbnailOrientation so that it never turns the main image, and
// its JPEG bytes. Values are kept as stored, with their TIFF type.
//
// Threading: an object is made and read by one thread; any number of
// threads may parse blocks at once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace lumetra {

// One tag's value as stored.
struct ExifValue {
  // TIFF field types.
  enum Type : int {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
  };

  int type = 0;
  uint32_t count = 0;          // values, not bytes
  std::vector<uint8_t> bytes;  // the values as stored
  bool big_endian = false;

  // The i-th value of a 16- or 32-bit type; 0 past the end.
  uint32_t Unsigned(size_t i) const;
  int32_t Signed(size_t i) const;
  // The numerator and denominator of the i-th value of a rational type.
  uint32_t Word(size_t i) const;
};

class ExifTags {
 public:
  // Standard tag numbers.
  static constexpr uint16_t kOrientation = 274;
  // The embedded thumbnail's orientation, numbered apart from the main one.
  static constexpr uint16_t kThumbnailOrientation = 0x5029;
  // Larger blocks are not read.
  static constexpr size_t kMaxBytes = 1 << 20;

  // |data| is either "Exif\0\0" and a TIFF structure (a JPEG APP1 segment)
  // or the TIFF structure alone (a PNG eXIf or WebP EXIF chunk). Nothing
  // when it holds no tag.
  static std::optional<ExifTags> Parse(const uint8_t* data, size_t size);

  const ExifValue* Find(uint16_t tag) const;
  // The orientation 1..8, or 0 when it is missing or out of range.
  int Orientation() const;
  // The same of the embedded thumbnail.
  int ThumbnailOrientation() const;
  // The embedded thumbnail (a JPEG stream); empty when there is none.
  const std::vector<uint8_t>& thumbnail() const { return thumbnail_; }

 private:
  int OrientationOf(uint16_t tag) const;

  std::map<uint16_t, ExifValue> values_;
  std::vector<uint8_t> thumbnail_;
};

}  // namespace lumetra
