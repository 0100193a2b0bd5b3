/*
 * Checks the window double that other tests draw into: it must record each drawing together with
 * the colour, blend mode, clip and matrices in force at that moment. Images go through textures as
 * well, so uploads, mip levels and the number of live textures can be checked per window. The
 * tests that draw images run on the app thread, while the frame counting test needs no bitmap and
 * runs directly.
 */
#include "tests/support/recording_window.h"

#include <gtest/gtest.h>

#include "src/core/render/bitmap.h"
#include "src/core/render/mip_textures.h"
#include "tests/support/app_thread.h"
#include "tests/support/float_expect.h"

namespace ovtest {
namespace {

using lumetra::Color;
using lumetra::LmRect;
using lumetra::Matrix4;
using lumetra::Quad;
using Op = RecordingWindow::Op;

TEST(RecordingWindow, RecordsEachPrimitiveWithTheStateItIsDrawnWith) {
  RunOnAppThreadAndFlush([] {
    RecordingWindow w;
    w.Resize(400, 200);
    w.SetBlendMode(lumetra::kBlendAdd);
    w.PushClipRect(LmRect{1, 2, 3, 4});
    Matrix4 m;
    m.at(3, 0) = 0.5f;
    w.PushMatrix(m);
    w.SetColor(1, 0, 0, 0.5f);
    // The recorded call is compared by raw pointer, so the bitmap has to stay alive until the
    // checks are done.
    lumetra::BitmapPtr image = lumetra::Bitmap::CreateFilled(8, 8, 0, 1, 0, 1);
    lumetra::TextureQuad tex{{0, 8, 8, 8, 8, 0, 0, 0}};
    w.DrawImageQuad(Quad::FromRect(0, 0, 2, 1), image.get(), tex);
    w.DrawImage(Quad::FromRect(0, 0, 2, 1), nullptr);  // nothing without a bitmap

    auto draws = w.Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& c = draws[0];
    EXPECT_EQ(c.op, Op::kDrawImageQuad);
    EXPECT_EQ(c.image, image.get());
    EXPECT_EQ(c.tex, tex);
    // Colours are recorded premultiplied: red 1 at alpha 0.5 becomes 1 * 0.5 = 0.5.
    ExpectColorFloatEq(c.color, Color{0.5f, 0, 0, 0.5f});
    EXPECT_EQ(c.blend, lumetra::kBlendAdd);
    EXPECT_TRUE(c.scissor_enabled);
    EXPECT_EQ(c.scissor, (LmRect{1, 2, 3, 4}));
    EXPECT_EQ(c.model, m);
    // The model matrix comes first and the projection second; the order matters, as matrix
    // products do not commute.
    EXPECT_EQ(c.world, Matrix4::Multiply(m, w.projection));
    EXPECT_EQ(RecordingWindow::Describe(c), "image-quad 0 0 2 1");
    EXPECT_EQ(w.CallsOf(Op::kSetWorldMatrix).size(), 1u);
    // Drawn as a back end draws: from a texture of level 0, uploaded whole.
    EXPECT_EQ(c.level, 0);
    ASSERT_NE(c.texture, nullptr);
    EXPECT_EQ(c.texture->bitmap(), image.get());
    ASSERT_EQ(w.uploads.size(), 1u);
    EXPECT_EQ(w.uploads[0].rect, (LmRect{0, 0, 8, 8}));
  });
}

TEST(RecordingWindow, CountsTheTexturesItMakesAndLeavesNoneAfterClosing) {
  RunOnAppThreadAndFlush([] {
    RecordingWindow first, second;
    first.bounds = second.bounds = LmRect{0, 0, 400, 200};
    first.Resize(400, 200);
    second.Resize(400, 200);
    lumetra::BitmapPtr mipmapped = lumetra::Bitmap::CreateBlank(64, 64, 1 | 4);
    lumetra::BitmapPtr plain = lumetra::Bitmap::CreateFilled(4, 4, 1, 1, 1, 1);
    Matrix4 m;
    m.at(3, 2) = -1;  // one unit in front of the eye: a unit is 100 pixels
    first.PushMatrix(m);
    second.PushMatrix(m);
    // 64 texels over about 30 pixels: level 1. Then 64 over 100: level 0.
    first.DrawImage(Quad::FromRect(0, 0, 0.3f, 0.3f), mipmapped.get());
    first.DrawImage(Quad::FromRect(0, 0, 1, 1), mipmapped.get());
    first.DrawImage(Quad::FromRect(0, 0, 1, 1), plain.get());
    second.DrawImage(Quad::FromRect(0, 0, 1, 1), plain.get());
    auto draws = first.Draws();
    ASSERT_EQ(draws.size(), 3u);
    // 64 / 30 is about 2.1, roughly one halving, hence level 1.
    EXPECT_EQ(draws[0].level, 1);
    EXPECT_EQ(draws[1].level, 0);
    // Two levels of the mipmapped bitmap count as two textures, and the plain bitmap adds the
    // third.
    EXPECT_EQ(first.textures_created, 3);
    EXPECT_EQ(first.textures_created_this_tick, 3);
    // The plain bitmap was already drawn in the first window, yet the second makes a texture of
    // its own.
    EXPECT_EQ(second.textures_created, 1);

    first.Close();
    EXPECT_EQ(first.LiveTextures(), 0);
    EXPECT_EQ(first.textures_destroyed, 3);
    EXPECT_EQ(second.LiveTextures(), 1);
    // The bitmaps no longer know the closed window.
    EXPECT_EQ(mipmapped->mip_textures().GetSet(&first), nullptr);
    // Closing one window must leave the other's textures for the same bitmap in place.
    EXPECT_NE(plain->mip_textures().GetSet(&second), nullptr);
  });
}

TEST(RecordingWindow, FramesAreCountedAndCanBeRefused) {
  RecordingWindow w;
  EXPECT_TRUE(w.BeginFrame());
  w.Present();
  w.begin_frame_result = false;
  EXPECT_FALSE(w.BeginFrame());
  // The count follows Present, so the refused frame leaves it at 1.
  EXPECT_EQ(w.frames_presented, 1);
  w.ClearCalls();
  EXPECT_TRUE(w.calls.empty());
}

}  // namespace
}  // namespace ovtest
