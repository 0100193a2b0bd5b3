#pragma once

// Encoded images to the pixel buffers of bitmaps: decoded, scaled down to
// fit a size limit and turned upright by their EXIF orientation. The image
// loader decodes downloaded data and local thumbnails with these on its
// decode thread; resource images are decoded on the application thread.
//
// Two paths: the built-in codecs (JPEG, PNG, GIF and WebP, told apart by
// their content, image_codec.h), then, for anything they cannot read, the
// installed codecs (BMP, ICO, TIFF and camera raw previews,
// codec_framework.h). Bad input (corrupt, a header claiming more pixels
// than the caps of image_codec.h, an unknown format) gives no buffer, never
// a crash; animated images give their first frame; a JPEG cut short gives
// the rows that came, the rest transparent.
//
// Threading: reentrant and stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "src/core/render/image_scaling.h"

namespace lumetra {

class BitmapBufferBase;
struct ImageHeader;

// A size limit of the largest float on both sides is none.
inline constexpr float kNoSizeLimit = std::numeric_limits<float>::max();

// Local thumbnails are decoded within these, stereo pairs wider.
inline constexpr float kLocalThumbnailEdge = 256;
inline constexpr float kLocalStereoThumbnailWidth = 512;

// Files larger than this are not read for decoding.
inline constexpr int64_t kMaxImageFileBytes = int64_t{256} << 20;

struct DecodedImage {
  // Premultiplied 0xAARRGGBB, made by BitmapBufferBase::Create; null when
  // the image could not be decoded or scales to nothing.
  std::shared_ptr<BitmapBufferBase> buffer;
  // The source's size after turning upright, before scaling.
  float native_width = 0;
  float native_height = 0;

  explicit operator bool() const { return buffer != nullptr; }
};

// The MIME hint of a camera raw image.
inline constexpr char kRawImageHint[] = "image/x-dcraw";

// |size| bytes of an encoded image, within |max_width| x |max_height|. Data
// with the hint kRawImageHint goes straight to the installed codecs.
DecodedImage DecodeImageData(float max_width,
                             float max_height,
                             const uint8_t* data,
                             size_t size,
                             std::string_view hint = {});

// The file at |path| within the limit; a file whose name is not of a common
// image type goes straight to the installed codecs. Thumbnail mode asks for
// a picture to be shown small: an embedded thumbnail or preview (a JPEG's
// EXIF thumbnail, a raw file's preview) serves when it is at least the size
// asked for and of the picture's shape, else the picture is decoded at the
// reduced size that still covers it.
DecodedImage DecodeImageFile(const std::u16string& path,
                             float max_width,
                             float max_height,
                             bool thumbnail_mode);
// The whole file at its own size (resource images).
DecodedImage DecodeImageFileFull(const std::u16string& path);

// The turn that shows a picture of |header| upright: the main orientation,
// or, when it is the embedded thumbnail that is shown and the thumbnail
// states an orientation of its own, that one.
RotateFlip GetExifRotateFlip(const ImageHeader& header, bool embedded_thumbnail);

// The limit of a local thumbnail: 512 x 256 for a stereo pair (by file
// name), else 256 x 256.
ScaledSize LocalThumbnailLimit(const std::u16string& path);
// The file within LocalThumbnailLimit, in thumbnail mode.
DecodedImage DecodeLocalThumbnail(const std::u16string& path);

}  // namespace lumetra
