// OpenGL textures of bitmaps on llvmpipe, read back with glGetTexImage:
// their power-of-two sizes, uploads by dirty rectangle, and what a bitmap
// without the texture option keeps after its first upload.

#include "src/win/bitmap_texture_win_gl.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/mip_texture_set.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;

// Written as 0xAARRGGBB, which is how BGRA bytes read as a 32-bit number on a little-endian
// machine. Texels read back can therefore be compared directly.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// The whole texture as 0xAARRGGBB texels, rows from the first uploaded.
std::vector<uint32_t> TextureTexels(WindowWinGL* window, const BitmapTextureWinGL& texture) {
  // OpenGL calls act on the context current on this thread, so the scope has to last until the
  // read is done.
  WindowWinGL::ContextScope scope(window);
  EXPECT_TRUE(scope.ok());
  // glGetTexImage writes the whole texture without knowing the size of the vector, so it must hold
  // each texel, not just the bitmap's pixels.
  std::vector<uint32_t> texels(static_cast<size_t>(texture.texture_width()) *
                               static_cast<size_t>(texture.texture_height()));
  glBindTexture(GL_TEXTURE_2D, texture.name());
  // Zero means rows follow each other at the texture's own width. A value left by other code would
  // spread them out and break the indexing of the callers.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Mip level 0 is right for each bitmap level, since a level has an OpenGL texture of its own.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

class BitmapTextureWinGLTest : public ::testing::Test {
 protected:
  // The bitmap is released on the application thread, where it was made, while the scene and its
  // window still exist.
  void TearDown() override {
    scene.OnApp([&] { bitmap = nullptr; });
  }

  // The window's texture of |level| of the bitmap, made and uploaded as a
  // draw would.
  BitmapTextureWinGL* Texture(int level) {
    // A failed expectation does not stop the helper, so callers check the result for null before
    // using it.
    EXPECT_TRUE(scene.window()->PrepareBitmapTexture(bitmap.get(), level));
    return static_cast<BitmapTextureWinGL*>(
        bitmap->mip_textures().GetTexture(scene.window(), level));
  }

  GlWindowScene scene{64, 48};
  BitmapPtr bitmap;
};

TEST_F(BitmapTextureWinGLTest, LevelsArePowerOfTwoTexturesWithThePixelsInTheirCorner) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    auto buffer = BitmapBufferBase::Create(100, 40);
    BitmapBufferBase::Fill(*buffer, kRed);
    bitmap = BitmapPtr(new Bitmap(buffer, Bitmap::kMipmapped | Bitmap::kFillLevels));
    struct Case {
      int level;
      int width, height;
      // The level's own pixels: 100 x 40 scaled down, truncated.
      int pixels_wide, pixels_high;
    };
    // Level 0 rounds 100 x 40 up to 128 x 64, and deeper levels halve that. At level 4 the pixels
    // are 100 / 16 = 6 by 40 / 16 = 2, yet the texture is 8 x 4: its height comes from 64 / 16,
    // not from rounding 2 up.
    const Case cases[] = {{0, 128, 64, 100, 40}, {1, 64, 32, 50, 20}, {4, 8, 4, 6, 2}};
    for (const Case& c : cases) {
      SCOPED_TRACE("level " + std::to_string(c.level));
      BitmapTextureWinGL* texture = Texture(c.level);
      ASSERT_NE(texture, nullptr);
      EXPECT_NE(texture->name(), 0u);
      EXPECT_EQ(texture->texture_width(), c.width);
      EXPECT_EQ(texture->texture_height(), c.height);
      const std::vector<uint32_t> texels = TextureTexels(scene.window(), *texture);
      // Rows are as wide as the texture, not the bitmap, so the index uses the texture's width.
      const auto at = [&](int x, int y) { return texels[static_cast<size_t>(y) * c.width + x]; };
      EXPECT_EQ(at(0, 0), kRed);
      EXPECT_EQ(at(c.pixels_wide - 1, c.pixels_high - 1), kRed);
      // The first texel right of the image, then the first below it. In each case the texture is
      // larger than the pixels both ways, so both lie inside it.
      EXPECT_EQ(at(c.pixels_wide, 0), 0u) << "the rest of the texture stays clear";
      EXPECT_EQ(at(0, c.pixels_high), 0u);
    }
  });
}

