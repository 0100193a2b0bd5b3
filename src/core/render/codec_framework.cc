/*
 * Chooses a codec for encoded bytes by signature and capability score, opens it, and renders one
 * of its pictures into an opaque buffer. FindBestWicDecoder walks the list that InstalledCodecs
 * builds, OpenWithInstalledCodec opens the winner, and a source taken from that decoder goes to
 * WicSourceToGdiBitmap. The built-in formats join through three small adapters that hand the data
 * pointer, its size and the parsed header from codec to decoder to source. These adapters do not
 * copy the bytes, so the data must outlive the decoder and its sources.
 */
#include "src/core/render/codec_framework.h"

#include <new>
#include <utility>

#include "src/core/render/image_codec.h"
#include "src/core/render/image_decoding.h"
#include "src/core/render/image_scaling.h"
#include "src/core/render/pixbuf_codec.h"
#include "src/core/render/raw_codec.h"

namespace lumetra {

namespace {

// The weights add up: a built-in codec reports some images, all images and metadata, so it scores
// 3 + 4 + 1 = 8.
int ScoreOf(uint32_t capability) {
  int score = 0;
  if (capability & InstalledCodec::kCanDecodeSomeImages)
    score += 3;
  if (capability & InstalledCodec::kCanDecodeAllImages)
    score += 4;
  if (capability & InstalledCodec::kCanEnumerateMetadata)
    score += 1;
  if (capability & InstalledCodec::kSameEncoder)
    score += 5;
  return score;
}

// The built-in codecs stand in the framework too, as the platform's own
// codecs do, so that a common image in a file of another name still shows.
struct BuiltInImage {
  const ImageCodec* codec;
  const uint8_t* data;
  size_t size;
  ImageHeader header;
};

class BuiltInSource : public CodecImageSource {
 public:
  explicit BuiltInSource(const BuiltInImage& image) : image_(image) {}
  int width() const override { return image_.header.width; }
  int height() const override { return image_.header.height; }
  int orientation() const override { return image_.header.orientation; }
  bool Decode(ImageScaler& scaler) override {
    return image_.codec->Decode(image_.data, image_.size, scaler);
  }

 private:
  // A copy of the decoder's record, so the source does not depend on the decoder object staying
  // alive.
  BuiltInImage image_;
};

class BuiltInDecoder : public CodecDecoder {
 public:
  explicit BuiltInDecoder(BuiltInImage image) : image_(std::move(image)) {}
  int FrameCount() const override { return 1; }
  void GetFrameSize(int* width, int* height) const override {
    *width = image_.header.width;
    *height = image_.header.height;
  }
  int FrameOrientation() const override { return image_.header.orientation; }
  std::unique_ptr<CodecImageSource> GetFrame(int index) override {
    return index == 0 ? std::make_unique<BuiltInSource>(image_) : nullptr;
  }

 private:
  BuiltInImage image_;
};

class BuiltInCodec : public InstalledCodec {
 public:
  BuiltInCodec(const char* name, ImageFormat format) : name_(name), format_(format) {}
  const char* name() const override { return name_; }
  bool MatchesPattern(const uint8_t* data, size_t size) const override {
    return SniffImageFormat(data, size) == format_;
  }
  uint32_t QueryCapability(const uint8_t* data, size_t size) const override {
    if (!MatchesPattern(data, size))
      return 0;
    return kCanDecodeSomeImages | kCanDecodeAllImages | kCanEnumerateMetadata;
  }
  std::unique_ptr<CodecDecoder> CreateDecoder(const uint8_t* data, size_t size) const override {
    BuiltInImage image{CodecFor(format_), data, size, {}};
    // The signature is tested first, so ReadHeader sees only data of this format. A matching
    // signature with an unreadable header gives null here, before any decoder exists.
    if (!MatchesPattern(data, size) || !image.codec->ReadHeader(data, size, &image.header))
      return nullptr;
    return std::make_unique<BuiltInDecoder>(std::move(image));
  }

 private:
  const char* name_;
  ImageFormat format_;
};

}  // namespace

const std::vector<const InstalledCodec*>& InstalledCodecs() {
  // Made once (a static's initialisation is serialised), kept for the
  // process: decode threads may use them until it ends.
  static const std::vector<const InstalledCodec*>* codecs = [] {
    auto* list = new std::vector<const InstalledCodec*>();
    list->push_back(MakeRawCodec().release());
    for (std::unique_ptr<InstalledCodec>& codec : MakePixbufCodecs())
      list->push_back(codec.release());
    static const std::pair<const char*, ImageFormat> kBuiltIn[] = {
        {"jpeg", ImageFormat::kJpeg},
        {"png", ImageFormat::kPng},
        {"gif", ImageFormat::kGif},
        {"webp", ImageFormat::kWebp}};
    for (const auto& [name, format] : kBuiltIn)
      list->push_back(new BuiltInCodec(name, format));
    return list;
  }();
  return *codecs;
}

const InstalledCodec* FindBestWicDecoder(const uint8_t* data, size_t size) {
  if (!data || size == 0)
    return nullptr;
  const InstalledCodec* best = nullptr;
  // Below the lowest possible score, so a codec whose signature matches can still be chosen with
  // 0; CreateDecoder then decides whether the data opens.
  int best_score = -1;
  for (const InstalledCodec* codec : InstalledCodecs()) {
    if (!codec->MatchesPattern(data, size))
      continue;
    const int score = ScoreOf(codec->QueryCapability(data, size));
    if (score > best_score) {
      best = codec;
      best_score = score;
    }
  }
  return best;
}

std::unique_ptr<CodecDecoder> OpenWithInstalledCodec(const uint8_t* data, size_t size) {
  const InstalledCodec* codec = FindBestWicDecoder(data, size);
  return codec ? codec->CreateDecoder(data, size) : nullptr;
}

DecodedImage WicSourceToGdiBitmap(CodecImageSource& source, float max_width, float max_height) {
  DecodedImage result;
  // Widened before the multiplication, since 65536 x 65536 would already overflow 32 bits.
  const int64_t pixels = int64_t{source.width()} * source.height();
  if (source.width() <= 0 || source.height() <= 0 || pixels > kMaxImagePixels)
    return result;
  try {
    const RotateFlip code = RotateFlipForOrientation(source.orientation());
    // A quarter turn exchanges the sides: a stored 4000 x 3000 picture with orientation 6 has a
    // native size of 3000 x 4000, and the limits apply to that upright size.
    const bool exchanged = ExchangesSides(code);
    result.native_width = static_cast<float>(exchanged ? source.height() : source.width());
    result.native_height = static_cast<float>(exchanged ? source.width() : source.height());
    const ScaledSize size =
        FitSizeWithin(result.native_width, result.native_height, max_width, max_height);
    // The native size is already set, so a picture that scales to nothing, or fails to decode
    // below, still reports it without a buffer.
    if (size.empty())
      return result;
    ImageScaler scaler(size.width, size.height, code);
    scaler.DropAlpha();
    // A decode that fails midway skips Finish, so its partial rows are not handed out.
    if (source.Decode(scaler))
      result.buffer = scaler.Finish();
  } catch (const std::bad_alloc&) {
    // Running out of memory ends like a failed decode instead of passing the exception to the
    // caller.
    result.buffer.reset();
  }
  return result;
}

}  // namespace lumetra
