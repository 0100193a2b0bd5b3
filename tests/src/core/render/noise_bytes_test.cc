#include "src/core/render/noise_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "src/core/render/texture_limits.h"

namespace lumetra {
namespace {

class NoiseBytesTest : public testing::Test {
 protected:
  NoiseBytesTest() { FreeNoiseBytes(); }
  ~NoiseBytesTest() override {
    FreeNoiseBytes();
    SetMaxTextureSize(2048);
  }
};

TEST_F(NoiseBytesTest, AreTheSameSequenceEveryRun) {
  const uint8_t* noise = GetNoiseBytes();
  ASSERT_NE(noise, nullptr);
  EXPECT_EQ(GetNoiseByteCount(), size_t{2048} * 2048);
  const std::vector<uint8_t> first(noise, noise + 5);
  EXPECT_EQ(first, (std::vector<uint8_t>{0x36, 0x9D, 0xF5, 0xF6, 0x44}));
  FreeNoiseBytes();
  EXPECT_FALSE(HasNoiseBytes());
  EXPECT_EQ(std::vector<uint8_t>(GetNoiseBytes(), GetNoiseBytes() + 5), first);
}

// A driver's limit of 16384 does not make a 256 MiB buffer.
TEST_F(NoiseBytesTest, StopAtTheirCap) {
  SetMaxTextureSize(16384);
  ASSERT_NE(GetNoiseBytes(), nullptr);
  EXPECT_EQ(GetNoiseByteCount(), kMaxNoiseBytes);
  FreeNoiseBytes();
  SetMaxTextureSize(64);
  ASSERT_NE(GetNoiseBytes(), nullptr);
  EXPECT_EQ(GetNoiseByteCount(), size_t{64} * 64);
}

TEST_F(NoiseBytesTest, FillTexturesRowByRow) {
  const uint8_t* noise = GetNoiseBytes();
  // Two rows of three grey pixels, pitch of four pixels: the second row
  // takes the next three bytes; the pitch's spare pixel is left alone.
  std::vector<uint32_t> pixels(8, 0x12345678u);
  FillNoiseArgb(3, pixels.data(), 2, 16);
  EXPECT_EQ(pixels[1], 0xFF9D9D9Du);
  EXPECT_EQ(pixels[3], 0x12345678u);
  EXPECT_EQ(pixels[4], 0xFF000000u | noise[3] << 16 | noise[3] << 8 | noise[3]);
  std::vector<uint8_t> bytes(6, 0);
  FillNoiseBytes(3, bytes.data(), 2, 3);
  EXPECT_EQ(bytes, std::vector<uint8_t>(noise, noise + 6));

  // A run that would reach the end starts over at the first byte, and a
  // row longer than the whole buffer wraps inside it.
  FreeNoiseBytes();
  SetMaxTextureSize(2);
  noise = GetNoiseBytes();
  ASSERT_EQ(GetNoiseByteCount(), 4u);
  std::vector<uint8_t> wide(20, 0);
  FillNoiseBytes(10, wide.data(), 2, 10);
  for (size_t i = 0; i < wide.size(); ++i)
    EXPECT_EQ(wide[i], noise[(i % 10) % 4]) << i;
  std::vector<uint8_t> rows(6, 0);
  FillNoiseBytes(2, rows.data(), 3, 2);
  EXPECT_EQ(rows,
            (std::vector<uint8_t>{noise[0], noise[1], noise[0], noise[1], noise[0], noise[1]}));

  // Without noise the destination stays as it was.
  FreeNoiseBytes();
  SetMaxTextureSize(0);
  std::vector<uint32_t> untouched(4, 7);
  FillNoiseArgb(4, untouched.data(), 1, 16);
  EXPECT_EQ(untouched, std::vector<uint32_t>(4, 7));
}

}  // namespace
}  // namespace lumetra