TEST_F(BitmapTextureWinGLTest, OnlyTheDirtyRectangleIsUploadedAgain) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    auto buffer = BitmapBufferBase::Create(32, 32);
    BitmapBufferBase::Fill(*buffer, kRed);
    bitmap = BitmapPtr(
        new Bitmap(buffer, Bitmap::kMipmapped | Bitmap::kFillLevels | Bitmap::kTextureOption));
    BitmapTextureWinGL* level0 = Texture(0);
    BitmapTextureWinGL* level1 = Texture(1);
    ASSERT_TRUE(level0 && level1);
    EXPECT_TRUE(level0->keeps_pixels());
    EXPECT_TRUE(level0->holds_buffer()) << "the option keeps the pixels for later changes";

    // Every pixel of both levels changes, but only a rectangle is marked.
    BitmapBufferBase::Fill(*bitmap->GetLevelBuffer(0), kBlue);
    BitmapBufferBase::Fill(*bitmap->GetLevelBuffer(1), kGreen);
    // The rectangle is given in level 0 pixels; each level scales it down for itself.
    bitmap->mip_textures().MarkDirty(LmRect{10, 10, 5, 5});
    WindowWinGL& w = *scene.window();
    // Clears what the first uploads added, so that the counters show the next fetch alone.
    w.texture_uploads_this_tick = w.bytes_uploaded_this_tick = 0;
    ASSERT_EQ(bitmap->mip_textures().GetTexture(&w, 1), level1);
    // Level 1 covers (5, 5) to (7, 7): 2 rows of 2 pixels.
    EXPECT_EQ(w.texture_uploads_this_tick, 1);
    // The marked area runs from 10 to 15, which halves to 5 and 7.5 and is cut to 7: 2 x 2 pixels
    // of 4 bytes, 16 in all.
    EXPECT_EQ(w.bytes_uploaded_this_tick, 2 * 2 * 4);
    const std::vector<uint32_t> one = TextureTexels(&w, *level1);
    // Looks at two texels on each side of the rectangle as well, where the old red must remain.
    for (int y = 3; y < 9; ++y) {
      for (int x = 3; x < 9; ++x) {
        SCOPED_TRACE("level 1 texel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        const bool inside = x >= 5 && x < 7 && y >= 5 && y < 7;
        EXPECT_EQ(one[static_cast<size_t>(y) * 16 + x], inside ? kGreen : kRed);
      }
    }
    // Fetching level 1 did not use up the mark for level 0, which still uploads its own 5 x 5 area
    // now.
    ASSERT_EQ(bitmap->mip_textures().GetTexture(&w, 0), level0);
    const std::vector<uint32_t> zero = TextureTexels(&w, *level0);
    for (int y = 8; y < 17; ++y) {
      for (int x = 8; x < 17; ++x) {
        SCOPED_TRACE("level 0 texel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
        const bool inside = x >= 10 && x < 15 && y >= 10 && y < 15;
        EXPECT_EQ(zero[static_cast<size_t>(y) * 32 + x], inside ? kBlue : kRed);
      }
    }
    // Fetched again with nothing dirty: no upload.
    w.texture_uploads_this_tick = 0;
    bitmap->mip_textures().GetTexture(&w, 0);
    EXPECT_EQ(w.texture_uploads_this_tick, 0);
  });
}

TEST_F(BitmapTextureWinGLTest, WithoutTheOptionLaterChangesStayOutAndPixelsAreReadBack) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    auto buffer = BitmapBufferBase::Create(20, 12);
    // Gives each pixel its own colour, so a shifted or flipped row would be noticed. The largest
    // values, 19 * 12 = 228 in red and 11 * 20 = 220 in blue, still fit in a byte.
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x)
        buffer->Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 12) << 16 | static_cast<uint32_t>(y * 20);
    }
    bitmap = BitmapPtr(new Bitmap(buffer, 0));
    BitmapTextureWinGL* texture = Texture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->holds_buffer()) << "dropped after the first upload";
    const std::vector<uint32_t> before = TextureTexels(scene.window(), *texture);

    // The bitmap's buffer changes and is marked dirty, but the texture no longer holds a buffer to
    // upload from and keeps its first pixels.
    BitmapBufferBase::Fill(*bitmap->GetLevelBuffer(0), kGreen);
    bitmap->MarkTexturesDirty();
    bitmap->mip_textures().GetTexture(scene.window(), 0);
    EXPECT_EQ(TextureTexels(scene.window(), *texture), before);

    // The pixels come back from OpenGL, at the bitmap's size.
    const std::shared_ptr<BitmapBufferBase> read = texture->ReadPixels();
    ASSERT_NE(read, nullptr);
    // The texture itself is rounded up to 32 x 16; the padding is left out of what is read.
    ASSERT_EQ(read->width(), 20);
    ASSERT_EQ(read->height(), 12);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 20; ++x) {
        ASSERT_EQ(read->Row(y)[x], 0xFF000000u | static_cast<uint32_t>(x * 12) << 16 |
                                       static_cast<uint32_t>(y * 20))
            << x << ", " << y;
      }
    }
  });
}

TEST_F(BitmapTextureWinGLTest, OnlyLoadedBitmapsGetTextures) {
  ASSERT_TRUE(scene.ok());
  scene.OnApp([&] {
    WindowWinGL& w = *scene.window();
    // Still pending right after construction, so it has no pixels to make a texture from.
    BitmapPtr pending(new Bitmap(u"http://127.0.0.1:1/a.png", u"", 64, 64, 0));
    EXPECT_EQ(pending->state(), Bitmap::kPending);
    EXPECT_EQ(w.CreateTexture(1, pending.get(), 0), nullptr);
    BitmapPtr failed = Bitmap::urlWithRefererAndSize(u"", 64, 64, u"", 0);
    EXPECT_EQ(failed->state(), Bitmap::kFailed);
    EXPECT_EQ(w.CreateTexture(2, failed.get(), 0), nullptr);
    // No bitmap at all is answered with null as well.
    EXPECT_EQ(w.CreateTexture(3, nullptr, 0), nullptr);
  });
}

}  // namespace
}  // namespace lumetra
