/*
 * Builds icon and cursor files in memory and checks what the decoder and the Win32 loading calls
 * make of them. An Image describes one picture by functions of x and y; Bitmap turns it into the
 * stored form, and File puts a directory in front of one or more of those. The decoder tests pass
 * these bytes on directly, while the handle tests write them to a temporary directory first and
 * load them by path. Decoded pixels are ARGB words, top row first, although the files store rows
 * bottom up. The last test decodes the cursors and icon in the source tree.
 */
#include "platform/win32/icons.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/text.h"
#include "tests/support/temp_home.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the format requires: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One image of a file: a bitmap of |bits| per pixel whose pixel (x, y) is
// |colour| (x, y) (an ARGB word, or a palette index for 1 and 4 bits), and
// whose AND mask is |masked| (x, y).
struct Image {
  Image(int width, int height, int bits, std::function<uint32_t(int, int)> colour,
        std::function<bool(int, int)> masked = [](int, int) { return false; },
        std::vector<uint32_t> palette = {})
      : width(width), height(height), bits(bits), colour(std::move(colour)),
        masked(std::move(masked)), palette(std::move(palette)) {}
  int width, height, bits;
  std::function<uint32_t(int, int)> colour;
  std::function<bool(int, int)> masked;
  std::vector<uint32_t> palette;  // ARGB
  // Written only to cursor files; icons have other fields in that place.
  int hot_x = 0, hot_y = 0;
};

