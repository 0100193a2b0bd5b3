/*
 * Runs the image decoder over stored fixtures and over pictures encoded on the spot, checking
 * size, orientation, scaling and premultiplied pixels. Most tests go through Decode, which sets no
 * size limit unless given one, then read the buffer with PixelAt and compare through Near where a
 * codec or an average may round. The native size describes the upright picture before scaling, the
 * buffer the result after it. The last test turns on a global texture setting and has to turn it
 * off again.
 */
#include "src/core/render/image_decoding.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/image_codec.h"
#include "src/core/render/jpeg_codec.h"
#include "src/core/render/texture_limits.h"
#include "tests/support/image_files.h"
#include "tests/support/test_data.h"

namespace lumetra {
namespace {

using ovtest::Rgba;

constexpr char kImages[] = "images/";

// A missing or empty fixture is reported by name here, but the test carries on with the empty
// string, because a function that returns a value cannot use a fatal assertion.
std::string Fixture(const std::string& name) {
  std::string bytes = ovtest::ReadTestData(kImages + name);
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// The file functions take a UTF-16 path, so this spells out the full path under the source
// directory instead of reading the bytes.
std::u16string FixturePath(const std::string& name) {
  return Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/tests/data/" + kImages + name);
}

DecodedImage Decode(const std::string& bytes,
                    float max_width = kNoSizeLimit,
                    float max_height = kNoSizeLimit,
                    std::string_view hint = {}) {
  return DecodeImageData(max_width, max_height, reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size(), hint);
}

// The row is chosen first, then the pixel in it. Nothing checks the range: the image must hold a
// buffer, and x and y must lie inside it.
uint32_t PixelAt(const DecodedImage& image, int x, int y) {
  return image.buffer->Row(y)[x];
}

// Each channel of |actual| within |tolerance| of |expected|.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  // Compares byte by byte, since subtracting whole pixels would let a difference in one channel
  // spill into the next. 0x80800000 against 0x807F0000 is off by 1 in red and passes with a
  // tolerance of 1.
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed, so that a channel below the expected one gives a negative difference and does not
    // wrap.
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure()
             << std::hex << "0x" << actual << " is not within " << std::dec << tolerance << " of 0x"
             << std::hex << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// Packs alpha in the top byte, then red, green and blue: Opaque(10, 20, 250) is 0xFF0A14FA. With
// full alpha, premultiplying changes nothing, so these values can be compared directly.
uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

TEST(DecodeImageData, ReadsEachFormatPremultiplied) {
  // A fully transparent probe expects 0 in all four channels, because premultiplying by zero alpha
  // clears the colour as well.
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  // The tolerance is 0 where the pixels must be exact and 2 to 8 for the JPEG files and the lossy
  // WebP, whose compression shifts colours a little.
  struct Case {
    const char* file;
    int width, height;
    int tolerance;
    std::vector<Probe> probes;
  } cases[] = {
      // Half-transparent red, premultiplied: 128 of alpha and of red.
      {"png_alpha.png", 20, 10, 0, {{2, 2, 0x80800000u}, {15, 5, 0}}},
      {"png_palette.png", 16, 8, 0, {{2, 2, 0}, {12, 4, Opaque(10, 20, 250)}}},
      {"png_gray16.png", 8, 8, 0, {{3, 3, Opaque(0x80, 0x80, 0x80)}}},
      {"png_interlaced.png",
       33,
       17,
       0,
       {{0, 0, Opaque(250, 140, 20)},
        {32, 16, Opaque(20, 160, 170)},
        {15, 9, Opaque(250, 140, 20)},
        {17, 3, Opaque(20, 160, 170)}}},
      // The first frame of an animation.
      {"gif_animated.gif", 16, 16, 0, {{8, 8, Opaque(255, 0, 0)}}},
      {"gif_transparent.gif", 12, 6, 0, {{2, 2, Opaque(0, 255, 0)}, {9, 2, 0}}},
      {"webp_lossy.webp", 30, 20, 8, {{15, 10, Opaque(200, 100, 50)}}},
      {"webp_alpha.webp", 16, 16, 0, {{2, 2, 0}, {12, 2, Opaque(0, 0, 255)}}},
      {"webp_animated.webp", 16, 16, 0, {{8, 8, Opaque(0, 255, 0)}}},
      {"jpeg_gray.jpg", 16, 16, 2, {{8, 8, Opaque(128, 128, 128)}}},
      {"jpeg_progressive.jpg", 40, 24, 6, {{20, 12, Opaque(20, 90, 200)}}},
      {"jpeg_cmyk.jpg", 16, 16, 8, {{8, 8, Opaque(255, 0, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DecodedImage image = Decode(Fixture(c.file));
    ASSERT_TRUE(image);
    EXPECT_EQ(image.buffer->width(), c.width);
    EXPECT_EQ(image.buffer->height(), c.height);
    // No limit was given, so the native size and the buffer's size must agree.
    EXPECT_EQ(image.native_width, c.width);
    EXPECT_EQ(image.native_height, c.height);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
      EXPECT_TRUE(Near(PixelAt(image, p.x, p.y), p.expected, c.tolerance));
    }
  }
}

// The fixtures store a four-colour picture turned the way each orientation
// undoes; every one must come out upright.
TEST(DecodeImageData, TurnsEachExifOrientationUpright) {
  // The upright picture has one colour in each quarter, so a wrong turn or a mirrored result puts
  // at least two of them in the wrong place.
  const uint32_t top_left = Opaque(220, 30, 30), top_right = Opaque(30, 200, 40),
                 bottom_left = Opaque(30, 40, 220), bottom_right = Opaque(240, 230, 40);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(testing::Message() << "orientation " << orientation);
    const std::string name = "orientation_" + std::to_string(orientation) + ".jpg";
    for (bool scaled : {false, true}) {
      SCOPED_TRACE(scaled ? "scaled to half" : "at full size");
      // Fitting 64 x 32 into 32 x 32 halves both sides to 32 x 16. Running both sizes makes sure
      // that scaling and turning work together.
      const DecodedImage image = scaled ? Decode(Fixture(name), 32, 32) : Decode(Fixture(name));
      ASSERT_TRUE(image);
      const int w = scaled ? 32 : 64, h = scaled ? 16 : 32;
      ASSERT_EQ(image.buffer->width(), w);
      ASSERT_EQ(image.buffer->height(), h);
      // The native size is the one after turning: 64 x 32 for each orientation, including 5 to 8,
      // which swap the sides.
      EXPECT_EQ(image.native_width, 64);
      EXPECT_EQ(image.native_height, 32);
      // Probes the middle of each quarter, at full size (16, 8), (48, 8), (16, 24) and (48, 24),
      // well away from the borders where compression and scaling mix the colours.
      EXPECT_TRUE(Near(PixelAt(image, w / 4, h / 4), top_left, 24));
      EXPECT_TRUE(Near(PixelAt(image, 3 * w / 4, h / 4), top_right, 24));
      EXPECT_TRUE(Near(PixelAt(image, w / 4, 3 * h / 4), bottom_left, 24));
      EXPECT_TRUE(Near(PixelAt(image, 3 * w / 4, 3 * h / 4), bottom_right, 24));
    }
  }
}

TEST(DecodeImageData, FitsTheLimitAfterTurning) {
  // A camera picture held sideways: 3000 x 2000 stored, orientation 6.
  const std::string sideways = ovtest::EncodeJpeg(
      3000, 2000,
      [](int, int) {
        return Rgba{90, 90, 90};
      },
      70, 6);
  // Turned upright the picture is 2000 x 3000, and 144 / 3000 = 0.048 is the smaller ratio, giving
  // 96 x 144. Fitting the stored 3000 x 2000 first would give 216 x 144, which turned is 144 x 216
  // and breaks the height limit.
  const DecodedImage image = Decode(sideways, 256, 144);
  ASSERT_TRUE(image);
  EXPECT_EQ(image.native_width, 2000);
  EXPECT_EQ(image.native_height, 3000);
  EXPECT_EQ(image.buffer->width(), 96);
  EXPECT_EQ(image.buffer->height(), 144);

  // A value outside 1..8 turns nothing.
  for (int orientation : {0, 9}) {
    SCOPED_TRACE(orientation);
    // 48 x 16 already fits 100 x 100, so unchanged sides show that the picture was neither scaled
    // nor turned.
    const DecodedImage plain = Decode(ovtest::EncodeJpeg(
                                          48, 16, [](int, int) { return Rgba{}; }, 80, orientation),
                                      100, 100);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.buffer->width(), 48);
    EXPECT_EQ(plain.buffer->height(), 16);
  }
}

TEST(DecodeImageData, ScalesDownByAreaInPremultipliedColour) {
  // Both sides shrink by the smaller ratio: for 1500 x 1000 in 256 x 144 that is 0.144 rather than
  // 0.171, so 216 x 144. A scaled side is rounded as floor(side + 0.5): 10 x 1 shrinks by 0.4, and
  // floor(0.4 + 0.5) leaves a height of 0.
  struct Case {
    int width, height;
    float max_width, max_height;
    int expected_width, expected_height;
  } cases[] = {
      {1500, 1000, 256, 144, 216, 144},  // the limit's height decides
      {1500, 1000, 256, 256, 256, 171},  // 170.67 rounds up
      {100, 50, 400, 400, 100, 50},      // never enlarged
      {10, 1, 4, 4, 4, 0},               // a side of floor(0.9) is no image
      {40, 40, 0, 0, 0, 0},              // a zero limit is no image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " in " << c.max_width << "x" << c.max_height);
    const DecodedImage image = Decode(ovtest::SolidPng(c.width, c.height, Rgba{10, 20, 30, 255}),
                                      c.max_width, c.max_height);
    // Checked before the empty results are skipped: the native size is filled in even when scaling
    // leaves no image.
    EXPECT_EQ(image.native_width, c.width);
    EXPECT_EQ(image.native_height, c.height);
    if (c.expected_width == 0 || c.expected_height == 0) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image.buffer->width(), c.expected_width);
    EXPECT_EQ(image.buffer->height(), c.expected_height);
    // Averaging a single colour must give back that colour exactly, so there is no tolerance here.
    EXPECT_EQ(PixelAt(image, c.expected_width / 2, c.expected_height / 2), Opaque(10, 20, 30));
  }

  // Opaque red beside transparent green: averaged straight, the green would
  // leak in; premultiplied, the result is half-covered red.
  const std::string halves = ovtest::EncodePng(2, 1, [](int x, int) {
    return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0};
  });
  // Half of 255 is 127.5, hence the tolerance of 1 around 0x80. Averaging unpremultiplied channels
  // and multiplying by alpha afterwards would leave about 64 of green.
  const DecodedImage mixed = Decode(halves, 1, 1);
  ASSERT_TRUE(mixed);
  EXPECT_TRUE(Near(PixelAt(mixed, 0, 0), 0x80800000u, 1));
}

TEST(DecodeImageData, FollowsTheContentNotTheHint) {
  // A PNG served as "image/jpeg", or hinted as camera raw, is still a PNG.
  for (std::string_view hint : {"image/jpeg", "image/x-dcraw", ""}) {
    SCOPED_TRACE(std::string(hint));
    const DecodedImage image = Decode(Fixture("png_alpha.png"), kNoSizeLimit, kNoSizeLimit, hint);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.buffer->width(), 20);
  }
  // No data at all must be answered without reading through the null pointer.
  EXPECT_EQ(SniffImageFormat(nullptr, 0), ImageFormat::kUnknown);
}

// A GIF of a |width| x |height| screen whose one frame, two rows of red
// then green, |frame_width| wide, sits at |left|, |top|.
std::string GifWithFrameOnScreen(int width, int height, int left, int top, int frame_width) {
  // The encoder writes into |out| through the callback, so the string is complete only after the
  // file has been closed.
  std::string out;
  int error = 0;
  // giflib hands back |out| as UserData and expects the number of bytes written; any other count
  // is taken as a write error. The length is passed on because the data can contain zero bytes.
  GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* bytes, int n) {
    static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(bytes), n);
    return n;
  }, &error);
  const GifColorType colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // giflib accepts only colour maps whose size is a power of two; four entries need the 2 bits
  // given to the screen descriptor.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, map), GIF_OK);
  EXPECT_EQ(EGifPutImageDesc(gif, left, top, frame_width, 2, false, nullptr), GIF_OK);
  // One line per row of the frame: index 1 is red, index 2 is green.
  for (GifPixelType index : {1, 2}) {
    std::vector<GifPixelType> row(static_cast<size_t>(frame_width), index);
    EXPECT_EQ(EGifPutLine(gif, row.data(), frame_width), GIF_OK);
  }
  // Closing writes the trailer and frees |gif|, so nothing may use it afterwards.
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  // giflib copied the map for the screen descriptor, so this one still has to be freed here.
  GifFreeMapObject(map);
  return out;
}

