/*
 * Decodes WebP data with libwebp into premultiplied rows and feeds them to an ImageScaler from top
 * to bottom. ReadHeader needs a valid picture size and treats EXIF as an extra. Decode sends
 * animations to DecodeAnimation, which passes on full-size rows, and has libwebp shrink still
 * pictures. Both paths call Begin before the first AddRow.
 */
#include "src/core/render/webp_codec.h"

#include <algorithm>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

#include "src/core/render/exif_tags.h"
#include "src/core/render/image_scaling.h"

namespace lumetra {

namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation, composed on its canvas by libwebp, which
// holds the whole canvas.
bool DecodeAnimation(const WebPData& data, int width, int height, ImageScaler& scaler) {
  // Multiplied in 64 bits, because the product of two int sides can overflow an int.
  if (int64_t{width} * height > kMaxWholeFramePixels)
    return false;
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    return false;
  options.color_mode = MODE_bgrA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  // The row loop below steps by width * 4 bytes, so a canvas of another size would be read
  // wrongly.
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      static_cast<int>(info.canvas_width) != width ||
      static_cast<int>(info.canvas_height) != height)
    return false;
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  // The canvas belongs to the decoder, so its rows must be handed on before the decoder is freed.
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
    return false;
  if (!scaler.Begin(width, height))
    return false;
  for (int y = 0; y < height; ++y)
    scaler.AddRow(reinterpret_cast<const uint32_t*>(canvas + int64_t{y} * width * 4));
  return true;
}

}  // namespace

bool WebpCodec::ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
    return false;
  header->width = features.width;
  header->height = features.height;
  header->orientation = 0;
  header->exif.clear();
  const WebPData webp{data, size};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
  // No demuxer or no EXIF flag leaves the orientation 0 and the EXIF data empty; the header still
  // counts as read.
  if (demux && (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
      if (std::optional<ExifTags> tags = ExifTags::Parse(chunk.chunk.bytes, chunk.chunk.size)) {
        header->orientation = tags->Orientation();
        static constexpr uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
        const uint8_t* bytes = chunk.chunk.bytes;
        // The stored EXIF data starts with this signature in either case: a chunk that already has
        // it is copied as it is, and one without it gets it put in front.
        const bool has_signature = chunk.chunk.size >= sizeof kSignature &&
                                   std::equal(kSignature, kSignature + sizeof kSignature, bytes);
        if (!has_signature)
          header->exif.assign(kSignature, kSignature + sizeof kSignature);
        header->exif.insert(header->exif.end(), bytes, bytes + chunk.chunk.size);
      }
      // Released outside the parse test, so a chunk whose tags do not parse is let go as well.
      WebPDemuxReleaseChunkIterator(&chunk);
    }
  }
  return header->width > 0 && header->height > 0;
}

bool WebpCodec::Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) ||
      WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK)
    return false;
  const int width = config.input.width, height = config.input.height;
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxImagePixels)
    return false;
  if (config.input.has_animation)
    return DecodeAnimation(WebPData{data, size}, width, height, scaler);
  // libwebp scales while it decodes, so only the final size is held.
  const int w = std::min(width, scaler.stored_width());
  const int h = std::min(height, scaler.stored_height());
  // The smaller size wins on each side, so nothing is enlarged here: a 4000 by 2000 picture stored
  // at 200 by 100 decodes at 200 by 100, while one already 50 wide keeps its 50.
  if (w != width || h != height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
  }
  config.output.colorspace = MODE_bgrA;
  // Freed however this ends, a throwing Begin included.
  struct OutputFreer {
    WebPDecBuffer* output;
    ~OutputFreer() { WebPFreeDecBuffer(output); }
  } freer{&config.output};
  if (WebPDecode(data, size, &config) != VP8_STATUS_OK)
    return false;
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  // The loop below reads w pixels from each of h rows, so the output must have exactly that size.
  if (config.output.width != w || config.output.height != h || !scaler.Begin(w, h))
    return false;
  // Rows are found by libwebp's stride, which need not equal w * 4.
  for (int y = 0; y < h; ++y)
    scaler.AddRow(reinterpret_cast<const uint32_t*>(rgba.rgba + int64_t{y} * rgba.stride));
  return true;
}

}  // namespace lumetra