// Lays out a 40-byte header, the palette, the colour rows and the mask rows. The palette must have
// an entry for every index of the depth, 2 for 1 bit and 16 for 4 bits, because the header's count
// of colours is left at zero, which means "all of them".
Bytes Bitmap(const Image& im) {
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(im.width));
  // The stored height covers the colour rows and the mask rows together, so it is twice the
  // picture's.
  Put32(b, static_cast<uint32_t>(im.height * 2));
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(im.bits));
  // The six remaining 32-bit fields, compression first; these 24 bytes complete the 40 announced
  // above.
  for (int i = 0; i < 6; ++i)
    Put32(b, 0);
  // The fourth byte of a palette entry is reserved, so the alpha is cleared.
  for (uint32_t c : im.palette)
    Put32(b, c & 0x00FFFFFF);
  // Rows are padded to whole 32-bit words: 8 pixels take 24 bytes at 24 bits, and 4 bytes at 1
  // bit, of which only the first is used.
  const size_t stride = ((static_cast<size_t>(im.width) * im.bits + 31) / 32) * 4;
  for (int y = im.height - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < im.width; ++x) {
      const uint32_t c = im.colour(x, y);
      if (im.bits == 32) {
        // Taking the low byte first stores blue, green, red and then alpha.
        for (int k = 0; k < 4; ++k)
          row[x * 4 + k] = static_cast<uint8_t>(c >> (8 * k));
      } else if (im.bits == 24) {
        for (int k = 0; k < 3; ++k)
          row[x * 3 + k] = static_cast<uint8_t>(c >> (8 * k));
      } else {
        const int per_byte = 8 / im.bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // The index must fit in the depth, or it would spill into its neighbour's bits.
        row[x / per_byte] |= static_cast<uint8_t>(c << (8 - im.bits * (x % per_byte + 1)));
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  // The mask has one bit per pixel whatever the colour depth, and a set bit means transparent.
  const size_t mask_stride = ((static_cast<size_t>(im.width) + 31) / 32) * 4;
  for (int y = im.height - 1; y >= 0; --y) {
    Bytes row(mask_stride, 0);
    for (int x = 0; x < im.width; ++x) {
      if (im.masked(x, y))
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// The directory is 6 bytes plus 16 for each image, so the first bitmap begins at 22 with one image
// and at 38 with two. The type word is 2 for cursors and 1 for icons.
Bytes File(bool cursor, const std::vector<Image>& images) {
  Bytes b;
  Put16(b, 0);
  Put16(b, cursor ? 2 : 1);
  Put16(b, static_cast<uint32_t>(images.size()));
  std::vector<Bytes> data;
  for (const Image& im : images)
    data.push_back(Bitmap(im));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& im = images[i];
    // Width and height have a single byte each, so images here must stay below 256 pixels a side.
    b.push_back(static_cast<uint8_t>(im.width));
    b.push_back(static_cast<uint8_t>(im.height));
    b.push_back(0);
    b.push_back(0);
    // Cursors keep their hot spot in the two words where icons keep the plane count and the bit
    // depth.
    Put16(b, cursor ? static_cast<uint32_t>(im.hot_x) : 1);
    Put16(b, cursor ? static_cast<uint32_t>(im.hot_y) : static_cast<uint32_t>(im.bits));
    Put32(b, static_cast<uint32_t>(data[i].size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(data[i].size());
  }
  for (const Bytes& d : data)
    b.insert(b.end(), d.begin(), d.end());
  return b;
}

uint32_t At(const ovp::IconImage& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * image.width + x];
}

TEST(Icons, BitmapsOfEveryDepthDecodeWithTheirMasks) {
  // A two-colour diagonal: pixels on x == y are the second colour; the
  // right column is masked out.
  auto diagonal = [](uint32_t a, uint32_t b) {
    return [a, b](int x, int y) { return x == y ? b : a; };
  };
  auto right_column = [](int x, int) { return x == 7; };
  struct Case {
    const char* what;
    Image image;
    uint32_t plain, mark;
  } cases[] = {
      {"1 bit", Image(8, 4, 1, diagonal(0, 1), right_column, {0xFF000000, 0xFFFFFFFF}), 0xFF000000,
       0xFFFFFFFF},
      {"4 bits", Image(8, 4, 4, diagonal(2, 9), right_column, std::vector<uint32_t>(16, 0xFF102030)),
       0xFF102030, 0xFF102030},
      {"24 bits", Image(8, 4, 24, diagonal(0x00112233, 0x00445566), right_column), 0xFF112233, 0xFF445566},
      {"32 bits without alpha", Image(8, 4, 32, diagonal(0x00112233, 0x00AABBCC), right_column),
       0xFF112233, 0xFFAABBCC},
  };
  // All sixteen entries start out equal, so indexes 2 and 9 would look the same; a separate colour
  // for entry 9 lets the diagonal be told apart.
  cases[1].image.palette[9] = 0xFF0000FF;
  cases[1].mark = 0xFF0000FF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A requested size of 0 by 0 leaves the picture unscaled. In the 32-bit case every alpha byte
    // is zero, which must be taken as "no alpha channel", so the pixels come out opaque and the
    // mask still applies.
    auto image = ovp::DecodeIconFile(File(false, {c.image}), false, 0, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(At(*image, 1, 0), c.plain) << "rows run top to bottom";
    // Catches rows read upside down: this would then be the source's (2, 1), which lies off the
    // diagonal and has the plain colour.
    EXPECT_EQ(At(*image, 2, 2), c.mark);
    EXPECT_EQ(At(*image, 7, 1), 0u) << "a masked pixel is transparent";
  }
}

// The mask covers the whole picture, so the first column can show only if the alpha channel is
// used in its place. The other columns are clear by their own zero alpha.
TEST(Icons, AnAlphaChannelWinsOverTheMask) {
  Image im{4, 4, 32, [](int x, int) { return x == 0 ? 0x80FF0000u : 0x00000000u; }, [](int, int) { return true; }};
  auto image = ovp::DecodeIconFile(File(false, {im}), false, 0, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(At(*image, 0, 3), 0x80FF0000u);
  EXPECT_EQ(At(*image, 1, 3), 0u);
}

TEST(Icons, TheNearestImageIsChosenAndCursorsKeepTheirHotSpot) {
  auto solid = [](uint32_t c) { return [c](int, int) { return c; }; };
  // The two pictures differ in the lowest colour bits so that a test can see which one was chosen.
  Image small{16, 16, 32, solid(0xFF000001)};
  Image big{32, 32, 32, solid(0xFF000002)};
  big.hot_x = 5;
  big.hot_y = 9;
  small.hot_x = 1;
  const Bytes cursor = File(true, {small, big});
  // 30 is nearer to 32 than to 16, so the big image and its hot spot are expected.
  auto image = ovp::DecodeIconFile(cursor, true, 30, 30);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32);
  EXPECT_EQ(image->hot_x, 5);
  EXPECT_EQ(image->hot_y, 9);
  image = ovp::DecodeIconFile(cursor, true, 16, 16);
  ASSERT_TRUE(image);
  EXPECT_EQ(At(*image, 0, 0), 0xFF000001u);
  image = ovp::DecodeIconFile(cursor, true, 0, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32) << "without a size, the largest";
  EXPECT_FALSE(ovp::DecodeIconFile(cursor, false, 0, 0)) << "a cursor file is no icon";
}

TEST(Icons, MalformedFilesAreRefused) {
  Image im{8, 8, 32, [](int, int) { return 0xFF00FF00u; }};
  const Bytes good = File(false, {im});
  // The patched positions follow from the layout: the only entry starts at 6, with its image
  // offset at 18, and the bitmap header starts at 22, with the width at +4, the bit depth at +14
  // and the compression at +16. The good file is 22 + 40 + 256 + 32 = 350 bytes, so dropping 200
  // leaves the headers whole and cuts into the colour rows.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"no directory", Bytes(good.begin(), good.begin() + 4)},
      {"entries cut off", Bytes(good.begin(), good.begin() + 12)},
      {"image cut off", Bytes(good.begin(), good.end() - 200)},
      {"bad reserved word", [&] { Bytes b = good; b[0] = 1; return b; }()},
      {"offset past the end", [&] { Bytes b = good; b[18] = 0xFF; b[19] = 0xFF; return b; }()},
      {"huge width", [&] { Bytes b = good; b[22 + 4] = 0xFF; b[22 + 5] = 0xFF; return b; }()},
      {"compressed", [&] { Bytes b = good; b[22 + 16] = 1; return b; }()},
      {"2 bits per pixel", [&] { Bytes b = good; b[22 + 14] = 2; return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ovp::DecodeIconFile(c.bytes, false, 0, 0));
  }
}

class IconFiles : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir.path() / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return ovp::Utf8ToUtf16Lossy(path);
  }
  ovtest::TempDir dir;
};

TEST_F(IconFiles, HandlesHoldTheImageUntilDestroyed) {
  Image im{48, 48, 32, [](int, int) { return 0xFF123456u; }};
  im.hot_x = 24;
  const std::u16string cur = Write("big.cur", File(true, {im}));
  // Compared as a difference, so icons alive from elsewhere do not matter.
  const int before = ovp::LiveIcons();
  HCURSOR cursor = LoadCursorFromFileW(cur.c_str());
  ASSERT_TRUE(cursor);
  auto image = ovp::GetIconImage(cursor);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32) << "cursors load at the platform's cursor size";
  // The hot spot is scaled with the picture: 24 * 32 / 48 = 16.
  EXPECT_EQ(image->hot_x, 16);
  HANDLE icon = LoadImageW(nullptr, cur.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
  ASSERT_TRUE(icon);
  // Loaded with no size given, the picture keeps its stored 48 pixels, unlike the cursor above.
  EXPECT_EQ(ovp::GetIconImage(static_cast<HICON>(icon))->width, 48);
  EXPECT_EQ(ovp::LiveIcons(), before + 2);
  EXPECT_TRUE(DestroyCursor(cursor));
  // A destroyed handle is refused the second time, and the count must not drop again for it.
  EXPECT_FALSE(DestroyCursor(cursor));
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
  EXPECT_EQ(ovp::LiveIcons(), before);
  EXPECT_FALSE(ovp::GetIconImage(cursor));
}

TEST_F(IconFiles, MissingAndWrongFilesGiveNoHandle) {
  EXPECT_FALSE(LoadCursorFromFileW(u"/no/such/file.cur"));
  // Five bytes are fewer than the 6-byte file header.
  const std::u16string text = Write("text.ico", Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_FALSE(LoadImageW(nullptr, text.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  Image im{16, 16, 32, [](int, int) { return 0xFF000000u; }};
  const std::u16string ico = Write("good.ico", File(false, {im}));
  // The file is good, and only LR_LOADFROMFILE is left out, so the name would have to be a
  // resource.
  EXPECT_FALSE(LoadImageW(nullptr, ico.c_str(), IMAGE_ICON, 16, 16, 0)) << "only files are served";
  EXPECT_FALSE(LoadCursorFromFileW(ico.c_str())) << "an icon is no cursor";
}

TEST(Icons, TheInstallationsCursorsAndIconDecode) {
  struct Case {
    const char* file;
    bool cursor;
    int size;
  } cases[] = {{"openHand.cur", true, 32}, {"closedHand.cur", true, 32}, {"orvella.ico", false, 32},
               {"orvella.ico", false, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(OV_SOURCE_DIR) + "/data/" + c.file, std::ios::binary);
    // A file that cannot be opened gives no bytes, which the decoder refuses, so it fails at the
    // assertion below.
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = ovp::DecodeIconFile(bytes, c.cursor, c.size, c.size);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.size);
    int opaque = 0, clear = 0;
    // Counts fully opaque and fully clear pixels; partly transparent ones count as neither. At 32
    // by 32 more than 128 of the 1024 must be opaque.
    for (uint32_t p : image->pixels) {
      opaque += (p >> 24) == 0xFF;
      clear += (p >> 24) == 0;
    }
    EXPECT_GT(opaque, c.size * c.size / 8) << "it draws something";
    EXPECT_GE(clear, 4) << "and lets the rest through, at least at the corners";
  }
}

}  // namespace