// The screen around a GIF's frame is transparent, however far it reaches
// and whether the picture is shrunk or not.
TEST(DecodeImageData, AGifFramesScreenAroundItIsTransparent) {
  // The 4 x 2 frame covers columns 2 to 5 of rows 1500 and 1501, with long empty stretches above
  // and below it.
  const std::string bytes = GifWithFrameOnScreen(8, 4000, 2, 1500, 4);
  const DecodedImage full = Decode(bytes);
  ASSERT_TRUE(full);
  ASSERT_EQ(full.buffer->width(), 8);
  ASSERT_EQ(full.buffer->height(), 4000);
  for (int y = 0; y < 4000; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint32_t want = 0;
      if (x >= 2 && x < 6 && (y == 1500 || y == 1501))
        want = y == 1500 ? Opaque(255, 0, 0) : Opaque(0, 255, 0);
      // Fatal, so a wrong screen stops at its first bad pixel instead of reporting up to 32000 of
      // them.
      ASSERT_EQ(PixelAt(full, x, y), want) << x << ", " << y;
    }
  }
  // Halved, the frame's two rows become one of their mean.
  const DecodedImage half = Decode(bytes, 4, 2000);
  ASSERT_TRUE(half);
  ASSERT_EQ(half.buffer->height(), 2000);
  for (int y = 0; y < 2000; ++y) {
    SCOPED_TRACE(y);
    // Rows 1500 and 1501 shrink into row 750, and column 1 comes from columns 2 and 3, which both
    // lie in the frame. Red and green average to 127.5 each, at full alpha.
    if (y == 750)
      EXPECT_TRUE(Near(PixelAt(half, 1, y), Opaque(128, 128, 0), 1));
    else
      ASSERT_EQ(PixelAt(half, 1, y), 0u);
  }
}

