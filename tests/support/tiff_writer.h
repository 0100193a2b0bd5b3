#pragma once

// A TIFF structure built field by field (little-endian), for fixtures whose
// every tag a test chooses: plain TIFF pictures, EXIF blocks with an
// embedded thumbnail, and DNG camera raw files with a preview.

#include <cstdint>
#include <string>
#include <vector>

namespace ovtest {

class TiffWriter {
 public:
  // TIFF field types.
  static constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5,
                            kUndefined = 7, kSRational = 10;

  // A new directory; its index for the calls below.
  int AddIfd();

  void Shorts(int ifd, uint16_t tag, std::vector<uint16_t> values);
  void Longs(int ifd, uint16_t tag, std::vector<uint32_t> values);
  void Rational(int ifd, uint16_t tag, uint32_t numerator, uint32_t denominator);
  void SRational(int ifd, uint16_t tag, int32_t numerator, int32_t denominator);
  void Ascii(int ifd, uint16_t tag, const std::string& text);
  void Bytes(int ifd, uint16_t tag, uint16_t type, std::vector<uint8_t> bytes);
  // |data| stored apart, |offset_tag| (a LONG) pointing at it and
  // |length_tag| (a LONG) giving its size: a strip (273, 279) or an EXIF
  // thumbnail (513, 514).
  void Data(int ifd, uint16_t offset_tag, uint16_t length_tag, std::string data);
  // |tag| (a LONG) holds the offset of directory |target| (SubIFDs 330,
  // the EXIF directory 34665).
  void Pointer(int ifd, uint16_t tag, int target);
  // Directory |ifd| is followed by |next| in its chain.
  void Next(int ifd, int next);

  // The structure, "II*\0" first, |first| as its first directory.
  std::string Build(int first) const;

 private:
  struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    int pointer = -1;      // an IFD this field points at
    int data_index = -1;   // a data block this field points at
    bool data_length = false;  // the field is the size of that block
  };
  struct Ifd {
    std::vector<Field> fields;
    int next = -1;
  };
  void Add(int ifd, Field field);

  std::vector<Ifd> ifds_;
  std::vector<std::string> data_;
};

}  // namespace ovtest
