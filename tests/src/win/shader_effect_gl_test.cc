// The built-in shader effects compiled and drawn by the OpenGL back end on
// llvmpipe, each picture checked against its formula worked out on the CPU.

#include "src/core/render/shader_effect.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/core/render/effect_definition.h"
#include "src/core/render/effect_programs.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/render_buffer.h"
#include "src/core/service/system_info.h"
#include "src/win/gpu_program_gl.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
// Channel steps (of 255) the driver's arithmetic may differ from ours by.
constexpr float kTolerance = 3;

using Rgb = std::array<float, 3>;

Rgb PixelOf(const RgbaImage& image, int x, int y) {
  const uint8_t* p = image.At(x, y);
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

void ExpectNear(const Rgb& actual, const Rgb& expected, const std::string& where) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(actual[c] * 255, expected[c] * 255, kTolerance) << where << " channel " << c;
}

float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

struct Vec3 {
  float x, y, z;
};
Vec3 Normalise(Vec3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
float Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The lit floor at texture corner (u, v), seen along V, turned by |angle|;
// what kBlendAlpha leaves over black.
Rgb WallBgOverBlack(float u, float v, Vec3 view, float angle) {
  const float y = 1 - v;
  const Vec3 l = Normalise({0, 0.19611613f, -0.98058069f});
  const Vec3 vv = Normalise(view);
  const Vec3 h = Normalise({vv.x - l.x, vv.y - l.y, vv.z - l.z});
  const float b = 0.2f + 0.8f * Smooth(0.379f, 0.539f, y) * (1 - Smooth(0.8f, 1.0f, y));
  const Vec3 n{std::sin(angle), 0, std::cos(angle)};
  const Vec3 nn = Normalise({b * n.x, 1 + b * (n.y - 1), b * n.z});
  const float dl = -Dot(l, nn);
  const float d = std::max(dl, 0.0f);
  const float s = dl > 0 ? std::pow(std::max(Dot(nn, h), 0.0f), 20.0f) : 0;
  const float a = 0.24f * (0.8f * d + 0.2f) + 0.1f * s;
  const float bb = 0.24f * (0.5f * d + 0.5f) + 0.09f * s;
  const float m = std::pow(Smooth(0.44f, 0.6f, y) * (1 - Smooth(0.5879f, 1.0f, y)) *
                               Smooth(0, 0.33f, u) * (1 - Smooth(0.67f, 1.0f, u)),
                           0.9f);
  const float r = 0.07f + m * (a - 0.07f), bl = 0.07f + m * (bb - 0.07f);
  return {r * m, r * m, bl * m};
}

class ShaderEffectGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    scene.OnApp([] { EffectDefinition::RegisterBuiltins(); });
  }
  void TearDown() override {
    scene.OnApp([&] {
      effect.reset();
      buffer.reset();
    });
  }
  void Make(const char* name) {
    scene.OnApp([&] { effect = ShaderEffect::Create(name, scene.window()); });
    ASSERT_TRUE(effect) << name;
  }
  // The effect over the whole view, as the backgrounds are drawn.
  RgbaImage DrawFullView(BlendMode blend = kBlendPremultiplied) {
    return scene.Frame([&](WindowWinGL& w) {
      w.Clear(0, 0, 0, 1);
      effect->Begin();
      w.SetBlendMode(blend);
      w.DrawTextureRect(-1, -1, 1, 1);
      w.SetBlendMode(kBlendPremultiplied);
      effect->End();
    });
  }
  // |paint| draws in window pixels.
  void Paint(WindowWinGL& w, const std::function<void(WindowWinGL&)>& paint) {
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    paint(w);
    w.PopMatrix();
  }
  void SetBlur(float speed) {
    scene.OnApp([&] {
      effect->SetViewportSize(kWidth, kHeight);
      effect->SetFloat("gWallSpeed", speed);
    });
  }
  // |paint| drawn straight to the window.
  RgbaImage Direct(const std::function<void(WindowWinGL&)>& paint) {
    return scene.Frame([&](WindowWinGL& w) {
      w.Clear(0, 0, 0, 1);
      Paint(w, paint);
    });
  }
  // Draws |paint| into the render buffer, then the buffer through the effect.
  RgbaImage ThroughBuffer(const std::function<void(WindowWinGL&)>& paint) {
    scene.OnApp([&] {
      if (!buffer)
        buffer = scene.window()->CreateRenderBuffer(kWidth, kHeight, false);
    });
    EXPECT_TRUE(buffer);
    return scene.Frame([&](WindowWinGL& w) {
      buffer->Begin();
      w.Clear(0, 0, 0, 1);
      Paint(w, paint);
      buffer->End();
      w.Clear(0, 0, 0, 1);
      effect->Begin();
      const Quad view{{-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0}};
      w.DrawTexturedArray(view, buffer.get());
      effect->End();
    });
  }

  GlWindowScene scene{kWidth, kHeight};
  std::unique_ptr<ShaderEffect> effect;
  std::unique_ptr<RenderBuffer> buffer;
};