TEST(JpegCodec, DecodesLargePicturesAtAReducedSize) {
  // The reduction is the largest of 8, 4, 2 and 1 that still covers the target on both sides. 4000
  // x 3000 by 4 is 1000 x 750, enough for a width of 1000 but not 1001, which needs 2. Reduced
  // sides round up: 100 by 8 is 12.5, so 13, which covers 13 but not 14.
  struct Case {
    int width, height, target_width, target_height, reduction;
  } cases[] = {
      {4000, 3000, 256, 192, 8},  {4000, 3000, 600, 450, 4},   {4000, 3000, 1000, 750, 4},
      {4000, 3000, 1001, 750, 2}, {4000, 3000, 4000, 3000, 1}, {100, 100, 13, 13, 8},
      {100, 100, 14, 13, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.target_width);
    EXPECT_EQ(JpegCodec::ReductionFor(c.width, c.height, c.target_width, c.target_height),
              c.reduction);
  }
  // A gradient across a 12-megapixel picture survives the reduced decode.
  const std::string photo = ovtest::EncodeJpeg(
      4000, 3000,
      [](int x, int) {
        return Rgba{static_cast<uint8_t>(x * 255 / 3999), 0, 0};
      },
      80);
  // The target is 256 x 192, so by the table above the picture is reduced by 8 to 500 x 375 and
  // then scaled the rest of the way.
  const DecodedImage image = Decode(photo, 256, 256);
  ASSERT_TRUE(image);
  EXPECT_EQ(image.buffer->width(), 256);
  EXPECT_EQ(image.buffer->height(), 192);
  // Left edge, middle and right edge of the centre row: a cropped or shifted decode would miss the
  // gradient's value at one of them.
  EXPECT_TRUE(Near(PixelAt(image, 0, 96), Opaque(0, 0, 0), 6));
  EXPECT_TRUE(Near(PixelAt(image, 128, 96), Opaque(128, 0, 0), 6));
  EXPECT_TRUE(Near(PixelAt(image, 255, 96), Opaque(255, 0, 0), 6));
}

