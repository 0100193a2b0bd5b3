/*
 * Turns encoded bytes or files into upright pixel buffers no larger than a given limit. Every
 * entry point ends in the same two steps: the built-in codecs are tried first, unless the hint or
 * the file name rules them out, and the installed codecs run whenever that left no buffer. In both
 * paths the limit applies to the upright picture, so width and height are exchanged for quarter
 * turns before the size is fitted. Thumbnail mode first looks for a smaller embedded picture and
 * falls back to the main one. Failures travel as a DecodedImage without a buffer.
 */
#include "src/core/render/image_decoding.h"

#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/codec_framework.h"
#include "src/core/render/exif_tags.h"
#include "src/core/render/image_codec.h"

namespace lumetra {

namespace {

bool ReadImageFile(const std::u16string& path, std::vector<uint8_t>* bytes) {
  const int64_t size = GetFileSizeAt(path);
  // Empty files are turned away here as well as oversized ones. A file of exactly
  // kMaxImageFileBytes is still read.
  if (size <= 0 || size > kMaxImageFileBytes)
    return false;
  return ReadWholeFile(*bytes, path);
}

// The JPEG's EXIF thumbnail at |target|, when it covers that size with the
// picture's shape; null otherwise.
std::shared_ptr<BitmapBufferBase> DecodeExifThumbnail(const ImageHeader& header,
                                                      const ScaledSize& target) {
  if (header.exif.empty())
    return nullptr;
  const std::optional<ExifTags> tags = ExifTags::Parse(header.exif.data(), header.exif.size());
  if (!tags)
    return nullptr;
  const std::vector<uint8_t>& bytes = tags->thumbnail();
  // An empty thumbnail also ends here, because no signature matches zero bytes.
  if (SniffImageFormat(bytes.data(), bytes.size()) != ImageFormat::kJpeg)
    return nullptr;
  const ImageCodec* jpeg = CodecFor(ImageFormat::kJpeg);
  ImageHeader thumbnail;
  if (!jpeg->ReadHeader(bytes.data(), bytes.size(), &thumbnail))
    return nullptr;
  // The turn comes from the outer picture's header, which carries the thumbnail's orientation; the
  // header read from the thumbnail's own bytes supplies only its size.
  const RotateFlip code = GetExifRotateFlip(header, true);
  const bool exchanged = ExchangesSides(code);
  // The target is an upright size, so the thumbnail is measured upright too. With a target of 128
  // x 96, a 160 x 120 thumbnail fits to exactly 128 x 96 and is used; a 160 x 160 one fits to 96 x
  // 96 and is not.
  const float width = static_cast<float>(exchanged ? thumbnail.height : thumbnail.width);
  const float height = static_cast<float>(exchanged ? thumbnail.width : thumbnail.height);
  // Smaller than asked, or letterboxed to another shape: not used.
  if (!(FitSizeWithin(width, height, static_cast<float>(target.width),
                      static_cast<float>(target.height)) == target))
    return nullptr;
  ImageScaler scaler(target.width, target.height, code);
  if (!jpeg->Decode(bytes.data(), bytes.size(), scaler))
    return nullptr;
  return scaler.Finish();
}

// The first path: the built-in codecs.
DecodedImage DecodeWithBuiltInCodecs(const uint8_t* data,
                                     size_t size,
                                     float max_width,
                                     float max_height,
                                     bool thumbnail_mode) {
  DecodedImage result;
  const ImageFormat format = SniffImageFormat(data, size);
  const ImageCodec* codec = CodecFor(format);
  if (!codec)
    return result;
  // Header reading, the thumbnail attempt and the full decode all allocate, so all three sit
  // inside the try.
  try {
    ImageHeader header;
    if (!codec->ReadHeader(data, size, &header))
      return result;
    // The product is taken in 64 bits because two large int sides can overflow 32. A picture of
    // 16384 x 16384 is exactly 2^28 pixels and still passes.
    const int64_t pixels = int64_t{header.width} * header.height;
    if (header.width <= 0 || header.height <= 0 || pixels > kMaxImagePixels)
      return result;
    const RotateFlip code = GetExifRotateFlip(header, false);
    const bool exchanged = ExchangesSides(code);
    const float width = static_cast<float>(exchanged ? header.height : header.width);
    const float height = static_cast<float>(exchanged ? header.width : header.height);
    // Set before any decoding, so the upright source size is known even when the picture then fits
    // to nothing or fails to decode.
    result.native_width = width;
    result.native_height = height;
    const ScaledSize size_out = FitSizeWithin(width, height, max_width, max_height);
    if (size_out.empty())
      return result;
    // A thumbnail that is missing, unsuitable or broken is no error: the null buffer lets control
    // go on to the full decode below.
    if (thumbnail_mode && format == ImageFormat::kJpeg) {
      result.buffer = DecodeExifThumbnail(header, size_out);
      if (result.buffer)
        return result;
    }
    // The scaler is given the upright output size together with the turn, while the codec delivers
    // rows in stored order.
    ImageScaler scaler(size_out.width, size_out.height, code);
    if (codec->Decode(data, size, scaler))
      result.buffer = scaler.Finish();
  } catch (const std::bad_alloc&) {
    // PixelBufferTooLarge, or memory ran out: no image.
    result.buffer.reset();
  }
  return result;
}

// Whether |source| covers the size that |decoder|'s frame is shown at
// within the limit.
bool CoversShownSize(const CodecImageSource& source,
                     const CodecDecoder& decoder,
                     float max_width,
                     float max_height) {
  int width = 0, height = 0;
  decoder.GetFrameSize(&width, &height);
  // Frame and source are turned by their own orientations, since the two can differ. A 6000 x 4000
  // frame with orientation 6 stands 4000 x 6000 and is shown at 200 x 300 within 300 x 300; a 160
  // x 120 source is then too small whichever way it is turned.
  const bool exchanged = ExchangesSides(RotateFlipForOrientation(decoder.FrameOrientation()));
  const ScaledSize shown =
      FitSizeWithin(static_cast<float>(exchanged ? height : width),
                    static_cast<float>(exchanged ? width : height), max_width, max_height);
  const bool source_exchanged = ExchangesSides(RotateFlipForOrientation(source.orientation()));
  const int w = source_exchanged ? source.height() : source.width();
  const int h = source_exchanged ? source.width() : source.height();
  return !shown.empty() && w >= shown.width && h >= shown.height;
}

// The second path: the installed codecs.
DecodedImage DecodeWithInstalledCodecs(const uint8_t* data,
                                       size_t size,
                                       float max_width,
                                       float max_height,
                                       bool thumbnail_mode) {
  std::unique_ptr<CodecDecoder> decoder = OpenWithInstalledCodec(data, size);
  if (!decoder)
    return {};
  // Declared after the decoder, so it is destroyed before the decoder it came from.
  std::unique_ptr<CodecImageSource> source;
  if (thumbnail_mode) {
    source = decoder->GetThumbnail();
    if (source && !CoversShownSize(*source, *decoder, max_width, max_height))
      source.reset();
    if (!source)
      source = decoder->GetPreview();
  }
  // Reached without a source in normal mode, and in thumbnail mode when neither a thumbnail nor a
  // preview was found. The frame count is checked before frame 0 is asked for.
  if (!source && decoder->FrameCount() >= 1)
    source = decoder->GetFrame(0);
  if (!source)
    return {};
  return WicSourceToGdiBitmap(*source, max_width, max_height);
}

}  // namespace

RotateFlip GetExifRotateFlip(const ImageHeader& header, bool embedded_thumbnail) {
  if (embedded_thumbnail && header.thumbnail_orientation != 0)
    return RotateFlipForOrientation(header.thumbnail_orientation);
  return RotateFlipForOrientation(header.orientation);
}

DecodedImage DecodeImageData(float max_width,
                             float max_height,
                             const uint8_t* data,
                             size_t size,
                             std::string_view hint) {
  DecodedImage result;
  if (hint != kRawImageHint)
    result = DecodeWithBuiltInCodecs(data, size, max_width, max_height, false);
  // Covers both cases: the built-in codecs were skipped for the hint, or they ran and gave no
  // buffer. The new result replaces the old one whole, native size included.
  if (!result)
    result = DecodeWithInstalledCodecs(data, size, max_width, max_height, false);
  return result;
}

DecodedImage DecodeImageFile(const std::u16string& path,
                             float max_width,
                             float max_height,
                             bool thumbnail_mode) {
  std::vector<uint8_t> bytes;
  if (!ReadImageFile(path, &bytes))
    return {};
  DecodedImage result;
  // The name only decides whether the built-in codecs are tried; which of them runs still depends
  // on the content.
  if (IsImageFileName(path))
    result = DecodeWithBuiltInCodecs(bytes.data(), bytes.size(), max_width, max_height,
                                     thumbnail_mode);
  if (!result)
    result = DecodeWithInstalledCodecs(bytes.data(), bytes.size(), max_width, max_height,
                                       thumbnail_mode);
  return result;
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
