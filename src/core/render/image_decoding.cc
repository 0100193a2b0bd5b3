#include "src/core/render/image_decoding.h"

#include <new>
#include <utility>
#include <vector>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/image_codec.h"

namespace lumetra {

namespace {

bool ReadImageFile(const std::u16string& path, std::vector<uint8_t>* bytes) {
  const int64_t size = GetFileSizeAt(path);
  if (size <= 0 || size > kMaxImageFileBytes)
    return false;
  return ReadWholeFile(*bytes, path);
}

}  // namespace

DecodedImage DecodeImageData(float max_width,
                             float max_height,
                             const uint8_t* data,
                             size_t size,
                             std::string_view /*hint*/) {
  DecodedImage result;
  const ImageCodec* codec = CodecFor(SniffImageFormat(data, size));
  if (!codec)
    return result;
  try {
    ImageHeader header;
    if (!codec->ReadHeader(data, size, &header))
      return result;
    const int64_t pixels = int64_t{header.width} * header.height;
    if (header.width <= 0 || header.height <= 0 || pixels > kMaxImagePixels)
      return result;
    const RotateFlip code = RotateFlipForOrientation(header.orientation);
    const bool exchanged = ExchangesSides(code);
    const float width = static_cast<float>(exchanged ? header.height : header.width);
    const float height = static_cast<float>(exchanged ? header.width : header.height);
    result.native_width = width;
    result.native_height = height;
    const ScaledSize size_out = FitSizeWithin(width, height, max_width, max_height);
    if (size_out.empty())
      return result;
    ImageScaler scaler(size_out.width, size_out.height, code);
    if (codec->Decode(data, size, scaler))
      result.buffer = scaler.Finish();
  } catch (const std::bad_alloc&) {
    // PixelBufferTooLarge, or memory ran out: no image.
    result.buffer.reset();
  }
  return result;
}

DecodedImage DecodeImageFile(const std::u16string& path,
                             float max_width,
                             float max_height,
                             bool /*thumbnail_mode*/) {
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, &bytes))
    return {};
  return DecodeImageData(max_width, max_height, bytes.data(), bytes.size());
}

DecodedImage DecodeImageFileFull(const std::u16string& path) {
  return DecodeImageFile(path, kNoSizeLimit, kNoSizeLimit, false);
}

ScaledSize LocalThumbnailLimit(const std::u16string& path) {
  const float width =
      IsStereoImageFileName(path) ? kLocalStereoThumbnailWidth : kLocalThumbnailEdge;
  return ScaledSize{static_cast<int>(width), static_cast<int>(kLocalThumbnailEdge)};
}

DecodedImage DecodeLocalThumbnail(const std::u16string& path) {
  const ScaledSize limit = LocalThumbnailLimit(path);
  return DecodeImageFile(path, static_cast<float>(limit.width), static_cast<float>(limit.height),
                         true);
}

}  // namespace lumetra