// Hostile and broken data ends without an image, or with the first frame
// inside the limit, and never with more memory than the caps allow (the
// sanitizer build refuses huge allocations).
TEST(DecodeImageData, RefusesBrokenAndHostileData) {
  const char* files[] = {"png_alpha.png",     "png_palette.png",     "png_interlaced.png",
                         "gif_animated.gif",  "gif_transparent.gif", "webp_lossy.webp",
                         "webp_alpha.webp",   "webp_animated.webp",  "jpeg_progressive.jpg",
                         "orientation_6.jpg", "jpeg_cmyk.jpg"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = Fixture(file);
    // Cut short: nothing, or never a made-up rest.
    for (size_t keep : {size_t{1}, size_t{12}, bytes.size() / 2, bytes.size() - 2}) {
      SCOPED_TRACE(testing::Message() << "first " << keep << " bytes");
      const DecodedImage cut = Decode(bytes.substr(0, keep), 64, 64);
      // Twelve bytes hold no picture in any of these formats. Longer cuts may decode in part, so
      // only their size is checked.
      if (keep <= 12) {
        EXPECT_FALSE(cut);
      }
      if (cut) {
        EXPECT_LE(cut.buffer->width(), 64);
        EXPECT_LE(cut.buffer->height(), 64);
      }
    }
    // Bytes overwritten in the middle: whatever comes out fits the limit.
    std::string corrupt = bytes;
    // Changes each third byte of the middle third and leaves the start of the file alone, so the
    // decoder gets past the signature. XOR with a non-zero value alters every byte it touches,
    // which storing a fixed value might not.
    for (size_t i = corrupt.size() / 3; i < corrupt.size() * 2 / 3; i += 3)
      corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    const DecodedImage damaged = Decode(corrupt, 64, 64);
    if (damaged) {
      EXPECT_LE(damaged.buffer->width(), 64);
      EXPECT_LE(damaged.buffer->height(), 64);
    }
  }
  // Headers that claim far more pixels than the few bytes behind them.
  for (const char* bomb :
       {"bomb_60000.png", "bomb_60000.jpg", "bomb_60000.gif", "bomb_16384.webp"}) {
    SCOPED_TRACE(bomb);
    // A small target must not excuse the claimed size, nor may the refusal depend on a limit being
    // set, so both calls have to fail.
    EXPECT_FALSE(Decode(Fixture(bomb), 256, 256));
    EXPECT_FALSE(Decode(Fixture(bomb)));
  }
  // Not an image at all.
  for (const std::string& junk : {std::string(), std::string("GIF89a"),
                                  std::string("BM\x36\0\0\0", 6), std::string(100, '\xFF')}) {
    // The BMP start is built with an explicit length of 6; without it the string would end at its
    // first zero byte, after three characters.
    EXPECT_FALSE(Decode(junk));
  }
}

