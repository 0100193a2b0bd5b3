/*
 * Recognises an encoded image by its leading bytes and hands out the one shared decoder for that
 * format, which callers use but must not delete.
 */
#include "src/core/render/image_codec.h"

#include <cstring>

#include "src/core/render/gif_codec.h"
#include "src/core/render/jpeg_codec.h"
#include "src/core/render/png_codec.h"
#include "src/core/render/webp_codec.h"

namespace lumetra {

namespace {

bool BeginsWith(const uint8_t* data,
                size_t size,
                const char* signature,
                size_t length,
                size_t at = 0) {
  // The length test comes first, so memcmp never reads past short data: 10 bytes fail a 4-byte
  // test at offset 8.
  return size >= at + length && std::memcmp(data + at, signature, length) == 0;
}

}  // namespace

ImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
  if (!data)
    return ImageFormat::kUnknown;
  if (BeginsWith(data, size, "\xFF\xD8\xFF", 3))
    return ImageFormat::kJpeg;
  if (BeginsWith(data, size, "\x89PNG\r\n\x1A\n", 8))
    return ImageFormat::kPng;
  if (BeginsWith(data, size, "GIF87a", 6) || BeginsWith(data, size, "GIF89a", 6))
    return ImageFormat::kGif;
  // RIFF files hold other media too, so bytes 8 to 11 must also match; bytes 4 to 7, the length
  // field, are not compared.
  if (BeginsWith(data, size, "RIFF", 4) && BeginsWith(data, size, "WEBP", 4, 8))
    return ImageFormat::kWebp;
  return ImageFormat::kUnknown;
}

const ImageCodec* CodecFor(ImageFormat format) {
  static const JpegCodec jpeg;
  static const PngCodec png;
  static const GifCodec gif;
  static const WebpCodec webp;
  switch (format) {
    case ImageFormat::kJpeg:
      return &jpeg;
    case ImageFormat::kPng:
      return &png;
    case ImageFormat::kGif:
      return &gif;
    case ImageFormat::kWebp:
      return &webp;
    case ImageFormat::kUnknown:
      break;
  }
  return nullptr;
}

}  // namespace lumetra
