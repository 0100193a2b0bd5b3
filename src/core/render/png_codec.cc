/*
 * Reads PNG headers and pixels from memory through libpng. ReadHeader and Decode each build a
 * fresh Context with MakeContext, which checks the signature and installs the callbacks, and then
 * run ReadInfo or DecodeRows on it. A libpng error in either jumps back to the setjmp at its
 * start, and the function returns false. Rows reach the scaler premultiplied and from top to
 * bottom, for interlaced images after the last pass.
 */
#include "src/core/render/png_codec.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "src/core/render/exif_tags.h"
#include "src/core/render/image_scaling.h"

namespace lumetra {

namespace {

// Everything one decode touches lives here, on the heap: libpng leaves by
// longjmp, and only objects reached through a pointer that did not change
// since setjmp are certain to hold their values afterwards.
struct Context {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
  std::vector<uint32_t> pixels;  // a row, or the whole of an interlaced image

  // Also runs when MakeContext gives up halfway, so |png| or |info| may still be null here.
  ~Context() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void ReadData(png_structp png, png_bytep out, png_size_t count) {
  auto* c = static_cast<Context*>(png_get_io_ptr(png));
  // The offset never passes the size, so the subtraction cannot wrap, whereas offset + count
  // could. png_error does not return, so the copy is not reached.
  if (count > c->size - c->offset)
    png_error(png, "data ends early");
  std::memcpy(out, c->data + c->offset, count);
  c->offset += count;
}

// Takes the place of libpng's own handler, which prints the message. An error handler must not
// return, hence the jump.
void Error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

std::unique_ptr<Context> MakeContext(const uint8_t* data, size_t size) {
  // The length is tested first because png_sig_cmp reads eight bytes.
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
    return nullptr;
  auto c = std::make_unique<Context>();
  c->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (!c->png)
    return nullptr;
  c->info = png_create_info_struct(c->png);
  if (!c->info)
    return nullptr;
  c->data = data;
  c->size = size;
  // libpng keeps this address. The Context stays in place on the heap while its unique_ptr moves
  // to the caller.
  png_set_read_fn(c->png, c.get(), ReadData);
  return c;
}

bool ReadInfo(Context& c, ImageHeader* header) {
  // This has to stand in the function that makes the libpng calls: jumping to a setjmp whose
  // function has returned is undefined.
  if (setjmp(png_jmpbuf(c.png)))
    return false;
  png_read_info(c.png, c.info);
  header->width = static_cast<int>(png_get_image_width(c.png, c.info));
  header->height = static_cast<int>(png_get_image_height(c.png, c.info));
  header->orientation = 0;
  header->exif.clear();
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(c.png, c.info, &exif_size, &exif) && exif && exif_size > 0) {
    if (std::optional<ExifTags> tags = ExifTags::Parse(exif, exif_size)) {
      header->orientation = tags->Orientation();
      static constexpr uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
      // The chunk holds bare TIFF data; with this prefix header->exif starts as a JPEG's EXIF
      // segment does. When the data does not parse, both fields keep their empty values.
      header->exif.assign(kSignature, kSignature + sizeof kSignature);
      header->exif.insert(header->exif.end(), exif, exif + exif_size);
    }
  }
  return header->width > 0 && header->height > 0;
}

bool DecodeRows(Context& c, ImageScaler& scaler) {
  if (setjmp(png_jmpbuf(c.png)))
    return false;
  png_structp png = c.png;
  png_infop info = c.info;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int64_t pixels = int64_t{width} * height;
  if (pixels <= 0 || pixels > kMaxImagePixels)
    return false;
  // Whatever is stored becomes 8-bit B, G, R, A in memory: 0xAARRGGBB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // Adds an opaque alpha byte where the image has none; alpha that is stored, or that
  // png_set_expand made from a transparency chunk, is kept.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Protects the casts below: png_read_row writes this many bytes, and a row of 100 pixels has
  // room for exactly 400.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    return false;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!scaler.Begin(w, h))
    return false;
  if (passes <= 1) {
    c.pixels.resize(width);
    for (int y = 0; y < h; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(c.pixels.data()), nullptr);
      PremultiplyRow(c.pixels.data(), w);
      scaler.AddRow(c.pixels.data());
    }
    return true;
  }
  // The passes of an interlaced image each touch every row.
  if (pixels > kMaxWholeFramePixels)
    return false;
  // One buffer serves all the passes, because each pass fills in some of the pixels and must find
  // the earlier ones still there.
  c.pixels.resize(static_cast<size_t>(pixels));
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < h; ++y)
      png_read_row(png, reinterpret_cast<png_bytep>(c.pixels.data() + int64_t{y} * w), nullptr);
  }
  // Premultiplying waits for the last pass; inside the loop above it would multiply finished
  // pixels again.
  for (int y = 0; y < h; ++y) {
    uint32_t* row = c.pixels.data() + int64_t{y} * w;
    PremultiplyRow(row, w);
    scaler.AddRow(row);
  }
  return true;
}

}  // namespace

bool PngCodec::ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const {
  std::unique_ptr<Context> c = MakeContext(data, size);
  return c && ReadInfo(*c, header);
}

bool PngCodec::Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const {
  std::unique_ptr<Context> c = MakeContext(data, size);
  return c && DecodeRows(*c, scaler);
}

}  // namespace lumetra
