/*
 * Shows camera raw files by the picture embedded in them; the sensor data is never developed.
 * RawCodec compares the first bytes with known signatures, and RawDecoder then opens the data with
 * LibRaw and keeps the handle, the size and the orientation. A request for the frame, thumbnail or
 * preview unpacks the embedded picture and returns a JpegPreview or a BitmapPreview. These own a
 * copy of the bytes and may outlive the decoder, but the input data must stay valid as long as the
 * decoder does.
 */
#include "src/core/render/raw_codec.h"

#include <cstring>
#include <vector>

#include <libraw/libraw.h>

#include "src/core/render/image_codec.h"
#include "src/core/render/image_scaling.h"

namespace lumetra {

namespace {

// The starts of the raw formats LibRaw reads: TIFF structures (most raws,
// DNG among them), and the formats of their own.
struct RawSignature {
  const char* bytes;
  // Given explicitly because some signatures contain zero bytes, where strlen would stop.
  size_t length;
  size_t at;
};
constexpr RawSignature kRawSignatures[] = {
    {"II*\0", 4, 0},        {"MM\0*", 4, 0},       {"IIRO", 4, 0},
    {"IIRS", 4, 0},         {"MMOR", 4, 0},        {"IIU\0", 4, 0},
    {"HEAPCCDR", 8, 6},     {"FUJIFILM", 8, 0},    {"\0MRM", 4, 0},
    {"FOVb", 4, 0},         {"ftypcrx ", 8, 4},
};

// Previews larger than this are not taken.
constexpr unsigned kMaxPreviewBytes = 64u << 20;

// Closes the handle on every way out, including a failed open in OpenRaw.
struct RawDeleter {
  void operator()(libraw_data_t* raw) const { libraw_close(raw); }
};
using RawHandle = std::unique_ptr<libraw_data_t, RawDeleter>;

// LibRaw's flip as an EXIF orientation.
int OrientationOfFlip(int flip) {
  // LibRaw's 3 is a half turn, 5 a quarter turn counterclockwise and 6 a quarter turn clockwise;
  // EXIF calls these 3, 8 and 6. Other values, 0 among them, give 0 for no orientation.
  switch (flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return 0;
  }
}

// A matching signature is not enough, since ordinary TIFF files start the same way. The data
// counts as raw when LibRaw opens it and finds at least one raw image.
RawHandle OpenRaw(const uint8_t* data, size_t size) {
  // No messages of LibRaw's own on bad data or memory.
  RawHandle raw(libraw_init(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK));
  if (!raw)
    return nullptr;
  // LibRaw reads the buffer and never writes it.
  if (libraw_open_buffer(raw.get(), const_cast<uint8_t*>(data), size) != LIBRAW_SUCCESS ||
      raw->idata.raw_count == 0)
    return nullptr;
  return raw;
}

// An embedded JPEG, decoded by the built-in JPEG codec (at a reduced size
// where that still covers the scaler).
class JpegPreview : public CodecImageSource {
 public:
  JpegPreview(std::vector<uint8_t> bytes, const ImageHeader& header, int orientation)
      : bytes_(std::move(bytes)), header_(header), orientation_(orientation) {}

  int width() const override { return header_.width; }
  int height() const override { return header_.height; }
  // The raw file's orientation wins; the one in the JPEG's own header is used when the raw file
  // gives none.
  int orientation() const override { return orientation_ ? orientation_ : header_.orientation; }
  bool Decode(ImageScaler& scaler) override {
    return CodecFor(ImageFormat::kJpeg)->Decode(bytes_.data(), bytes_.size(), scaler);
  }

 private:
  std::vector<uint8_t> bytes_;
  ImageHeader header_;
  int orientation_;
};

// 8-bit RGB (or grey) rows.
class BitmapPreview : public CodecImageSource {
 public:
  // |bytes| must hold at least width * height * colors bytes and |colors| must be 1 or 3.
  // GetPreview checks this; Decode relies on it.
  BitmapPreview(std::vector<uint8_t> bytes, int width, int height, int colors, int orientation)
      : bytes_(std::move(bytes)), width_(width), height_(height), colors_(colors),
        orientation_(orientation) {}