TEST(DecodeImageFile, ReadsFilesAndLocalThumbnails) {
  const DecodedImage full = DecodeImageFileFull(FixturePath("png_1500x1000.png"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full.buffer->width(), 1500);
  EXPECT_EQ(full.buffer->height(), 1000);

  struct Case {
    const char* file;
    int width, height;
  } cases[] = {
      {"png_1500x1000.png", 256, 171},  // within 256 x 256
      {"stereo.jps", 64, 16},           // a stereo pair may be 512 wide
      {"orientation_8.jpg", 64, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The orientation picture is smaller than the limit and keeps its upright 64 x 32, so
    // thumbnails are turned but not enlarged.
    const DecodedImage thumbnail = DecodeLocalThumbnail(FixturePath(c.file));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail.buffer->width(), c.width);
    EXPECT_EQ(thumbnail.buffer->height(), c.height);
  }
  // The two paths differ only in their extension, so it is the extension that decides the limit.
  EXPECT_EQ(LocalThumbnailLimit(u"/a/b.jps"), (ScaledSize{512, 256}));
  EXPECT_EQ(LocalThumbnailLimit(u"/a/b.jpg"), (ScaledSize{256, 256}));
  EXPECT_FALSE(DecodeImageFileFull(FixturePath("missing.png")));
}

TEST(DecodeImageData, MakesPowerOfTwoBuffersForTheSoftwareRenderers) {
  SetPowerOfTwoTextures(1);
  const DecodedImage image = Decode(Fixture("png_alpha.png"));
  // Reset before the first assertion: a fatal failure would leave the test with the setting still
  // on and change what later tests decode.
  SetPowerOfTwoTextures(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image.buffer->width(), 20);
  // 20 x 10 is stored in the next powers of two, 32 x 16, while width() goes on giving the
  // picture's own size.
  EXPECT_EQ(image.buffer->allocated_width(), 32);
  EXPECT_EQ(image.buffer->allocated_height(), 16);
  // The padding is cleared.
  EXPECT_EQ(image.buffer->Row(12)[25], 0u);
}

}  // namespace
}  // namespace lumetra