// Vertical stripes of 3 pixels in changing colours: every tap of the blur
// lands on a different value.
void Stripes(WindowWinGL& w) {
  for (int x = 0; x < kWidth; x += 3) {
    const float k = static_cast<float>(x) / kWidth;
    w.SetColor(k, (x / 3 % 2) ? 1.0f : 0.2f, 1 - k, 1);
    w.DrawSolidQuad(Quad::FromRect(static_cast<float>(x), 0, 3, kHeight));
  }
}

TEST_F(ShaderEffectGL, EveryBuiltinCompilesOnTheDriver) {
  scene.OnApp([&] {
    for (const std::string& name : EffectDefinition::RegisteredNames()) {
      SCOPED_TRACE(name);
      const EffectVariant* variant = EffectDefinition::FindSupportedVariant(name);
      ASSERT_TRUE(variant);
      EXPECT_EQ(variant->family, "OpenGL") << "llvmpipe has no NVIDIA program extensions";
      std::unique_ptr<ShaderEffect> made = ShaderEffect::Create(name, scene.window());
      ASSERT_TRUE(made);
      ASSERT_EQ(made->passes().size(), 1u);
      for (const auto* program : {made->passes()[0].first.get(), made->passes()[0].second.get()}) {
        ASSERT_TRUE(program);
        const auto* gl = static_cast<const GpuProgramGL*>(program);
        EXPECT_NE(gl->name(), 0u) << gl->compile_error();
      }
    }
  });
}

TEST_F(ShaderEffectGL, VerticalGradientRampsFromDarkToLighterGrey) {
  Make("VerticalGradient");
  scene.OnApp([&] { effect->SetFloat("gAlpha", 1); });
  const RgbaImage full = DrawFullView();
  scene.OnApp([&] { effect->SetFloat("gAlpha", 0.5f); });
  const RgbaImage half = DrawFullView();
  for (int y : {0, kHeight / 3, kHeight - 1}) {
    // v runs from 0 at the bottom of the view to 1 at the top.
    const float v = 1 - (y + 0.5f) / kHeight;
    const float g = 0.06f + 0.1f * v;
    for (int x : {0, kWidth / 2, kWidth - 1}) {
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      ExpectNear(PixelOf(full, x, y), {g, g, g}, where);
      ExpectNear(PixelOf(half, x, y), {g * 0.5f, g * 0.5f, g * 0.5f}, where + " at half alpha");
    }
  }
}

TEST_F(ShaderEffectGL, WallBgLightsItsBand) {
  Make("WallBg");
  constexpr float kAngle = 0.3f;
  scene.OnApp([&] {
    // The quad's corners are clip coordinates, and the camera sits at the
    // origin of the quad's plane.
    effect->SetMatrix("gWorldViewProjection", kIdentityMatrix);
    effect->SetMatrix("gViewInverse", kIdentityMatrix);
    effect->SetFloat("gRotateAngle", kAngle);
    effect->SetFloat("gAlpha", 1);
  });
  const RgbaImage frame = DrawFullView(kBlendAlpha);
  float brightest = 0;
  for (int y = 2; y < kHeight; y += 7) {
    for (int x = 3; x < kWidth; x += 11) {
      const float cx = (x + 0.5f) / kWidth * 2 - 1, cy = 1 - (y + 0.5f) / kHeight * 2;
      const float u = (cx + 1) / 2, v = (cy + 1) / 2;
      const Rgb expected = WallBgOverBlack(u, v, {-cx, -cy, 0}, kAngle);
      brightest = std::max(brightest, expected[2]);
      ExpectNear(PixelOf(frame, x, y), expected, std::to_string(x) + "," + std::to_string(y));
    }
  }
  EXPECT_GT(brightest, 0.1f) << "the samples reach into the lit band";
  // Below the band (v near 1, the top of the quad, y = 1 - v small) stays dark.
  ExpectNear(PixelOf(frame, kWidth / 2, 0), {0, 0, 0}, "above the band");
}

