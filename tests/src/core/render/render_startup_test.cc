#include "src/core/render/render_startup.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

constexpr size_t kTableBytes = size_t{kDitherNoiseSize} * kDitherNoiseSize;

uint32_t Grey(uint8_t b) {
  return 0xFF000000u | uint32_t{b} << 16 | uint32_t{b} << 8 | b;
}

TEST(FillNoiseArgb, RowsWalkTheTableAsOpaqueGreyAtTheirPitch) {
  const uint8_t* noise = GetDitherNoise();
  // Three rows of 5 pixels in rows of 8: the padding stays untouched.
  std::vector<uint32_t> pixels(3 * 8, 0x12345678u);
  FillNoiseArgb(5, pixels.data(), 3, 8 * 4);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
      const uint32_t p = pixels[static_cast<size_t>(y) * 8 + x];
      if (x < 5)
        EXPECT_EQ(p, Grey(noise[static_cast<size_t>(y) * 5 + x]));
      else
        EXPECT_EQ(p, 0x12345678u);
    }
  }
}

TEST(FillNoiseArgb, ARowThatWouldReachTheTablesEndStartsItAgain) {
  const uint8_t* noise = GetDitherNoise();
  // Rows of 1000: 65 fit before the 66th would reach the end of the table.
  const int width = 1000;
  const int rows = static_cast<int>(kTableBytes / width) + 2;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * rows);
  FillNoiseArgb(width, pixels.data(), rows, width * 4);
  const size_t wrapped_row = kTableBytes / width;
  EXPECT_EQ(pixels[(wrapped_row - 1) * width], Grey(noise[(wrapped_row - 1) * width]));
  EXPECT_EQ(pixels[wrapped_row * width], Grey(noise[0]));
  EXPECT_EQ(pixels[(wrapped_row + 1) * width + 7], Grey(noise[width + 7]));
  // A row longer than the whole table goes round it instead of past it.
  std::vector<uint32_t> long_row(kTableBytes + 3);
  FillNoiseArgb(static_cast<int>(long_row.size()), long_row.data(), 1, 0);
  EXPECT_EQ(long_row[kTableBytes + 2], Grey(noise[2]));
}

}  // namespace
}  // namespace lumetra
