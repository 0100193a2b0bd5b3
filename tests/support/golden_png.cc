/*
 * Checks a premultiplied bitmap against a golden PNG, converting between the bitmap's packed
 * pixels and the straight alpha RGBA bytes of the file. WritePng divides the colours by alpha on
 * the way out and ReadPng multiplies them again on the way in, so the comparison itself works on
 * premultiplied values on both sides. MatchesGolden makes the folders before it writes, since
 * WritePng does not, and builds the diff image in the same pass that counts the differing pixels.
 */
#include "tests/support/golden_png.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

namespace ovtest {

namespace {

using Pixel = lumetra::BitmapBufferBase::Pixel;

// Undoes the premultiplication, rounding to nearest by adding half of alpha before the division.
// Alpha 128 with a stored channel of 64 gives (64 * 255 + 64) / 128 = 128.
std::vector<uint8_t> ToStraightRgba(const lumetra::BitmapBufferBase& pixels) {
  std::vector<uint8_t> rgba(static_cast<size_t>(pixels.width()) * pixels.height() * 4);
  size_t o = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const Pixel* row = pixels.Row(y);
    for (int x = 0; x < pixels.width(); ++x) {
      const Pixel p = row[x];
      const uint32_t a = p >> 24;
      auto straight = [a](uint32_t c) -> uint8_t {
        // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
        // division by zero. The clamp below catches a channel larger than its alpha, which would
        // otherwise exceed 255 and wrap in the cast.
        if (a == 0)
          return 0;
        return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
      };
      rgba[o++] = straight((p >> 16) & 0xFF);
      rgba[o++] = straight((p >> 8) & 0xFF);
      rgba[o++] = straight(p & 0xFF);
      rgba[o++] = static_cast<uint8_t>(a);
    }
  }
  return rgba;
}

std::string GoldenPath(const std::string& name) {
  return std::string(OV_SOURCE_DIR) + "/tests/data/golden/" + name + ".png";
}

std::string DiffFolder() {
  return std::string(OV_BUILD_DIR) + "/golden-diffs";
}

// The largest difference over the four bytes of the packed pixels, alpha included: 0xFF102030
// against 0xFF122030 gives 2.
int ChannelDifference(Pixel a, Pixel b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    most = std::max(most, d);
  }
  return most;
}

}  // namespace

// The folder of |path| must exist already; a missing one makes the write fail and the result
// false.
bool WritePng(const lumetra::BitmapBufferBase& pixels, const std::string& path) {
  std::vector<uint8_t> rgba = ToStraightRgba(pixels);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width());
  image.height = static_cast<png_uint_32>(pixels.height());
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::unique_ptr<lumetra::BitmapBufferBase> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return nullptr;
  // The format has to be chosen before the next line, because PNG_IMAGE_SIZE computes the buffer's
  // bytes from it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  auto pixels = std::make_unique<lumetra::BitmapBufferBase>(image.width, image.height);
  size_t o = 0;
  for (int y = 0; y < pixels->height(); ++y) {
    Pixel* row = pixels->Row(y);
    for (int x = 0; x < pixels->width(); ++x) {
      const uint32_t r = rgba[o], g = rgba[o + 1], b = rgba[o + 2], a = rgba[o + 3];
      o += 4;
      // The product is rounded to nearest: 128 at alpha 128 gives (16384 + 127) / 255 = 64. The
      // result cannot exceed alpha, so no channel spills into its neighbour when the four are
      // packed below.
      auto premultiplied = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (premultiplied(r) << 16) | (premultiplied(g) << 8) | premultiplied(b);
    }
  }
  return pixels;
}

::testing::AssertionResult MatchesGolden(const lumetra::BitmapBufferBase& pixels,
                                         const std::string& name, GoldenTolerance tolerance) {
  const std::string golden_path = GoldenPath(name);
  // This variable is OV_UPDATE_GOLDEN, while golden_image.cc reads OV_UPDATE_GOLDENS, so setting
  // one does not update the goldens of the other.
  const char* update = std::getenv("OV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(golden_path).parent_path());
    if (!WritePng(pixels, golden_path))
      return ::testing::AssertionFailure() << "cannot write " << golden_path;
    return ::testing::AssertionSuccess() << "wrote " << golden_path;
  }

  std::unique_ptr<lumetra::BitmapBufferBase> golden = ReadPng(golden_path);
  // Made ahead of every failure path below, and therefore also when the images turn out to match.
  // This overload throws if the folder cannot be created.
  std::filesystem::create_directories(DiffFolder());
  const std::string actual_path = DiffFolder() + "/" + name + ".actual.png";
  if (!golden) {
    WritePng(pixels, actual_path);
    return ::testing::AssertionFailure()
           << "no golden " << golden_path << "; the drawn image is " << actual_path;
  }
  // The loop below reads golden rows with the drawn bitmap's width and height, so unequal sizes
  // must leave here.
  if (golden->width() != pixels.width() || golden->height() != pixels.height()) {
    WritePng(pixels, actual_path);
    return ::testing::AssertionFailure()
           << name << ": drawn " << pixels.width() << "x" << pixels.height() << ", golden "
           << golden->width() << "x" << golden->height() << "; the drawn image is "
           << actual_path;
  }
  lumetra::BitmapBufferBase diff(pixels.width(), pixels.height());
  int differing = 0;
  int worst = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const Pixel* a = pixels.Row(y);
    const Pixel* b = golden->Row(y);
    Pixel* d = diff.Row(y);
    for (int x = 0; x < pixels.width(); ++x) {
      const int delta = ChannelDifference(a[x], b[x]);
      worst = std::max(worst, delta);
      // A pixel within the tolerance becomes a gray taken from the golden's alpha alone, not its
      // colours: alpha 255 gives 63 in each channel, and a transparent pixel gives black.
      if (delta > tolerance.channel) {
        ++differing;
        d[x] = 0xFFFF0000u;
      } else {
        // The golden faintly, so the red stands out where it is.
        d[x] = 0xFF000000u | (((b[x] >> 24) / 4) * 0x010101u);
      }
    }
  }
  // Two limits apply: a pixel counts only beyond |tolerance.channel|, and the test fails only when
  // more than |tolerance.pixels| of them count. With the defaults of 1 and 0, a single pixel off
  // by 2 fails.
  if (differing <= tolerance.pixels)
    return ::testing::AssertionSuccess();
  WritePng(pixels, actual_path);
  const std::string diff_path = DiffFolder() + "/" + name + ".diff.png";
  WritePng(diff, diff_path);
  return ::testing::AssertionFailure()
         << name << ": " << differing << " pixels differ (worst channel by " << worst
         << "); drawn " << actual_path << ", diff " << diff_path;
}

}  // namespace ovtest
