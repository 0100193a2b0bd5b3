/*
 * Builds complete JPEG, PNG, BMP, ICO, TIFF and DNG files as byte strings, taking the picture from
 * a callback that returns the colour at (x, y). JPEG and PNG go through libjpeg and libpng, whose
 * errors jump back with longjmp and end as an empty string. BMP and ICO are put together byte by
 * byte from shared row and header helpers, and the TIFF-based formats and the larger EXIF blocks
 * are assembled with TiffWriter. The EXIF variants all meet in EncodeJpegWith, which inserts the
 * finished block as a marker segment.
 */
#include "tests/support/image_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "tests/support/tiff_writer.h"

namespace ovtest {

namespace {

// "Exif\0\0" and a little-endian TIFF block whose IFD 0 holds only the
// orientation.
std::vector<uint8_t> OrientationExif(int orientation) {
  // Offsets in the block count from the "II", not from "Exif", so the 8 points just past the TIFF
  // header to the entry count. The SHORT value sits in the first two bytes of the entry's
  // four-byte value field, and only the low byte of |orientation| is stored.
  std::vector<uint8_t> b = {'E',
                            'x',
                            'i',
                            'f',
                            0,
                            0,
                            'I',
                            'I',
                            42,
                            0,
                            8,
                            0,
                            0,
                            0,
                            1,
                            0,  // one entry
                            0x12,
                            0x01,
                            3,
                            0,
                            1,
                            0,
                            0,
                            0,  // 274, SHORT, count 1
                            static_cast<uint8_t>(orientation),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0};  // no next IFD
  return b;
}

// |mgr| must stay the first member: libjpeg keeps a pointer to it, and JpegFail casts that pointer
// back to the whole struct to reach |jump|.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would exit the process. libjpeg does not expect this
// function to return, so it jumps to the setjmp in Compress.
void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A separate function so that the longjmp skips no destructors: |row|, |exif| and the libjpeg
// structs belong to the caller's frame, which survives the jump. Keep objects with destructors out
// of this body.
bool Compress(jpeg_compress_struct& cinfo,
              JpegError& error,
              int width,
              int height,
              const PixelAt& pixel,
              int quality,
              const std::vector<uint8_t>& exif,
              std::vector<uint8_t>& row) {
  // Returns 0 when first called and 1 when JpegFail jumps back, so any libjpeg error from here on
  // makes the function return false.
  if (setjmp(error.jump))
    return false;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also set a quality
  // of their own, so the caller's quality has to come after them; TRUE keeps the quantisation
  // tables within baseline limits.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers may be written only between the start of compression and the first row. A
  // segment holds at most 65533 bytes of data; a longer block is a libjpeg error and ends as an
  // empty result.
  if (!exif.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
  // jpeg_write_scanlines advances |next_scanline|, which both ends the loop and gives the y to ask
  // the callback for. Alpha is dropped.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      row[static_cast<size_t>(x) * 3] = c.r;
      row[static_cast<size_t>(x) * 3 + 1] = c.g;
      row[static_cast<size_t>(x) * 3 + 2] = c.b;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

// The io pointer is the std::string that EncodePng registered, so the file grows in memory as
// libpng emits chunks.
void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// Nothing is buffered, so there is nothing to flush. Passing null instead would let libpng fall
// back to its default flush, which treats the io pointer as a FILE*.
void PngFlush(png_structp) {}

bool Deflate(png_structp png,
             png_infop info,
             int width,
             int height,
             const PixelAt& pixel,
             std::vector<uint8_t>& row) {
  // libpng's default error handler jumps here. As in Compress, the row buffer belongs to the
  // caller so that the jump passes over no destructor.
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      uint8_t* p = row.data() + static_cast<size_t>(x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

std::string EncodeJpegWith(int width, int height, const PixelAt& pixel, int quality,
                           const std::vector<uint8_t>& exif) {
  jpeg_compress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.mgr);
  // Has to follow jpeg_std_error, which fills in every handler, error_exit included.
  error.mgr.error_exit = JpegFail;
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer, replaces it as the data grows and stores the final
  // pointer and size when compression finishes. Destroying the compressor does not release it,
  // hence the std::free at the end.
  jpeg_mem_dest(&cinfo, &out, &size);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  const bool ok = Compress(cinfo, error, width, height, pixel, quality, exif, row);
  jpeg_destroy_compress(&cinfo);
  std::string bytes;
  if (ok && out)
    bytes.assign(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace

// An orientation of 0 passes an empty block, so the file gets no EXIF segment at all, which
// differs from one that states orientation 1.
std::string EncodeJpeg(int width, int height, const PixelAt& pixel, int quality, int orientation) {
  return EncodeJpegWith(width, height, pixel, quality,
                        orientation != 0 ? OrientationExif(orientation) : std::vector<uint8_t>());
}

std::string EncodeJpegWithExif(int width, int height, const PixelAt& pixel, const std::string& tiff,
                               int quality) {
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  // Offsets inside |tiff| count from its own first byte, so the six-byte prefix does not disturb
  // them.
  exif.insert(exif.end(), tiff.begin(), tiff.end());
  return EncodeJpegWith(width, height, pixel, quality, exif);
}

namespace {

void AddCameraFields(TiffWriter& tiff, int ifd0, const CameraFields& c) {
  tiff.Ascii(ifd0, 271, c.make);
  tiff.Ascii(ifd0, 272, c.model);
  tiff.Ascii(ifd0, 33432, c.copyright);
  const int exif = tiff.AddIfd();
  tiff.Rational(exif, 33434, c.exposure_numerator, c.exposure_denominator);
  tiff.Rational(exif, 33437, c.fnumber_numerator, c.fnumber_denominator);
  tiff.Shorts(exif, 34855, {c.iso});
  // An empty date leaves the tag out instead of writing an empty string, so a test can have a
  // photo without a date.
  if (!c.date_taken.empty())
    tiff.Ascii(exif, 36867, c.date_taken);
  tiff.Shorts(exif, 37385, {c.flash});
  tiff.Rational(exif, 37386, c.focal_numerator, c.focal_denominator);
  tiff.Pointer(ifd0, 34665, exif);
}

// Low byte first, whatever the machine's byte order; bits above the lowest 16 are dropped. Put32
// builds on this, so 2835 (0x0B13) becomes 13 0B 00 00.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Rows bottom-up, each padded to four bytes, of 24 or 32 bits a pixel.
std::string DibRows(int width, int height, const PixelAt& pixel, int bits) {
  std::string rows;
  for (int y = height - 1; y >= 0; --y) {
    size_t row_bytes = 0;
    for (int x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      rows.push_back(static_cast<char>(c.b));
      rows.push_back(static_cast<char>(c.g));
      rows.push_back(static_cast<char>(c.r));
      row_bytes += 3;
      if (bits == 32) {
        rows.push_back(static_cast<char>(c.a));
        ++row_bytes;
      }
    }
    // Three pixels of 24 bits take 9 bytes and get 3 of padding. Rows of 32 bits are a multiple of
    // four already and get none.
    while (row_bytes % 4) {
      rows.push_back('\0');
      ++row_bytes;
    }
  }
  return rows;
}

// The 40-byte BITMAPINFOHEADER, whose first field is its own size. A positive height tells readers
// that the rows run bottom-up, as DibRows writes them. The two 2835 fields are pixels per metre,
// about 72 to the inch.
void InfoHeader(std::string& out, int width, int height, int bits, uint32_t image_bytes) {
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, image_bytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
}

}  // namespace

std::string EncodeJpegWithThumbnail(int width, int height, const PixelAt& main,
                                    const std::string& thumbnail, int orientation,
                                    int thumbnail_orientation) {
  // The main picture's tags go into the first directory and the thumbnail's into the second, which
  // readers reach through the first one's next link. The thumbnail travels inside the EXIF
  // segment, so one too large for the segment limit makes the result empty.
  TiffWriter tiff;
  const int ifd0 = tiff.AddIfd();
  if (orientation)
    tiff.Shorts(ifd0, 274, {static_cast<uint16_t>(orientation)});
  const int ifd1 = tiff.AddIfd();
  tiff.Shorts(ifd1, 259, {6});  // JPEG compression
  if (thumbnail_orientation)
    tiff.Shorts(ifd1, 274, {static_cast<uint16_t>(thumbnail_orientation)});
  // Tags 513 and 514 are the thumbnail's offset and its length in bytes.
  tiff.Data(ifd1, 513, 514, thumbnail);
  tiff.Next(ifd0, ifd1);
  return EncodeJpegWithExif(width, height, main, tiff.Build(ifd0));
}

std::string EncodeBmp(int width, int height, const PixelAt& pixel) {
  const std::string rows = DibRows(width, height, pixel, 24);
  std::string out = "BM";
  // The file header takes 14 bytes and the info header 40, so the pixels start at byte 54. A 3 x 2
  // picture has two rows of 12 bytes and a total size of 78.
  Put32(out, static_cast<uint32_t>(14 + 40 + rows.size()));
  Put32(out, 0);
  Put32(out, 14 + 40);
  InfoHeader(out, width, height, 24, static_cast<uint32_t>(rows.size()));
  return out + rows;
}

std::string EncodeIco(int size, const PixelAt& pixel) {
  const std::string colour = DibRows(size, size, pixel, 32);
  // The AND mask: one bit a pixel, rows bottom-up padded to four bytes.
  std::string mask;
  // The mask's bits are rounded up to whole 32-bit units: size 16 gives 4 bytes a row, size 33
  // gives 8.
  const int mask_row = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(mask_row), '\0');
    for (int x = 0; x < size; ++x) {
      // The leftmost pixel is the highest bit: x = 10 lands in byte 1 as 0x20. A set bit marks a
      // transparent pixel, and only an alpha of exactly 0 sets it.
      if (pixel(x, y).a == 0)
        row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    mask += row;
  }
  std::string image;
  // The header's height counts the colour rows and the mask's.
  InfoHeader(image, size, size * 2, 32, static_cast<uint32_t>(colour.size() + mask.size()));
  image += colour + mask;
  std::string out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  // Width and height have one byte each in the directory entry, where 0 stands for 256.
  out.push_back(static_cast<char>(size >= 256 ? 0 : size));
  out.push_back(static_cast<char>(size >= 256 ? 0 : size));
  out.push_back(0);
  out.push_back(0);
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, static_cast<uint32_t>(image.size()));
  // The image starts after the 6-byte file header and the single 16-byte directory entry. It has
  // no "BM" header of its own, unlike a BMP file.
  Put32(out, 6 + 16);
  return out + image;
}

std::string EncodeTiff(int width, int height, const PixelAt& pixel, const CameraFields* camera,
                       int orientation) {
  std::string strip;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      strip.push_back(static_cast<char>(c.r));
      strip.push_back(static_cast<char>(c.g));
      strip.push_back(static_cast<char>(c.b));
    }
  }
  TiffWriter tiff;
  const int ifd0 = tiff.AddIfd();
  tiff.Longs(ifd0, 256, {static_cast<uint32_t>(width)});
  tiff.Longs(ifd0, 257, {static_cast<uint32_t>(height)});
  tiff.Shorts(ifd0, 258, {8, 8, 8});
  tiff.Shorts(ifd0, 259, {1});
  tiff.Shorts(ifd0, 262, {2});
  // The whole picture is one strip, so tag 278, the rows per strip, equals the height below. Tags
  // 273 and 279 are the strip's offset and byte count; |strip| is not used again after the move.
  tiff.Data(ifd0, 273, 279, std::move(strip));
  if (orientation)
    tiff.Shorts(ifd0, 274, {static_cast<uint16_t>(orientation)});
  tiff.Shorts(ifd0, 277, {3});
  tiff.Longs(ifd0, 278, {static_cast<uint32_t>(height)});
  // The value 1 means interleaved samples, matching the r, g, b order in which the strip was
  // filled.
  tiff.Shorts(ifd0, 284, {1});
  if (camera)
    AddCameraFields(tiff, ifd0, *camera);
  return tiff.Build(ifd0);
}

std::string EncodeDng(int raw_width, int raw_height, const std::string& preview, int preview_width,
                      int preview_height, int orientation, const CameraFields* camera) {
  // The main directory describes the JPEG preview and a sub-directory the sensor data, so a reader
  // that knows only plain TIFF finds the preview first. |preview| is stored as given, so the
  // caller must pass the dimensions the stream really has.
  TiffWriter tiff;
  const int ifd0 = tiff.AddIfd();
  tiff.Longs(ifd0, 254, {1});  // a reduced-size picture
  tiff.Longs(ifd0, 256, {static_cast<uint32_t>(preview_width)});
  tiff.Longs(ifd0, 257, {static_cast<uint32_t>(preview_height)});
  tiff.Shorts(ifd0, 258, {8, 8, 8});
  tiff.Shorts(ifd0, 259, {7});  // JPEG
  tiff.Shorts(ifd0, 262, {6});  // YCbCr
  tiff.Data(ifd0, 273, 279, preview);
  // Unlike EncodeTiff, this writes the tag in every case: 0 becomes 1, the upright orientation.
  tiff.Shorts(ifd0, 274, {static_cast<uint16_t>(orientation ? orientation : 1)});
  tiff.Shorts(ifd0, 277, {3});
  tiff.Longs(ifd0, 278, {static_cast<uint32_t>(preview_height)});
  tiff.Shorts(ifd0, 284, {1});
  tiff.Bytes(ifd0, 50706, TiffWriter::kByte, {1, 4, 0, 0});  // DNGVersion
  tiff.Ascii(ifd0, 50708, "Kestrel KX-7");  // UniqueCameraModel
  // Given camera fields supply make and model themselves; the other branch fills in those two
  // alone, with no EXIF directory.
  if (camera)
    AddCameraFields(tiff, ifd0, *camera);
  else {
    tiff.Ascii(ifd0, 271, "Kestrel Optics");
    tiff.Ascii(ifd0, 272, "KX-7");
  }
  // The sensor picture: a gentle ramp in an RGGB mosaic.
  std::string raw;
  for (int y = 0; y < raw_height; ++y) {
    for (int x = 0; x < raw_width; ++x) {
      // Values run from 1024 to at most 3071, below the white level of 4095 declared further down,
      // so no sample is clipped. At x = 2, y = 3 the value is 1024 + 32 + 24 = 1080 (0x0438),
      // stored as 38 04.
      const uint16_t v = static_cast<uint16_t>(1024 + (x * 16 + y * 8) % 2048);
      raw.push_back(static_cast<char>(v & 0xFF));
      raw.push_back(static_cast<char>(v >> 8));
    }
  }
  const int sensor = tiff.AddIfd();
  tiff.Longs(sensor, 254, {0});
  tiff.Longs(sensor, 256, {static_cast<uint32_t>(raw_width)});
  tiff.Longs(sensor, 257, {static_cast<uint32_t>(raw_height)});
  tiff.Shorts(sensor, 258, {16});
  tiff.Shorts(sensor, 259, {1});
  tiff.Shorts(sensor, 262, {32803});  // CFA
  tiff.Data(sensor, 273, 279, std::move(raw));
  tiff.Shorts(sensor, 277, {1});
  tiff.Longs(sensor, 278, {static_cast<uint32_t>(raw_height)});
  tiff.Shorts(sensor, 284, {1});
  tiff.Shorts(sensor, 33421, {2, 2});                       // CFARepeatPatternDim
  // Colour codes of the 2 x 2 tile, row by row: red, green, then green, blue.
  tiff.Bytes(sensor, 33422, TiffWriter::kByte, {0, 1, 1, 2});  // CFAPattern
  tiff.Longs(sensor, 50717, {4095});                        // WhiteLevel
  // Tag 330 links the sensor directory to the main one; it is not in the next chain, so this
  // pointer is the way to find it.
  tiff.Pointer(ifd0, 330, sensor);
  return tiff.Build(ifd0);
}

std::string EncodePng(int width, int height, const PixelAt& pixel) {
  // The null handlers select libpng's defaults, whose error path jumps to the setjmp in Deflate.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png)
    return {};
  png_infop info = png_create_info_struct(png);
  std::string bytes;
  png_set_write_fn(png, &bytes, PngWrite, PngFlush);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  // Without an info struct Deflate is skipped, and the writer is still destroyed below.
  const bool ok = info && Deflate(png, info, width, height, pixel, row);
  png_destroy_write_struct(&png, &info);
  // After an error |bytes| may hold the start of a file; it is discarded, so callers see a whole
  // PNG or an empty string.
  return ok ? bytes : std::string();
}

std::string SolidPng(int width, int height, Rgba colour) {
  return EncodePng(width, height, [colour](int, int) { return colour; });
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  // Replaces an existing file but makes no folders. A failed open leaves the stream in a failed
  // state, so the write does nothing and the result is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace ovtest
