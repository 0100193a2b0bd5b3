/*
 * Checks two helpers against literal values: one makes pixels opaque in place and tells whether
 * anything was drawn, the other stores a size with its packed form.
 */
#include "src/win/windowless_pixels.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

// White counts as blank whatever its alpha, so 0x80FFFFFF is not drawn; neither is an empty
// buffer.
TEST(WindowlessPixels, ForceOpaqueAndTestBlank) {
  struct Case {
    std::vector<uint32_t> in;
    bool drawn;
    std::vector<uint32_t> out;
  } cases[] = {
      {{0x00FFFFFF, 0x00000000, 0x00FFFFFF}, true, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {{0x00FFFFFF, 0x80FFFFFF}, false, {0xFFFFFFFF, 0xFFFFFFFF}},
      {{0x12345678}, true, {0xFF345678}},
      {{}, false, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(ForceOpaqueAndTestBlank(c.in.size(), c.in.data()), c.drawn);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(WindowlessPixels, SetPackedSizeRoundsIntoTheSizeMessageForm) {
  WindowlessSize record;
  SetPackedSize(100.4f, 50.6f, &record);
  EXPECT_FLOAT_EQ(record.width, 100.4f);
  // 50.6 rounds to 51 in the high word, 100.4 to 100 in the low: 51 * 65536 + 100 = 3342436.
  EXPECT_EQ(record.packed, (LPARAM{51} << 16) | 100);
  WindowlessSize other;
  other.mode = 2;
  SetPackedSize(10, 20, &other);
  EXPECT_FLOAT_EQ(other.height, 20);
  // In mode 2 the packed form stays 0.
  EXPECT_EQ(other.packed, 0);
}

}  // namespace
}  // namespace lumetra
