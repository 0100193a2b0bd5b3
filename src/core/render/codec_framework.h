#pragma once

// The second decoder path: installed codecs, each found by the signature
// patterns of the data it reads, for every format the built-in decoders of
// image_codec.h do not know. The codecs are gdk-pixbuf's loaders for BMP,
// ICO and TIFF (only those: the other installed loaders are never handed
// outside data), a camera raw codec over LibRaw, which serves a raw file's
// embedded preview as its picture, and the built-in codecs, so that a common
// image in a file of another name still reads. FindBestWicDecoder picks the
// codec, WicSourceToGdiBitmap makes the chosen picture the final buffer.
//
// Threading: the codec list is made once, on first use, under a lock; the
// codecs keep no state, and every decoder belongs to the thread that made
// it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumetra {

class ImageScaler;

// A picture a decoder hands out: a frame, its thumbnail or preview.
class CodecImageSource {
 public:
  virtual ~CodecImageSource() = default;

  // As stored, before the orientation turns it.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The EXIF orientation 1..8 the file gives this picture; 0 for none.
  virtual int orientation() const { return 0; }
  // Begins |scaler| with the decoded size and adds every row, straight
  // (not premultiplied) 0xAARRGGBB, top to bottom. A source that can
  // decode at a reduced size picks the smallest not below the scaler's
  // stored size. False on any error.
  virtual bool Decode(ImageScaler& scaler) = 0;
};

// One encoded image opened by a codec.
class CodecDecoder {
 public:
  virtual ~CodecDecoder() = default;

  virtual int FrameCount() const = 0;
  // The size of frame 0 as the file states it; 0 x 0 when unknown.
  virtual void GetFrameSize(int* width, int* height) const = 0;
  // The EXIF orientation of frame 0, 0 for none.
  virtual int FrameOrientation() const { return 0; }
  // Null when there is no such frame or it cannot be read.
  virtual std::unique_ptr<CodecImageSource> GetFrame(int index) = 0;
  // An embedded small picture; null when the file has none.
  virtual std::unique_ptr<CodecImageSource> GetThumbnail() { return nullptr; }
  // An embedded picture shown in place of the frame; null when none.
  virtual std::unique_ptr<CodecImageSource> GetPreview() { return nullptr; }
};

class InstalledCodec {
 public:
  // What a codec says it can do with some data, scored by the choice.
  enum Capability : uint32_t {
    kCanDecodeSomeImages = 1,
    kCanDecodeAllImages = 2,
    kCanEnumerateMetadata = 4,
    kSameEncoder = 8,
  };

  virtual ~InstalledCodec() = default;

  // "raw", "bmp", "ico", "tiff", "jpeg", "png", "gif", "webp".
  virtual const char* name() const = 0;
  // Whether |data| begins as the codec's signature patterns say.
  virtual bool MatchesPattern(const uint8_t* data, size_t size) const = 0;
  // The Capability flags for |data|; 0 when the codec cannot read it.
  virtual uint32_t QueryCapability(const uint8_t* data, size_t size) const = 0;
  // Null when the data does not open. The decoder reads |data|, which
  // outlives it.
  virtual std::unique_ptr<CodecDecoder> CreateDecoder(const uint8_t* data, size_t size) const = 0;
};

// The codecs in the order they are tried: the raw codec first, so that a
// raw file in a TIFF structure goes to it when both can read it, the
// built-in ones last.
const std::vector<const InstalledCodec*>& InstalledCodecs();

// The codec for |data|: of those whose patterns match, the one that scores
// highest by its capabilities (some images 3, all images 4, metadata 1,
// same encoder 5); a later codec wins only with a strictly higher score.
// Null for no data or when no codec matches.
const InstalledCodec* FindBestWicDecoder(const uint8_t* data, size_t size);

// The codec that FindBestWicDecoder chose, opened on |data|: null when no
// codec matched or it could not open the data.
std::unique_ptr<CodecDecoder> OpenWithInstalledCodec(const uint8_t* data, size_t size);

struct DecodedImage;

// |source| as the final buffer within |max_width| x |max_height| (never
// enlarged): opaque, as the framework's pictures are converted to 24-bit
// pixels, and turned upright by the orientation the source gives. Its
// native size is the upright size. No buffer when the source cannot be
// decoded, is larger than kMaxImagePixels or scales to nothing.
DecodedImage WicSourceToGdiBitmap(CodecImageSource& source, float max_width, float max_height);

}  // namespace lumetra
