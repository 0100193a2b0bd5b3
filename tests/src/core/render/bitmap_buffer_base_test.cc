#include "src/core/render/bitmap_buffer_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "src/core/render/texture_limits.h"

namespace lumetra {
namespace {

// Restores the process-wide texture mode after a test changes it.
class PowerOfTwoMode {
 public:
  explicit PowerOfTwoMode(int value) : saved_(PowerOfTwoTextures()) {
    SetPowerOfTwoTextures(value);
  }
  ~PowerOfTwoMode() { SetPowerOfTwoTextures(saved_); }

 private:
  int saved_;
};

TEST(BitmapBufferBase, CreateFollowsThePowerOfTwoModeOfItsTime) {
  struct Case {
    int mode;
    int64_t width, height;
    int allocated_width, allocated_height;
  } cases[] = {
      {0, 100, 40, 100, 40},  {1, 100, 40, 128, 64}, {1, 64, 32, 64, 32},
      {1, 1, 1, 1, 1},        {1, 0, 5, 0, 8},       {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << ": " << c.width << "x" << c.height);
    PowerOfTwoMode mode(c.mode);
    auto buffer = BitmapBufferBase::Create(c.width, c.height);
    EXPECT_EQ(buffer->width(), c.width);
    EXPECT_EQ(buffer->height(), c.height);
    EXPECT_EQ(buffer->allocated_width(), c.allocated_width);
    EXPECT_EQ(buffer->allocated_height(), c.allocated_height);
    EXPECT_EQ(buffer->allocated_pixels() == 0, buffer->pixels() == nullptr);
  }
}

TEST(BitmapBufferBase, NextPowerOfTwoKeepsExactPowers) {
  struct Case {
    int64_t n, power;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {1024, 1024}, {1025, 2048},
               {(int64_t{1} << 30) - 1, int64_t{1} << 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(BitmapPower2Buffer::NextPowerOfTwo(c.n), c.power);
  }
}

// Sizes whose byte count overflows 32 bits (or that are negative) are refused
// before anything is allocated: a wrapped count would allocate a few bytes
// that the pixels then overrun.
TEST(BitmapBufferBase, RefusesSizesTooLargeForOneAllocation) {
  struct Case {
    int mode;
    int64_t width, height;
  } cases[] = {
      {0, 65536, 65536},                    // 2^32 pixels: wraps to 0
      {0, 32768, 32768},                    // exactly 2^30
      {0, 0x7FFFFFFF, 2},                   // wraps to a negative count
      {0, 46341, 46341},                    // just past 2^31
      {0, -1, 10},
      {0, 10, -4},
      {1, 0x40000001, 1},                   // the rounded side leaves 32 bits
      {1, 20000, 40000},                    // 32768 x 65536 once rounded
      {0, int64_t{1} << 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << ": " << c.width << "x" << c.height);
    PowerOfTwoMode mode(c.mode);
    try {
      BitmapBufferBase::Create(c.width, c.height);
      ADD_FAILURE() << "allocated";
    } catch (const PixelBufferTooLarge& e) {
      EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
  }
  // An explicit allocation smaller than the size in use is refused too.
  EXPECT_THROW(BitmapBufferBase(10, 10, 8, 10), PixelBufferTooLarge);
}

TEST(BitmapBufferBase, FillWritesTheUsedPixelsAtTheAllocatedPitch) {
  BitmapBufferBase buffer(3, 2, 5, 3);
  buffer.Clear();
  BitmapBufferBase::Fill(buffer, 0xFF112233u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const bool used = x < 3 && y < 2;
      EXPECT_EQ(buffer.pixels()[y * 5 + x], used ? 0xFF112233u : 0u);
    }
  }
  EXPECT_EQ(buffer.Row(1), buffer.pixels() + 5);
}

TEST(BitmapBufferBase, ClearPaddingZeroesOnlyWhatLiesOutsideTheUsedPixels) {
  BitmapBufferBase buffer(3, 2, 4, 4);
  std::fill_n(buffer.pixels(), buffer.allocated_pixels(), 0xAAAAAAAAu);
  buffer.ClearPadding();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(buffer.Row(y)[x], x < 3 && y < 2 ? 0xAAAAAAAAu : 0u);
    }
  }
}

TEST(PackColor, TruncatesEachChannelAndClampsToTheByte) {
  struct Case {
    float r, g, b, a;
    uint32_t pixel;
  } cases[] = {
      {0.5f, 0.25f, 1, 1, 0xFF7F3FFFu},
      {0, 0, 0, 0, 0},
      {1, 1, 1, 1, 0xFFFFFFFFu},
      {2, -1, 0.999f, 0.1f, 0x19FF00FEu},
      {NAN, 0, 0, 1, 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " " << c.a);
    EXPECT_EQ(PackColor(c.r, c.g, c.b, c.a), c.pixel);
  }
}

}  // namespace
}  // namespace lumetra
