#pragma once

// Encoded images to the pixel buffers of bitmaps: decoded, scaled down to
// fit a size limit and turned upright by their EXIF orientation. The image
// loader decodes downloaded data and local thumbnails with these on its
// decode thread; resource images are decoded on the application thread.
//
// JPEG, PNG, GIF and WebP are read, told apart by their content. Bad input
// (truncated, corrupt, a header claiming more pixels than the caps of
// image_codec.h, an unknown format) gives no buffer, never a crash;
// animated images give their first frame.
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

// |size| bytes of an encoded image, within |max_width| x |max_height|. The
// MIME hint "image/x-dcraw" names a camera raw image; no raw codec is
// installed, so the content decides as for any other data.
DecodedImage DecodeImageData(float max_width,
                             float max_height,
                             const uint8_t* data,
                             size_t size,
                             std::string_view hint = {});

// The file at |path| within the limit. Thumbnail mode asks for a picture to
// be shown small: the decoders' reduced-size decoding serves it, so it
// decodes as the full mode does.
DecodedImage DecodeImageFile(const std::u16string& path,
                             float max_width,
                             float max_height,
                             bool thumbnail_mode);
// The whole file at its own size (resource images).
DecodedImage DecodeImageFileFull(const std::u16string& path);

// The limit of a local thumbnail: 512 x 256 for a stereo pair (by file
// name), else 256 x 256.
ScaledSize LocalThumbnailLimit(const std::u16string& path);
// The file within LocalThumbnailLimit, in thumbnail mode.
DecodedImage DecodeLocalThumbnail(const std::u16string& path);

}  // namespace lumetra
