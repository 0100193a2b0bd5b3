#include "src/core/render/bitmap_buffer_base.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Either side of the size that gets pages of its own, every pixel is there
// to write and read back, and a freed picture's pages leave the process
// rather than stay resident in an allocator arena.
TEST(BitmapBufferBase, LargePixelsLiveInPagesGivenBackWhenTheBufferGoes) {
  const int64_t side = 128;  // 128 x 128 x 4 bytes = kMappedBytes
  ASSERT_EQ(static_cast<size_t>(side * side) * sizeof(BitmapBufferBase::Pixel),
            BitmapBufferBase::kMappedBytes);
  struct Case {
    int64_t width, height;
    bool own_pages;
  } cases[] = {{side, side - 1, false}, {side, side, true}, {1000, 700, true}};
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    uintptr_t first = 0;
    {
      BitmapBufferBase buffer(c.width, c.height);
      for (int64_t i = 0; i < buffer.allocated_pixels(); ++i)
        buffer.pixels()[i] = static_cast<uint32_t>(i);
      EXPECT_EQ(buffer.Row(c.height - 1)[c.width - 1],
                static_cast<uint32_t>(c.width * c.height - 1));
      first = reinterpret_cast<uintptr_t>(buffer.pixels());
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap keeps them, to catch writes past a buffer.
    (void)c.own_pages;
    (void)page;
#else
    if (c.own_pages) {
      EXPECT_EQ(first % page, 0u);
      errno = 0;
      EXPECT_EQ(msync(reinterpret_cast<void*>(first), page, MS_ASYNC), -1);
      EXPECT_EQ(errno, ENOMEM) << "the pages are still mapped";
    }
#endif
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
