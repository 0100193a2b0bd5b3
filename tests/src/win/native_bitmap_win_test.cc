/*
 * Creates bitmaps of possible and impossible sizes and checks their pixels, their device context
 * and that the number of live GDI objects ends where it began.
 */
#include "src/win/native_bitmap_win.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"

namespace lumetra {
namespace {

TEST(NativeBitmapWin, TwoByTwoCopiesSixteenBytes) {
  const int live = ovp::LiveGdiObjects();
  {
    // The inner block destroys the bitmap before the objects are counted again.
    std::unique_ptr<NativeBitmap> bitmap(NativeBitmapWin::Create(2, 2));
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bitmap->GetDC(), nullptr);
    EXPECT_EQ(GetMapMode(bitmap->GetDC()), MM_TEXT);
    // Two by two pixels of four bytes make 16 bytes. The last four bytes are a guard: they must
    // keep 0xAB, or the copy ran past its end.
    std::vector<uint8_t> buffer(20, 0xAB);
    bitmap->CopyPixelsTo(buffer.data());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 16, buffer.end()), std::vector<uint8_t>(4, 0xAB));
    bitmap->CopyPixelsTo(nullptr);  // nothing happens
  }
  EXPECT_EQ(ovp::LiveGdiObjects(), live);
}

TEST(NativeBitmapWin, ImpossibleSizesGiveNullAndLeakNothing) {
  const int live = ovp::LiveGdiObjects();
  struct Case {
    // The last case would need 100000 * 100000 * 4 bytes, about 40 billion, which does not fit in
    // 32 bits.
    int width, height;
  } cases[] = {{0, 0}, {-1, 4}, {4, 0}, {100000, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(NativeBitmapWin::Create(c.width, c.height), nullptr);
  }
  EXPECT_EQ(ovp::LiveGdiObjects(), live);
}

}  // namespace
}  // namespace lumetra
