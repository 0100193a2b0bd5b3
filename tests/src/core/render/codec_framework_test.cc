// The second decoder path on real files: BMP, ICO and TIFF through
// gdk-pixbuf's loaders and DNG camera raw files through LibRaw, chosen by
// their content; embedded previews in thumbnail mode; JPEGs cut short; and
// hostile headers of every new format.

#include "src/core/render/codec_framework.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/image_decoding.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"

namespace lumetra {
namespace {

using ovtest::Rgba;

const Rgba kRed{220, 30, 30, 255};
const Rgba kGreen{30, 200, 40, 255};
const Rgba kBlue{30, 40, 220, 255};
const Rgba kYellow{240, 230, 40, 255};

// Four quadrants of clearly different colours.
ovtest::PixelAt Quadrants(int width, int height) {
  return [width, height](int x, int y) {
    const bool top = y < height / 2, left = x < width / 2;
    return top ? (left ? kRed : kGreen) : (left ? kBlue : kYellow);
  };
}

ovtest::PixelAt Solid(Rgba colour) {
  return [colour](int, int) { return colour; };
}

uint32_t Opaque(const Rgba& c) {
  return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not within "
                                           << std::dec << tolerance << " of 0x" << std::hex
                                           << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

DecodedImage Decode(const std::string& bytes, float max_width = kNoSizeLimit,
                    float max_height = kNoSizeLimit, std::string_view hint = {}) {
  return DecodeImageData(max_width, max_height, Bytes(bytes), bytes.size(), hint);
}

uint32_t At(const DecodedImage& image, int x, int y) {
  return image.buffer->Row(y)[x];
}

// A DNG whose preview (the sensor's orientation) is |preview_width| x
// |preview_height| of |preview|.
std::string Dng(const ovtest::PixelAt& preview, int preview_width, int preview_height,
                int orientation = 0) {
  return ovtest::EncodeDng(384, 256, ovtest::EncodeJpeg(preview_width, preview_height, preview, 92),
                           preview_width, preview_height, orientation);
}

TEST(FindBestWicDecoder, PicksTheInstalledCodecByContent) {
  const std::string jpeg = ovtest::EncodeJpeg(8, 8, Solid(kRed));
  struct Case {
    const char* what;
    std::string bytes;
    const char* codec;  // null: none
  } cases[] = {
      {"bmp", ovtest::EncodeBmp(8, 6, Solid(kRed)), "bmp"},
      {"ico", ovtest::EncodeIco(16, Solid(kRed)), "ico"},
      {"tiff", ovtest::EncodeTiff(8, 6, Solid(kRed)), "tiff"},
      // A raw file is a TIFF structure too; the raw codec reads it.
      {"dng", Dng(Solid(kGreen), 64, 48), "raw"},
      {"jpeg", jpeg, "jpeg"},
      {"png", ovtest::SolidPng(4, 4, kRed), "png"},
      {"text", "not a picture at all", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InstalledCodec* codec = FindBestWicDecoder(Bytes(c.bytes), c.bytes.size());
    if (!c.codec) {
      EXPECT_EQ(codec, nullptr);
      continue;
    }
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(codec->name(), c.codec);
  }
  EXPECT_EQ(FindBestWicDecoder(nullptr, 10), nullptr);
  // Only these formats: none of the other installed loaders is offered
  // outside data.
  std::vector<std::string> names;
  for (const InstalledCodec* codec : InstalledCodecs())
    names.push_back(codec->name());
  EXPECT_EQ(names, (std::vector<std::string>{"raw", "bmp", "ico", "tiff", "jpeg", "png", "gif", "webp"}));
}

TEST(DecodeImageData, ReadsTheFormatsOfTheInstalledCodecs) {
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int width, height;
    int tolerance;
    std::vector<Probe> probes;
  } cases[] = {
      {"bmp", ovtest::EncodeBmp(40, 30, Quadrants(40, 30)), 40, 30, 0,
       {{2, 2, Opaque(kRed)}, {37, 2, Opaque(kGreen)}, {2, 27, Opaque(kBlue)}, {37, 27, Opaque(kYellow)}}},
      {"tiff", ovtest::EncodeTiff(40, 30, Quadrants(40, 30)), 40, 30, 0,
       {{2, 2, Opaque(kRed)}, {37, 27, Opaque(kYellow)}}},
      // The icon's transparent corner comes out opaque, in the colour the
      // file stores there: the path converts to 24-bit pixels.
      {"ico",
       ovtest::EncodeIco(32,
                         [](int x, int y) {
                           return x < 8 && y < 8 ? Rgba{0, 0, 0, 0} : kBlue;
                         }),
       32, 32, 0, {{2, 2, 0xFF000000u}, {20, 20, Opaque(kBlue)}}},
      // A raw file shows its preview.
      {"dng", Dng(Quadrants(320, 213), 320, 213), 320, 213, 12,
       {{20, 20, Opaque(kRed)}, {300, 20, Opaque(kGreen)}, {20, 200, Opaque(kBlue)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedImage image = Decode(c.bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.buffer->width(), c.width);
    EXPECT_EQ(image.buffer->height(), c.height);
    EXPECT_EQ(image.native_width, c.width);
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(At(image, p.x, p.y), p.expected, c.tolerance)) << p.x << "," << p.y;
    // Scaled down within a limit, as the first path does.
    const DecodedImage small = Decode(c.bytes, 16, 16);
    ASSERT_TRUE(small);
    EXPECT_LE(small.buffer->width(), 16);
    EXPECT_LE(small.buffer->height(), 16);
  }
}

TEST(DecodeImageData, TheRawHintGoesStraightToTheInstalledCodecs) {
  // Half-transparent red: the built-in path keeps its alpha, the installed
  // codecs' conversion drops it.
  const std::string png = ovtest::SolidPng(4, 4, Rgba{255, 0, 0, 128});
  const DecodedImage plain = Decode(png);
  const DecodedImage hinted = Decode(png, kNoSizeLimit, kNoSizeLimit, kRawImageHint);
  ASSERT_TRUE(plain && hinted);
  EXPECT_EQ(At(plain, 1, 1) >> 24, 128u);
  EXPECT_EQ(At(hinted, 1, 1) >> 24, 255u);
  const DecodedImage raw = Decode(Dng(Solid(kGreen), 64, 48), 256, 256, kRawImageHint);
  ASSERT_TRUE(raw);
  EXPECT_TRUE(Near(At(raw, 10, 10), Opaque(kGreen), 12));
}

TEST(DecodeImageData, ShowsWhatCameOfAJpegCutShort) {
  // Top half red, bottom half blue, with noise so that the scan data fills
  // the file.
  auto noisy = [](int x, int y) {
    const uint8_t n = static_cast<uint8_t>((x * 37 + y * 91) % 40);
    return y < 32 ? Rgba{static_cast<uint8_t>(200 + n), n, n, 255}
                  : Rgba{n, n, static_cast<uint8_t>(200 + n), 255};
  };
  const std::string baseline = ovtest::EncodeJpeg(64, 64, noisy, 95);
  const size_t scan = baseline.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  const DecodedImage cut = Decode(baseline.substr(0, scan + (baseline.size() - scan) * 45 / 100));
  ASSERT_TRUE(cut) << "the rows that came are shown";
  EXPECT_EQ(cut.buffer->width(), 64);
  EXPECT_EQ(cut.buffer->height(), 64);
  EXPECT_TRUE(Near(At(cut, 10, 2), Opaque(Rgba{220, 20, 20, 255}), 40));
  EXPECT_EQ(At(cut, 10, 62), 0u) << "the rest is left transparent, not made up";

  // A progressive picture cut short has every row, from the scans that came.
  const std::string progressive = ovtest::ReadTestData("images/jpeg_progressive.jpg");
  ASSERT_FALSE(progressive.empty());
  const DecodedImage scans = Decode(progressive.substr(0, progressive.size() * 2 / 3));
  ASSERT_TRUE(scans);
  const int last = scans.buffer->height() - 1;
  EXPECT_NE(At(scans, scans.buffer->width() / 2, last) >> 24, 0u);

  // Only the header came: nothing to show. (The scan header is 14 bytes.)
  EXPECT_FALSE(Decode(baseline.substr(0, scan + 14)));
}

TEST(DecodeImageData, RefusesHostileDataOfTheInstalledCodecs) {
  // Headers that claim far more pixels than the bytes behind them.
  std::string bmp = ovtest::EncodeBmp(8, 8, Solid(kRed));
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(bmp, 18, 60000);  // width
  put32(bmp, 22, 60000);  // height
  std::string tiff = ovtest::EncodeTiff(8, 8, Solid(kRed));
  // ImageWidth and ImageLength are the IFD's first two fields.
  const uint32_t ifd = static_cast<uint8_t>(tiff[4]) | static_cast<uint8_t>(tiff[5]) << 8 |
                       static_cast<uint8_t>(tiff[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(tiff[7])) << 24;
  put32(tiff, ifd + 2 + 8, 100000);
  put32(tiff, ifd + 2 + 12 + 8, 100000);
  for (const std::string& bomb : {bmp, tiff}) {
    EXPECT_FALSE(Decode(bomb, 256, 256));
    EXPECT_FALSE(Decode(bomb));
  }
  // Cut short or damaged: nothing, or a picture inside the limit.
  const std::string files[] = {ovtest::EncodeBmp(40, 30, Quadrants(40, 30)),
                               ovtest::EncodeIco(32, Solid(kBlue)),
                               ovtest::EncodeTiff(40, 30, Quadrants(40, 30)),
                               Dng(Quadrants(80, 54), 80, 54)};
  for (const std::string& file : files) {
    for (size_t keep : {size_t{2}, size_t{16}, file.size() / 3, file.size() / 2, file.size() - 3}) {
      SCOPED_TRACE(testing::Message() << keep << " of " << file.size() << " bytes");
      const DecodedImage image = Decode(file.substr(0, keep), 64, 64);
      if (image) {
        EXPECT_LE(image.buffer->width(), 64);
        EXPECT_LE(image.buffer->height(), 64);
      }
    }
    std::string damaged = file;
    for (size_t i = 8; i < damaged.size(); i += 7)
      damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const DecodedImage image = Decode(damaged, 64, 64);
    if (image) {
      EXPECT_LE(image.buffer->width(), 64);
    }
  }
}

class ThumbnailMode : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir.path() / name;
    EXPECT_TRUE(ovtest::WriteBytes(path.string(), bytes));
    return Utf8ToWideString(path.string());
  }
  ovtest::TempDir dir;
};

TEST_F(ThumbnailMode, UsesAnEmbeddedThumbnailOnlyWhenItCoversTheSizeAsked) {
  // The main picture red, its thumbnail blue: the colour tells which was
  // decoded.
  struct Case {
    const char* what;
    int thumbnail_width, thumbnail_height;
    bool thumbnail_used;
  } cases[] = {
      {"larger than asked, same shape", 320, 240, true},
      {"exactly the size asked", 256, 192, true},
      {"smaller than asked", 160, 120, false},
      {"of another shape (letterboxed)", 320, 320, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string thumbnail =
        ovtest::EncodeJpeg(c.thumbnail_width, c.thumbnail_height, Solid(kBlue), 90);
    const std::u16string path =
        Write("photo.jpg", ovtest::EncodeJpegWithThumbnail(2000, 1500, Solid(kRed), thumbnail, 0, 0));
    const DecodedImage shown = DecodeLocalThumbnail(path);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.buffer->width(), 256);
    EXPECT_EQ(shown.buffer->height(), 192);
    EXPECT_TRUE(Near(At(shown, 100, 100), Opaque(c.thumbnail_used ? kBlue : kRed), 10));
    // Out of thumbnail mode the picture itself is decoded.
    const DecodedImage full = DecodeImageFile(path, 256, 256, false);
    ASSERT_TRUE(full);
    EXPECT_TRUE(Near(At(full, 100, 100), Opaque(kRed), 10));
  }
}

TEST_F(ThumbnailMode, TurnsAThumbnailByItsOwnOrientationWhenItHasOne) {
  // Stored sideways (orientation 6): upright, red is at the top left. The
  // main picture is grey so that only the thumbnail's turn is seen.
  const Rgba grey{128, 128, 128, 255};
  // The thumbnail in the sensor's orientation, like the main picture.
  const std::string sideways = ovtest::EncodeJpeg(320, 240, [](int x, int y) {
    // Turned a quarter clockwise, the stored left column becomes the top row.
    return x < 160 && y >= 120 ? kRed : kBlue;
  });
  // The thumbnail already upright, saying so with orientation 1.
  const std::string upright = ovtest::EncodeJpeg(240, 320, [](int x, int y) {
    return x < 120 && y < 160 ? kRed : kBlue;
  });
  struct Case {
    const char* what;
    const std::string* thumbnail;
    int thumbnail_orientation;
  } cases[] = {
      {"no orientation of its own: the picture's", &sideways, 0},
      {"its own orientation 1", &upright, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = Write(
        "turned.jpg", ovtest::EncodeJpegWithThumbnail(2000, 1500, Solid(grey), *c.thumbnail, 6,
                                                      c.thumbnail_orientation));
    const DecodedImage shown = DecodeLocalThumbnail(path);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.buffer->width(), 192);
    EXPECT_EQ(shown.buffer->height(), 256);
    EXPECT_TRUE(Near(At(shown, 20, 20), Opaque(kRed), 12));
    EXPECT_TRUE(Near(At(shown, 170, 240), Opaque(kBlue), 12));
  }
  // The thumbnail's own orientation says nothing of the main picture: a
  // thumbnail too small to use leaves the picture turned by its own.
  const std::u16string path = Write(
      "small.jpg", ovtest::EncodeJpegWithThumbnail(
                       200, 150, [](int x, int y) { return x < 100 && y >= 75 ? kRed : kBlue; },
                       ovtest::EncodeJpeg(40, 30, Solid(grey)), 6, 1));
  const DecodedImage shown = DecodeLocalThumbnail(path);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown.buffer->width(), 150);
  EXPECT_TRUE(Near(At(shown, 10, 10), Opaque(kRed), 12));
}

TEST_F(ThumbnailMode, ARawFileShowsItsPreviewTurnedUpright) {
  struct Case {
    const char* what;
    int orientation;
    int width, height;
    uint32_t top_left;
  } cases[] = {
      {"landscape", 1, 256, 170, Opaque(kRed)},
      // Turned a quarter clockwise: the stored bottom-left (blue) comes to
      // the top left.
      {"portrait", 6, 170, 256, Opaque(kBlue)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = Write("shot.dng", Dng(Quadrants(320, 213), 320, 213, c.orientation));
    const DecodedImage shown = DecodeLocalThumbnail(path);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.buffer->width(), c.width);
    EXPECT_EQ(shown.buffer->height(), c.height);
    EXPECT_TRUE(Near(At(shown, 8, 8), c.top_left, 14));
    const DecodedImage full = DecodeImageFile(path, kNoSizeLimit, kNoSizeLimit, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full.native_width, c.orientation == 6 ? 213 : 320);
  }
  // A raw file without a preview has no picture to show.
  const std::u16string none = Write("none.dng", ovtest::EncodeTiff(64, 48, Solid(kRed)).substr(0, 60));
  EXPECT_FALSE(DecodeLocalThumbnail(none));
}

}  // namespace
}  // namespace lumetra
