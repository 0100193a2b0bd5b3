#include <cstddef>
#include <cstdint>
#include <memory>

#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/codec_framework.h"
#include "src/core/render/image_decoding.h"
#include "src/core/render/photo_properties.h"

// Any bytes, through the installed codecs (BMP, ICO, TIFF, camera raw): the
// decode a raw hint asks for, each picture a decoder offers, and the
// metadata reader's photo properties. Whatever comes out fits its limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const lumetra::DecodedImage image =
      lumetra::DecodeImageData(256, 256, data, size, lumetra::kRawImageHint);
  if (image && (image.buffer->width() > 256 || image.buffer->height() > 256))
    __builtin_trap();
  if (std::unique_ptr<lumetra::CodecDecoder> decoder = lumetra::OpenWithInstalledCodec(data, size)) {
    std::unique_ptr<lumetra::CodecImageSource> sources[] = {
        decoder->GetThumbnail(), decoder->GetPreview(), decoder->GetFrame(0)};
    for (const auto& source : sources) {
      const lumetra::DecodedImage picture =
          source ? lumetra::WicSourceToGdiBitmap(*source, 64, 64) : lumetra::DecodedImage();
      if (picture && (picture.buffer->width() > 64 || picture.buffer->height() > 64))
        __builtin_trap();
    }
  }
  if (auto reader = lumetra::PhotoPropertyReader::OpenData(data, size)) {
    for (const char* name : {"System.Photo.ExposureTime", "System.Photo.Flash",
                             "System.Photo.CameraModel", "System.DateAcquired"})
      reader->GetMetadataByName(name);
  }
  return 0;
}