  int width() const override { return width_; }
  int height() const override { return height_; }
  int orientation() const override { return orientation_; }
  bool Decode(ImageScaler& scaler) override {
    if (!scaler.Begin(width_, height_))
      return false;
    std::vector<uint32_t> row(static_cast<size_t>(width_));
    // Rows are packed without padding, so the pointer simply runs on: with 2 pixels of 3 colours,
    // the second row starts at byte 6.
    const uint8_t* in = bytes_.data();
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x, in += colors_) {
        const uint32_t r = in[0], g = colors_ == 3 ? in[1] : r, b = colors_ == 3 ? in[2] : r;
        row[static_cast<size_t>(x)] = 0xFF000000u | r << 16 | g << 8 | b;
      }
      scaler.AddRow(row.data());
    }
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  int width_;
  int height_;
  int colors_;
  int orientation_;
};

class RawDecoder : public CodecDecoder {
 public:
  RawDecoder(const uint8_t* data, size_t size) : raw_(OpenRaw(data, size)) {
    if (!raw_)
      return;
    // These are the raw image's dimensions. The source returned by GetFrame reports the embedded
    // picture's own, which can be different.
    width_ = raw_->sizes.width;
    height_ = raw_->sizes.height;
    orientation_ = OrientationOfFlip(raw_->sizes.flip);
  }

  bool opened() const { return raw_ != nullptr; }
  int FrameCount() const override { return opened() ? 1 : 0; }
  void GetFrameSize(int* width, int* height) const override {
    *width = width_;
    *height = height_;
  }
  int FrameOrientation() const override { return orientation_; }
  // Frame, thumbnail and preview are all the one embedded picture.
  std::unique_ptr<CodecImageSource> GetFrame(int index) override {
    return index == 0 ? GetPreview() : nullptr;
  }
  std::unique_ptr<CodecImageSource> GetThumbnail() override { return GetPreview(); }
  std::unique_ptr<CodecImageSource> GetPreview() override {
    // The stated length is tested before unpacking, so an oversized picture is turned down without
    // that work.
    if (!raw_ || raw_->thumbnail.tlength == 0 || raw_->thumbnail.tlength > kMaxPreviewBytes ||
        libraw_unpack_thumb(raw_.get()) != LIBRAW_SUCCESS || !raw_->thumbnail.thumb)
      return nullptr;
    const libraw_thumbnail_t& t = raw_->thumbnail;
    // The thumbnail memory belongs to the LibRaw handle, hence the copy.
    std::vector<uint8_t> bytes(t.thumb, t.thumb + t.tlength);
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
      ImageHeader header;
      // The header is read now because the source must know its size before it decodes; a JPEG
      // that fails here yields no picture.
      if (!CodecFor(ImageFormat::kJpeg)->ReadHeader(bytes.data(), bytes.size(), &header))
        return nullptr;
      return std::make_unique<JpegPreview>(std::move(bytes), header, orientation_);
    }
    // Checks that the bytes cover the stated size: 160 x 120 in 3 colours needs 57600. The product
    // starts with a size_t so that it is not computed in int. Other thumbnail formats return null.
    if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && (t.tcolors == 3 || t.tcolors == 1) && t.twidth > 0 &&
        t.theight > 0 &&
        bytes.size() >= size_t{t.twidth} * t.theight * static_cast<size_t>(t.tcolors))
      return std::make_unique<BitmapPreview>(std::move(bytes), t.twidth, t.theight, t.tcolors,
                                             orientation_);
    return nullptr;
  }

 private:
  RawHandle raw_;
  int width_ = 0;
  int height_ = 0;
  int orientation_ = 0;
};

// Holds no state; each call that needs LibRaw opens a handle of its own.
class RawCodec : public InstalledCodec {
 public:
  const char* name() const override { return "raw"; }
  bool MatchesPattern(const uint8_t* data, size_t size) const override {
    if (!data)
      return false;
    for (const RawSignature& s : kRawSignatures) {
      // The size test comes first so that memcmp stays inside the data. The eight-byte signature
      // at offset 6, for instance, needs at least 14 bytes.
      if (size >= s.at + s.length && std::memcmp(data + s.at, s.bytes, s.length) == 0)
        return true;
    }
    return false;
  }
  uint32_t QueryCapability(const uint8_t* data, size_t size) const override {
    if (!MatchesPattern(data, size))
      return 0;
    // The answer takes a real open, not just a signature match. The handle is closed on return,
    // and CreateDecoder opens the data anew.
    RawHandle raw = OpenRaw(data, size);
    if (!raw)
      return 0;
    uint32_t flags = kCanDecodeSomeImages | kCanEnumerateMetadata;
    // Only a file with a preview shows a picture.
    if (raw->thumbnail.tlength > 0)
      flags |= kCanDecodeAllImages;
    return flags;
  }
  std::unique_ptr<CodecDecoder> CreateDecoder(const uint8_t* data, size_t size) const override {
    if (!MatchesPattern(data, size))
      return nullptr;
    auto decoder = std::make_unique<RawDecoder>(data, size);
    // A file without an embedded picture still gets a decoder; its GetFrame then returns null.
    if (!decoder->opened())
      return nullptr;
    return decoder;
  }
};

}  // namespace

std::unique_ptr<InstalledCodec> MakeRawCodec() {
  return std::make_unique<RawCodec>();
}

}  // namespace lumetra
