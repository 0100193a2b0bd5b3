#pragma once

// Golden images for drawing tests: what a test drew, read back as RGBA
// pixels, is compared with tests/data/golden/<name>.png within a tolerance
// per channel. On a mismatch the drawn image and a diff image (mismatched
// pixels red over a dimmed copy of the golden) are written under the build
// folder's golden-diffs/, and the failure names them. Goldens are only
// written by running the tests with OV_UPDATE_GOLDENS=1 in the environment
// (scripts/update-goldens does); look at every one written before keeping
// it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ovtest {

// 8-bit RGBA pixels, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  RgbaImage() = default;
  RgbaImage(int width, int height)
      : width(width), height(height), pixels(static_cast<size_t>(width) * height * 4, 0) {}
  uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Every channel the same in both images (software rasterisers, CPU code).
inline constexpr int kExactGolden = 0;
// What llvmpipe may differ by between builds and processors.
inline constexpr int kLlvmpipeTolerance = 3;

std::optional<RgbaImage> ReadPng(const std::string& path, std::string* error = nullptr);
bool WritePng(const std::string& path, const RgbaImage& image);

// Whether |actual| matches |expected| within |tolerance| in every channel
// of every pixel; on a mismatch both and their diff are written under
// golden-diffs/ as <name>.expected.png, .actual.png and .diff.png.
::testing::AssertionResult MatchesImage(const std::string& name, const RgbaImage& expected,
                                        const RgbaImage& actual, int tolerance = kExactGolden);

// The golden's path: tests/data/golden/<name>.png of the source tree.
std::string GoldenPath(const std::string& name);

// Whether |actual| matches the golden |name| within |tolerance| in every
// channel of every pixel (see above for what happens when it does not, and
// when goldens are being written).
::testing::AssertionResult MatchesGolden(const std::string& name, const RgbaImage& actual,
                                         int tolerance = kLlvmpipeTolerance);

}  // namespace ovtest
