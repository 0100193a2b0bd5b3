/*
 * Encodes a block of RGBA pixels into a PNG file with libpng, reporting failure through the return
 * value and an error text.
 */
#include "platform/browser/png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

namespace ovp {

bool WriteRgbaPng(const std::string& path, const uint8_t* rgba, int width, int height,
                  std::string* error) {
  if (!rgba || width <= 0 || height <= 0) {
    *error = "there are no pixels";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    *error = "out of memory";
    return false;
  }
  // Row y starts at y * width * 4 bytes: at width 100, row 2 starts at byte 800. The vector is
  // built before setjmp, so a jump back does not skip its destructor.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  bool ok = false;
  // libpng reports errors by jumping back here with a non-zero value. ok is set after the last
  // call that can jump.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a full disk may show up only here.
  if (std::fclose(file) != 0 && ok) {
    *error = std::strerror(errno);
    return false;
  }
  if (!ok)
    *error = "the PNG encoder failed";
  return ok;
}

}  // namespace ovp