TEST_F(ShaderEffectGL, MotionBlurAtRestShowsThePictureUnblurred) {
  Make("WallMotionBlur");
  const RgbaImage direct = Direct(Stripes);
  SetBlur(0);
  const RgbaImage still = ThroughBuffer(Stripes);
  for (int x = 0; x < kWidth; x += 5)
    ExpectNear(PixelOf(still, x, kHeight / 2), PixelOf(direct, x, kHeight / 2), std::to_string(x));
}

TEST_F(ShaderEffectGL, MotionBlurWeighsNineTapsAlongTheRow) {
  Make("WallMotionBlur");
  const RgbaImage direct = Direct(Stripes);
  // One step is 2 / width of the texture: two pixels at speed 1.
  SetBlur(1);
  const RgbaImage blurred = ThroughBuffer(Stripes);
  const float weights[5] = {50, 45, 27.5f, 9, 5};
  const int y = kHeight / 2;
  int differing = 0;
  for (int x = 10; x < kWidth - 10; x += 3) {
    Rgb expected{0, 0, 0};
    for (int k = -4; k <= 4; ++k) {
      const Rgb tap = PixelOf(direct, x + 2 * k, y);
      for (int c = 0; c < 3; ++c)
        expected[c] += tap[c] * weights[std::abs(k)] / 223;
    }
    ExpectNear(PixelOf(blurred, x, y), expected, std::to_string(x));
    differing += std::fabs(PixelOf(blurred, x, y)[1] - PixelOf(direct, x, y)[1]) > 0.05f;
  }
  EXPECT_GT(differing, 0) << "the blur changes the stripes";
}

// The glow's formula on one texel: to the power 1.5, colours doubled and
// clamped, times alpha.
Rgb Glow(const Rgb& texel, float alpha) {
  Rgb out;
  for (int c = 0; c < 3; ++c)
    out[c] = std::min(2 * std::pow(texel[c], 1.5f), 1.0f) * alpha;
  return out;
}

TEST_F(ShaderEffectGL, SelectionGlowAtItsCentreIsTheCentreTexelBrightened) {
  Make("WallSelection");
  // Red rising across (below where doubling clamps), a fixed green and
  // blue: the radial average differs from the centre texel everywhere but
  // at the centre.
  auto ramp = [](WindowWinGL& w) {
    for (int x = 0; x < kWidth; ++x) {
      w.SetColor(0.5f * static_cast<float>(x) / kWidth, 0.3f, 0.6f, 1);
      w.DrawSolidQuad(Quad::FromRect(static_cast<float>(x), 0, 1, kHeight));
    }
  };
  const RgbaImage direct = Direct(ramp);
  const int cx = 30, cy = 20;
  scene.OnApp([&] {
    // Texture coordinates count rows from the bottom.
    effect->passes()[0].first->SetParameter2f("gCenterPoint", (cx + 0.5f) / kWidth,
                                              1 - (cy + 0.5f) / kHeight);
    effect->passes()[0].second->SetParameter2f("gCenterPoint", (cx + 0.5f) / kWidth,
                                               1 - (cy + 0.5f) / kHeight);
    effect->SetFloat("gAlpha", 1);
  });
  const RgbaImage glow = ThroughBuffer(ramp);
  ExpectNear(PixelOf(glow, cx, cy), Glow(PixelOf(direct, cx, cy), 1), "at the centre");
  // Far to the right the samples reach back toward the centre: the red of
  // their average is below the pixel's own.
  const int far = kWidth - 4;
  Rgb average{0, 0, 0};
  for (int i = 0; i < kSelectionSamples; ++i) {
    const float f = SelectionSampleFactor(i);
    const int sx = static_cast<int>(std::floor(cx + 0.5f + (far - cx) * f));
    const Rgb tap = PixelOf(direct, std::clamp(sx, 0, kWidth - 1), cy);
    for (int c = 0; c < 3; ++c)
      average[c] += tap[c] / kSelectionSamples;
  }
  ExpectNear(PixelOf(glow, far, cy), Glow(average, 1), "far from the centre");
  EXPECT_LT(PixelOf(glow, far, cy)[0], Glow(PixelOf(direct, far, cy), 1)[0] - 0.05f);
}

}  // namespace
}  // namespace lumetra
