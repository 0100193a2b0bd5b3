#include "tests/support/recording_window.h"

#include <gtest/gtest.h>

#include "tests/support/float_expect.h"

namespace ovtest {
namespace {

using lumetra::Color;
using lumetra::LmRect;
using lumetra::Matrix4;
using lumetra::Quad;
using Op = RecordingWindow::Op;

TEST(RecordingWindow, RecordsEachPrimitiveWithTheStateItIsDrawnWith) {
  RecordingWindow w;
  w.Resize(400, 200);
  w.SetBlendMode(lumetra::kBlendAdd);
  w.PushClipRect(LmRect{1, 2, 3, 4});
  Matrix4 m;
  m.at(3, 0) = 0.5f;
  w.PushMatrix(m);
  w.SetColor(1, 0, 0, 0.5f);
  auto* image = reinterpret_cast<lumetra::Bitmap*>(0x40);
  lumetra::TextureQuad tex{{0, 8, 8, 8, 8, 0, 0, 0}};
  w.DrawImageQuad(Quad::FromRect(0, 0, 2, 1), image, tex);
  w.DrawImage(Quad::FromRect(0, 0, 2, 1), nullptr);  // nothing without a bitmap

  auto draws = w.Draws();
  ASSERT_EQ(draws.size(), 1u);
  const auto& c = draws[0];
  EXPECT_EQ(c.op, Op::kDrawImageQuad);
  EXPECT_EQ(c.image, image);
  EXPECT_EQ(c.tex, tex);
  ExpectColorFloatEq(c.color, Color{0.5f, 0, 0, 0.5f});
  EXPECT_EQ(c.blend, lumetra::kBlendAdd);
  EXPECT_TRUE(c.scissor_enabled);
  EXPECT_EQ(c.scissor, (LmRect{1, 2, 3, 4}));
  EXPECT_EQ(c.model, m);
  EXPECT_EQ(c.world, Matrix4::Multiply(m, w.projection));
  EXPECT_EQ(RecordingWindow::Describe(c), "image-quad 0 0 2 1");
  EXPECT_EQ(w.CallsOf(Op::kSetWorldMatrix).size(), 1u);
}

TEST(RecordingWindow, FramesAreCountedAndCanBeRefused) {
  RecordingWindow w;
  EXPECT_TRUE(w.BeginFrame());
  w.Present();
  w.begin_frame_result = false;
  EXPECT_FALSE(w.BeginFrame());
  EXPECT_EQ(w.frames_presented, 1);
  w.ClearCalls();
  EXPECT_TRUE(w.calls.empty());
}

}  // namespace
}  // namespace ovtest
