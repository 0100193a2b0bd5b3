#pragma once

// The decoders of the encoded image formats, behind one interface that the
// decoding entry points (image_decoding.h) use. The format is told by the
// data's first bytes, never by a file name or a content type, so a PNG
// served as "image/jpeg" still decodes. Only the first frame of an animated
// image is decoded.
//
// Threading: codecs keep no state; any thread may use them at once, each
// call on its own data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

class ImageScaler;

enum class ImageFormat { kUnknown, kJpeg, kPng, kGif, kWebp };

// The format whose signature |data| begins with.
ImageFormat SniffImageFormat(const uint8_t* data, size_t size);

// What a decoder learns without decoding pixels.
struct ImageHeader {
  int width = 0;  // as stored, before the orientation turns it
  int height = 0;
  int orientation = 0;  // EXIF orientation 1..8; 0 when none is given
  // The embedded EXIF thumbnail's own orientation, 0 when none is given.
  int thumbnail_orientation = 0;
  // The EXIF block ("Exif\0\0" and a TIFF structure) when the file has one.
  std::vector<uint8_t> exif;
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;

  // The header of |data|; false when it is not a well-formed start of this
  // format.
  virtual bool ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const = 0;

  // Decodes the first frame into |scaler|: Begin with the decoded size, then
  // every row, premultiplied, top to bottom. A codec that can decode at a
  // reduced size picks the smallest that is not below the scaler's stored
  // size. False on any error; the scaler may then hold part of the rows.
  virtual bool Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const = 0;
};

// The codec of |format|; null for kUnknown.
const ImageCodec* CodecFor(ImageFormat format);

// Caps that keep a hostile header from costing memory or time.
// Decoders refuse images whose stored size is more pixels than this. Most
// formats are read row by row, so this bounds time, not memory.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 28;
// Some frames are held whole while decoding (interlaced PNG, GIF frames,
// animated WebP canvases); they are refused above this many pixels.
inline constexpr int64_t kMaxWholeFramePixels = int64_t{1} << 25;

}  // namespace lumetra
