/*
 * Compares drawn RGBA pixels with a stored PNG or a second image and turns the result into a gtest
 * assertion. MatchesGolden either overwrites the golden with the drawn pixels, or loads it through
 * ReadPng and hands both images to MatchesImage. That checks the sizes first, because the pixel
 * loops and DiffImage index both images with the same coordinates, and then counts the pixels
 * beyond the tolerance. The two matchers write files only in update mode or on a failure, and
 * WritePng makes the folders they need.
 */
#include "tests/support/golden_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace ovtest {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f)
      std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Only the exact value "1" turns updating on; an unset variable, "0" or "true" leaves the goldens
// alone.
bool UpdatingGoldens() {
  const char* value = std::getenv("OV_UPDATE_GOLDENS");
  return value && std::strcmp(value, "1") == 0;
}

std::string DiffFolder() {
  return std::string(OV_BUILD_DIR) + "/golden-diffs";
}

// Mismatched pixels red, the rest the golden dimmed to a third.
RgbaImage DiffImage(const RgbaImage& expected, const RgbaImage& actual, int tolerance) {
  // The loops run over the size of |expected| and read |actual| at the same positions, so both
  // must have equal dimensions; MatchesImage returns before calling this when they differ.
  RgbaImage diff(expected.width, expected.height);
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const uint8_t* e = expected.At(x, y);
      const uint8_t* a = actual.At(x, y);
      uint8_t* d = diff.At(x, y);
      bool bad = false;
      // The bytes are promoted to int before the subtraction, so 10 - 12 gives -2 and not a
      // wrapped 254. Alpha counts like the colours.
      for (int c = 0; c < 4; ++c)
        bad |= std::abs(e[c] - a[c]) > tolerance;
      if (bad) {
        d[0] = 255;
        d[1] = d[2] = 0;
      } else {
        d[0] = static_cast<uint8_t>(e[0] / 3);
        d[1] = static_cast<uint8_t>(e[1] / 3);
        d[2] = static_cast<uint8_t>(e[2] / 3);
      }
      // Opaque even where the golden is transparent, so that a pixel differing only in alpha still
      // shows as red.
      d[3] = 255;
    }
  }
  return diff;
}

}  // namespace

// Uses libpng's two-step simplified API: the first call reads the header, the second decodes into
// a buffer sized from it. |error| may be null; otherwise it receives libpng's message on failure
// and is left untouched on success.
std::optional<RgbaImage> ReadPng(const std::string& path, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error)
      *error = image.message;
    return std::nullopt;
  }
  // Set between the two calls, this makes libpng convert gray, palette or RGB files to the four
  // bytes a pixel that RgbaImage holds. A row stride of 0 below means tightly packed rows, top row
  // first.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    if (error)
      *error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

bool WritePng(const std::string& path, const RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // With an error code the call does not throw. A folder that could not be made shows up as a
  // failed write and a false result.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

std::string GoldenPath(const std::string& name) {
  return std::string(OV_SOURCE_DIR) + "/tests/data/golden/" + name + ".png";
}

::testing::AssertionResult MatchesImage(const std::string& name, const RgbaImage& expected,
                                        const RgbaImage& actual, int tolerance) {
  const std::string actual_path = DiffFolder() + "/" + name + ".actual.png";
  if (expected.width != actual.width || expected.height != actual.height) {
    WritePng(actual_path, actual);
    return ::testing::AssertionFailure()
           << "the expected image " << name << " is " << expected.width << " x " << expected.height
           << ", the drawn image " << actual.width << " x " << actual.height << " (" << actual_path
           << ")";
  }
  // |bad| counts pixels, not channels, while |worst| is the largest channel difference anywhere,
  // tolerated ones included. With a tolerance of 3 and two pixels off by 2 and 5, |bad| is 1 and
  // |worst| is 5.
  int bad = 0, worst = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const uint8_t* e = expected.At(x, y);
      const uint8_t* a = actual.At(x, y);
      int pixel_worst = 0;
      for (int c = 0; c < 4; ++c)
        pixel_worst = std::max(pixel_worst, std::abs(e[c] - a[c]));
      worst = std::max(worst, pixel_worst);
      if (pixel_worst > tolerance) {
        // The count is still 0 only at the first mismatch, so the position kept is the topmost
        // one, and the leftmost within its row.
        if (bad++ == 0) {
          first_x = x;
          first_y = y;
        }
      }
    }
  }
  if (bad == 0)
    return ::testing::AssertionSuccess();
  const std::string expected_path = DiffFolder() + "/" + name + ".expected.png";
  const std::string diff_path = DiffFolder() + "/" + name + ".diff.png";
  WritePng(expected_path, expected);
  WritePng(actual_path, actual);
  WritePng(diff_path, DiffImage(expected, actual, tolerance));
  // At least one pixel mismatched here, so the position is no longer (-1, -1) and can be used as
  // an index.
  const uint8_t* e = expected.At(first_x, first_y);
  const uint8_t* a = actual.At(first_x, first_y);
  return ::testing::AssertionFailure()
         << bad << " pixels of " << name << " differ by more than " << tolerance << " (at most "
         << worst << "); first at (" << first_x << ", " << first_y << "): expected (" << int{e[0]} << ", "
         << int{e[1]} << ", " << int{e[2]} << ", " << int{e[3]} << "), drawn (" << int{a[0]} << ", "
         << int{a[1]} << ", " << int{a[2]} << ", " << int{a[3]} << "); see " << expected_path << ", "
         << actual_path << " and " << diff_path;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const RgbaImage& actual,
                                         int tolerance) {
  const std::string path = GoldenPath(name);
  // Updating returns before any comparison, so a run in this mode passes whatever was drawn, as
  // long as the file can be written.
  if (UpdatingGoldens()) {
    if (!WritePng(path, actual))
      return ::testing::AssertionFailure() << "could not write the golden " << path;
    std::printf("wrote the golden %s: look at it before keeping it\n", path.c_str());
    return ::testing::AssertionSuccess();
  }
  std::string error;
  const std::optional<RgbaImage> expected = ReadPng(path, &error);
  const std::string actual_path = DiffFolder() + "/" + name + ".actual.png";
  // A missing golden and an unreadable one both end here as a failure. The drawn image goes to the
  // diff folder and is not adopted as the golden.
  if (!expected) {
    WritePng(actual_path, actual);
    return ::testing::AssertionFailure()
           << "no golden " << path << " (" << error << "); the drawn image is " << actual_path
           << "; goldens are written with scripts/update-goldens";
  }
  return MatchesImage(name, *expected, actual, tolerance);
}

}  // namespace ovtest
