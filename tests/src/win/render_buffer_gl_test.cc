// Render buffers of an OpenGL window on llvmpipe: what is drawn between
// Begin and End lands in the colour texture (resolved when multisampled)
// and not in the window, and the texture draws back over the view; how the
// sample counts are chosen; the framebuffer diagnostics.

#include "src/win/render_buffer_gl.h"

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/render/gpu_program.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

// The colour texture as 0xAARRGGBB texels, bottom row first (as drawn).
std::vector<uint32_t> ColourTexels(const RenderBufferGL& buffer) {
  std::vector<uint32_t> texels(static_cast<size_t>(buffer.width()) * static_cast<size_t>(buffer.height()));
  glBindTexture(GL_TEXTURE_2D, buffer.color_texture());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

// Passes plane points through as clip coordinates, as the wall's effects
// do when they draw a buffer over the whole view.
constexpr char kPassThrough[] =
    "!!ARBvp1.0\n"
    "MOV result.position, vertex.position;\n"
    "MOV result.color, vertex.color;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";

class RenderBufferGLTest : public ::testing::TestWithParam<bool> {
 protected:
  GlWindowScene scene{64, 48};
};

// Red over the upper-left quarter of a blue buffer, drawn in window pixels.
void DrawIntoBuffer(WindowWinGL& w) {
  w.Clear(0, 0, 1, 1);
  w.PushMatrix(GlWindowScene::PixelMatrix(w));
  w.SetColor(1, 0, 0, 1);
  w.DrawSolidQuad(Quad::FromRect(0, 0, 32, 24));
  w.PopMatrix();
}

TEST_P(RenderBufferGLTest, WhatIsDrawnBetweenBeginAndEndLandsInTheTexture) {
  const bool multisample = GetParam();
  ASSERT_TRUE(scene.ok());
  std::unique_ptr<RenderBuffer> buffer;
  std::unique_ptr<GpuProgram> pass_through;
  std::vector<uint32_t> texels;
  const RgbaImage frame = scene.Frame([&](WindowWinGL& w) {
    buffer = w.CreateRenderBuffer(64, 48, multisample);
    ASSERT_NE(buffer, nullptr);
    auto& gl = static_cast<RenderBufferGL&>(*buffer);
    EXPECT_EQ(gl.multisampled(), multisample) << "llvmpipe blits and multisamples";
    w.Clear(0, 1, 0, 1);
    buffer->Begin();
    DrawIntoBuffer(w);
    buffer->End();
    texels = ColourTexels(gl);
    // The window still shows its green; the texture drawn over its left
    // half brings the buffer's picture there, upright.
    pass_through = w.CreateGpuProgram({"arbvp1", kPassThrough, {}});
    ASSERT_NE(pass_through, nullptr);
    w.SetColor(1, 1, 1, 1);
    pass_through->Bind();
    w.DrawTexturedArray(Quad{{-1, 1, 0, 0, 1, 0, 0, -1, 0, -1, -1, 0}}, buffer.get());
    pass_through->Unbind();
  });
  ASSERT_EQ(texels.size(), 64u * 48u);
  // Row 0 of the texture is the buffer's bottom row.
  const auto texel = [&](int x, int y_from_top) { return texels[static_cast<size_t>(47 - y_from_top) * 64 + x]; };
  EXPECT_EQ(texel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(texel(31, 23), 0xFFFF0000u);
  EXPECT_EQ(texel(32, 4), 0xFF0000FFu);
  EXPECT_EQ(texel(4, 24), 0xFF0000FFu);
  EXPECT_EQ(texel(63, 47), 0xFF0000FFu);

  // Left half: the buffer's left half squeezed in; right half: green.
  const auto expect = [&](int x, int y, int r, int g, int b) {
    SCOPED_TRACE("window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const uint8_t* p = frame.At(x, y);
    EXPECT_NEAR(p[0], r, 2);
    EXPECT_NEAR(p[1], g, 2);
    EXPECT_NEAR(p[2], b, 2);
  };
  expect(4, 4, 255, 0, 0);
  expect(12, 20, 255, 0, 0);
  expect(20, 4, 0, 0, 255);
  expect(4, 40, 0, 0, 255);
  expect(40, 10, 0, 255, 0);
  expect(60, 40, 0, 255, 0);
  scene.OnApp([&] {
    buffer.reset();
    pass_through.reset();
  });
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultisampled, RenderBufferGLTest, ::testing::Values(false, true));

TEST(RenderBufferGL, UnbindLeavesAMultisampledTextureUnresolved) {
  GlWindowScene scene(64, 48);
  ASSERT_TRUE(scene.ok());
  scene.Frame([&](WindowWinGL& w) {
    std::unique_ptr<RenderBuffer> buffer = w.CreateRenderBuffer(64, 48, true);
    ASSERT_NE(buffer, nullptr);
    buffer->Begin();
    DrawIntoBuffer(w);
    buffer->Unbind();
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0) << "drawing goes to the window again";
    for (uint32_t t : ColourTexels(static_cast<RenderBufferGL&>(*buffer)))
      ASSERT_EQ(t, 0u) << "nothing was resolved into the texture";
  });
}

TEST(RenderBufferGL, TheCoverageModesChooseTheSampleCounts) {
  using Modes = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    Modes modes;
    int max_samples;
    int coverage, color;
    bool multisampled, coverage_sampled;
  };
  const Case cases[] = {
      {"no modes: the driver's maximum", {}, 8, 0, 8, true, false},
      {"no modes and no samples", {}, 0, 0, 0, false, false},
      {"the largest coverage above its colour count", {{8, 4}, {16, 4}, {16, 8}, {4, 4}}, 8, 16, 4, true, true},
      {"only strictly larger coverage replaces", {{8, 2}, {8, 4}}, 8, 8, 2, true, true},
      {"no mode with fewer colour samples: single-sampled", {{4, 4}, {8, 8}}, 8, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RenderBufferGL::Sampling s = RenderBufferGL::ChooseSampling(c.modes, c.max_samples);
    EXPECT_EQ(s.coverage, c.coverage);
    EXPECT_EQ(s.color, c.color);
    EXPECT_EQ(s.multisampled(), c.multisampled);
    EXPECT_EQ(s.coverage_sampled(), c.coverage_sampled);
  }
}

TEST(RenderBufferGL, EveryIncompleteStatusHasItsLine) {
  const std::pair<uint32_t, const char*> cases[] = {
      {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "Framebuffer incomplete attachment\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "Framebuffer incomplete, missing attachment\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT,
       "Framebuffer incomplete, attached images must have same dimensions\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "Framebuffer incomplete, attached images must have same format\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "Framebuffer incomplete, missing draw buffer\n"},
      {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "Framebuffer incomplete, missing read buffer\n"},
      {GL_FRAMEBUFFER_UNSUPPORTED_EXT, "Unsupported framebuffer format\n"},
      {0x1234, "Unknown error 4660\n"},
  };
  for (const auto& [status, text] : cases)
    EXPECT_EQ(RenderBufferGL::FramebufferStatusText(status), text) << status;
}

}  // namespace
}  // namespace lumetra
