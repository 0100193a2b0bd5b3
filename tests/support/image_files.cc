#include "tests/support/image_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace ovtest {

namespace {

// "Exif\0\0" and a little-endian TIFF block whose IFD 0 holds only the
// orientation.
std::vector<uint8_t> OrientationExif(int orientation) {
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

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

bool Compress(jpeg_compress_struct& cinfo,
              JpegError& error,
              int width,
              int height,
              const PixelAt& pixel,
              int quality,
              int orientation,
              std::vector<uint8_t>& row) {
  if (setjmp(error.jump))
    return false;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (orientation != 0) {
    const std::vector<uint8_t> exif = OrientationExif(orientation);
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
  }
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

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

void PngFlush(png_structp) {}

bool Deflate(png_structp png,
             png_infop info,
             int width,
             int height,
             const PixelAt& pixel,
             std::vector<uint8_t>& row) {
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

}  // namespace

std::string EncodeJpeg(int width, int height, const PixelAt& pixel, int quality, int orientation) {
  jpeg_compress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegFail;
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  const bool ok = Compress(cinfo, error, width, height, pixel, quality, orientation, row);
  jpeg_destroy_compress(&cinfo);
  std::string bytes;
  if (ok && out)
    bytes.assign(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

std::string EncodePng(int width, int height, const PixelAt& pixel) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png)
    return {};
  png_infop info = png_create_info_struct(png);
  std::string bytes;
  png_set_write_fn(png, &bytes, PngWrite, PngFlush);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  const bool ok = info && Deflate(png, info, width, height, pixel, row);
  png_destroy_write_struct(&png, &info);
  return ok ? bytes : std::string();
}

std::string SolidPng(int width, int height, Rgba colour) {
  return EncodePng(width, height, [colour](int, int) { return colour; });
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace ovtest
