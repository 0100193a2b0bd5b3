// The OpenGL back end's drawing on llvmpipe: solid, gradient, image, three-
// and nine-part and mesh drawing against golden images; mip blending on
// three texture units against the same mix on the CPU; and where the
// dithering programs switch on.

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/atlas_font.h"
#include "src/core/render/glyph_batch_set.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/render/render_resource_registry.h"
#include "src/core/render/three_part_image.h"
#include "src/core/render/vertex_buffer.h"
#include "src/win/gpu_program_gl.h"
#include "src/win/window_win_gl.h"
#include "tests/support/drawing_scenes.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

using ovtest::Argb;
using ovtest::MakeBitmap;
using ovtest::Rgba;

class GlDrawing : public ::testing::Test {
 protected:
  // Draws in window pixels, y down from the top-left corner.
  RgbaImage Draw(const std::function<void(WindowWinGL&)>& draw) {
    return scene->Frame([&](WindowWinGL& w) {
      w.PushMatrix(GlWindowScene::PixelMatrix(w));
      draw(w);
      w.PopMatrix();
    });
  }
  void OnApp(const std::function<void()>& fn) { scene->OnApp(fn); }
  void TearDown() override {
    // Bitmaps go back to their loader on the application thread.
    OnApp([&] { bitmaps.clear(); });
    scene.reset();
  }
  BitmapPtr Keep(BitmapPtr bitmap) {
    bitmaps.push_back(bitmap);
    return bitmap;
  }

  std::unique_ptr<GlWindowScene> scene = std::make_unique<GlWindowScene>(160, 96);
  std::vector<BitmapPtr> bitmaps;
};

TEST_F(GlDrawing, SolidQuadsMatchTheirGolden) {
  ASSERT_TRUE(scene->ok());
  const RgbaImage frame = Draw([](WindowWinGL& w) { ovtest::DrawSolidScene(w); });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_solid", frame));
}

TEST_F(GlDrawing, GradientsMatchTheirGolden) {
  ASSERT_TRUE(scene->ok());
  const RgbaImage frame = Draw([](WindowWinGL& w) { ovtest::DrawGradientScene(w); });
  OnApp([&] { EXPECT_FALSE(scene->window()->dithering_active) << "steep gradients are not dithered"; });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_gradient", frame));
}

TEST_F(GlDrawing, ImagesMatchTheirGolden) {
  ASSERT_TRUE(scene->ok());
  OnApp([&] {
    for (BitmapPtr& b : ovtest::MakeImageSceneBitmaps())
      Keep(b);
  });
  const RgbaImage frame = Draw([&](WindowWinGL& w) { ovtest::DrawImageScene(w, bitmaps); });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_image", frame));
}

TEST_F(GlDrawing, ThreeAndNinePartImagesMatchTheirGolden) {
  ASSERT_TRUE(scene->ok());
  OnApp([&] {
    // Cells of 8: corners red, green, blue, yellow (clockwise from the
    // upper left), edges cyan (top), purple (right), magenta (bottom),
    // orange (left), a white centre; each cell with a darker dot inside.
    Keep(MakeBitmap(24, 24, [](int x, int y) {
      static const uint32_t kCells[3][3] = {
          {Argb(255, 0, 0), Argb(0, 255, 255), Argb(0, 255, 0)},
          {Argb(255, 128, 0), Argb(255, 255, 255), Argb(128, 0, 255)},
          {Argb(255, 255, 0), Argb(255, 0, 255), Argb(0, 0, 255)},
      };
      if (x % 8 == 3 && y % 8 == 3)
        return Argb(0, 0, 0);
      return kCells[y / 8][x / 8];
    }));
  });
  const RgbaImage frame = Draw([&](WindowWinGL& w) {
    w.Clear(0.15f, 0.15f, 0.15f, 1);
    const BitmapImage image(bitmaps[0]);
    w.DrawThreePartImage(ThreePartImage(image, 8, false), 8, 8, 104, 24);
    w.DrawThreePartImage(ThreePartImage(image, 8, true), 124, 8, 24, 80);
    w.DrawNinePartImage(NinePartImage(image, 8, 8, 8, 8), 8, 40, 104, 48);
  });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_parts", frame));
}

// One glyph-batch-like record: the rectangle, then the texture corners.
struct MeshQuad {
  LmRect rect;
  float corners[8];
};
static_assert(sizeof(MeshQuad) == 48);

TEST_F(GlDrawing, MeshesMatchTheirGolden) {
  ASSERT_TRUE(scene->ok());
  OnApp([&] {
    // Four 32 x 32 tiles: red, green, blue and grey ramps with a white
    // corner mark at the tile's upper left.
    Keep(MakeBitmap(64, 64, [](int x, int y) {
      const int tx = x % 32, ty = y % 32, v = 64 + tx * 6;
      if (tx < 4 && ty < 4)
        return Argb(255, 255, 255);
      if (y < 32)
        return x < 32 ? Argb(v, 0, 0) : Argb(0, v, 0);
      return x < 32 ? Argb(0, 0, v) : Argb(v, v, v);
    }));
  });
  // The tiles swapped round, the grey one mirrored, and one tile stretched.
  std::vector<MeshQuad> quads = {
      {{8, 8, 32, 32}, {32, 64, 64, 64, 64, 32, 32, 32}},    // grey
      {{44, 8, 32, 32}, {0, 64, 32, 64, 32, 32, 0, 32}},     // blue
      {{8, 44, 32, 32}, {32, 32, 64, 32, 64, 0, 32, 0}},     // green
      {{44, 44, 32, 32}, {64, 64, 32, 64, 32, 32, 64, 32}},  // grey, mirrored
      {{84, 8, 64, 16}, {0, 32, 32, 32, 32, 0, 0, 0}},       // red, stretched
  };
  auto buffer = std::make_unique<VertexBuffer>();
  buffer->positions.stride = sizeof(MeshQuad);
  buffer->positions.data = &quads[0].rect;
  buffer->texture_corners.stride = sizeof(MeshQuad);
  buffer->texture_corners.data = quads[0].corners;
  buffer->quad_count = static_cast<int32_t>(quads.size());
  buffer->texture_width = buffer->texture_height = 64;
  const RgbaImage frame = Draw([&](WindowWinGL& w) {
    w.Clear(0, 0, 0.1f, 1);
    w.DrawVertexBuffer(*buffer, bitmaps[0].get());
    // The same buffer again, lower down and tinted at half alpha.
    Matrix4 m = GlWindowScene::PixelMatrix(w);
    Matrix4 shift;
    shift.at(3, 0) = 76;
    shift.at(3, 1) = 40;
    w.PushMatrix(Matrix4::Multiply(shift, m));
    w.SetColor(1, 1, 0, 0.5f);
    w.DrawVertexBuffer(*buffer, bitmaps[0].get());
    w.SetColor(1, 1, 1, 1);
    w.PopMatrix();
  });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_mesh", frame));
  OnApp([&] {
    // One instance for the window, drawn twice; it uses buffer objects.
    int instances = 0;
    for (RenderResourceInstance* i : RenderResourceRegistry::Instance().GetInstances(buffer->id())) {
      if (i->window() == scene->window()) {
        ++instances;
        auto* mesh = static_cast<WindowWinGL::VertexBufferWinGL*>(i);
        EXPECT_TRUE(mesh->uses_buffer_objects());
        EXPECT_NE(mesh->vertex_buffer(), 0u);
      }
    }
    EXPECT_EQ(instances, 1);
    buffer.reset();
  });
}

TEST_F(GlDrawing, AMeshWithoutBufferObjectsDrawsTheSameFromClientArrays) {
  ASSERT_TRUE(scene->ok());
  OnApp([&] { Keep(MakeBitmap(16, 16, [](int x, int y) { return Argb(x * 16, y * 16, 128); })); });
  MeshQuad quads[2] = {{{4, 4, 16, 16}, {0, 16, 16, 16, 16, 0, 0, 0}},
                       {{24, 4, 32, 32}, {16, 16, 0, 16, 0, 0, 16, 0}}};
  auto owned = std::make_unique<VertexBuffer>();
  VertexBuffer& buffer = *owned;
  buffer.positions.stride = buffer.texture_corners.stride = sizeof(MeshQuad);
  buffer.positions.data = &quads[0].rect;
  buffer.texture_corners.data = quads[0].corners;
  buffer.quad_count = 2;
  buffer.texture_width = buffer.texture_height = 16;
  const auto draw = [&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.DrawVertexBuffer(buffer, bitmaps[0].get());
  };
  const RgbaImage with_buffers = Draw(draw);
  OnApp([&] {
    // The instance again, made on arrays only.
    RenderResourceRegistry::Instance().ReleaseResource(&buffer);
  });
  RgbaImage with_arrays;
  OnApp([&] {
    auto* mesh = new WindowWinGL::VertexBufferWinGL(scene->window(), buffer, buffer.id());
    // Stand in a driver without buffer objects: the arrays were built all
    // the same, and the buffers are dropped.
    mesh->Release(false);
    EXPECT_EQ(mesh->vertex_buffer(), 0u);
    EXPECT_EQ(mesh->vertices().size(), 2u * 4 * WindowWinGL::VertexBufferWinGL::kFloatsPerVertex);
    EXPECT_EQ(mesh->indices(), (std::vector<uint16_t>{0, 1, 2, 3, 0, 2, 4, 5, 6, 7, 4, 6}));
  });
  with_arrays = Draw(draw);
  EXPECT_EQ(with_arrays.pixels, with_buffers.pixels);
  // Resources go on the application thread.
  OnApp([&] { owned.reset(); });
}

TEST_F(GlDrawing, GlyphsPastOneBuffersSixteenBitIndicesAreDrawnInTheirPlaces) {
  ASSERT_TRUE(scene->ok());
  // As many glyphs of one page and colour as 16-bit indices reach, all in
  // the top-left corner, then one more at (100, 50). In one buffer its
  // indices would wrap and it would be drawn over the first glyph.
  auto batch = std::make_unique<GlyphBatchSet>();
  OnApp([&] {
    orvella_layout::TextStyle style;
    style.family_set = true;
    style.family = "DejaVu Sans";
    style.size_set = true;
    style.size = 12;
    AtlasFont* font = AtlasFont::Get(style);
    ASSERT_NE(font, nullptr);
    const std::string block = "\u2588";
    const Color white{1, 1, 1, 1};
    for (int i = 0; i < VertexBuffer::kMaxQuads; ++i)
      font->LayoutText(block, 0, block.size(), 0, 0, white, false, false, batch.get());
    font->LayoutText(block, 0, block.size(), 100, 50, white, false, false, batch.get());
    AtlasFont::Release(font);
  });
  const RgbaImage frame = Draw([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    batch->Draw(&w);
  });
  ASSERT_EQ(frame.width, 160);
  int lit = 0;
  for (int y = 40; y < 80; ++y) {
    for (int x = 95; x < 130; ++x)
      lit += frame.At(x, y)[0] > 128;
  }
  EXPECT_GT(lit, 20) << "the last glyph is drawn in its place";
  OnApp([&] { batch.reset(); });
}

// The wall's effects draw their backgrounds with DrawTextureRect through a
// vertex program that takes the points as clip coordinates; here the
// fragment program shows the texture coordinates as red and green.
TEST_F(GlDrawing, ATextureRectRunsItsCornersFromZeroToOne) {
  ASSERT_TRUE(scene->ok());
  std::unique_ptr<GpuProgram> vertex, fragment;
  OnApp([&] {
    vertex = scene->window()->CreateGpuProgram(
        {"arbvp1",
         "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n",
         {}});
    fragment = scene->window()->CreateGpuProgram(
        {"arbfp1", "!!ARBfp1.0\nMOV result.color, fragment.texcoord[0];\nMOV result.color.zw, 1;\nEND\n", {}});
  });
  ASSERT_TRUE(vertex && fragment);
  bool coordinates_left_on = true;
  const RgbaImage frame = scene->Frame([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    vertex->Bind();
    fragment->Bind();
    // The lower-left quarter of the view.
    w.DrawTextureRect(-1, -1, 0, 0);
    vertex->Unbind();
    fragment->Unbind();
    coordinates_left_on = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
  });
  EXPECT_FALSE(coordinates_left_on) << "the client state is restored";
  struct Probe {
    int x, y;
    float u, v;
  };
  // Window pixels: the quarter spans x 0 to 80 and y 48 to 96 (from the top).
  const Probe probes[] = {{0, 95, 0, 0}, {79, 95, 1, 0}, {0, 48, 0, 1}, {79, 48, 1, 1}, {40, 72, 0.5f, 0.5f}};
  for (const Probe& p : probes) {
    SCOPED_TRACE("pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    EXPECT_NEAR(frame.At(p.x, p.y)[0], 255 * p.u, 5);
    EXPECT_NEAR(frame.At(p.x, p.y)[1], 255 * p.v, 5);
    EXPECT_EQ(frame.At(p.x, p.y)[2], 255);
  }
  EXPECT_EQ(frame.At(100, 20)[2], 0) << "nothing outside the rectangle";
  OnApp([&] {
    vertex.reset();
    fragment.reset();
  });
}

// A 64 x 64 mipmapped bitmap whose level 0 is red and level 1 blue (the
// other levels scaled from level 0, so red too).
BitmapPtr TwoColourMipmaps() {
  BitmapPtr bitmap = MakeBitmap(64, 64, [](int, int) { return Argb(255, 0, 0); },
                                Bitmap::kMipmapped | Bitmap::kFillLevels);
  BitmapBufferBase::Fill(*bitmap->GetLevelBuffer(1), Argb(0, 0, 255));
  return bitmap;
}

TEST_F(GlDrawing, MipBlendingOnThreeUnitsMatchesTheMixOnTheCpu) {
  ASSERT_TRUE(scene->ok());
  bool three_units = false;
  OnApp([&] {
    three_units = scene->window()->mip_blending_available;
    Keep(TwoColourMipmaps());
  });
  ASSERT_TRUE(three_units) << "llvmpipe has 8 texture units";
  Bitmap* bitmap = bitmaps[0].get();
  // Between level 0 and 1 (48, 40, 56), exactly level 0 (64), all of
  // level 1 through the blend (32), and between levels 1 and 2 (24).
  for (float size : {48.0f, 40.0f, 56.0f, 64.0f, 32.0f, 24.0f}) {
    SCOPED_TRACE("drawn at " + std::to_string(size));
    const Bitmap::MipChoice choice = bitmap->SelectMipLevel(bitmap->whole_image_quad(), size, size);
    // The CPU's mix of the two levels' colours.
    const auto level_colour = [&](int level) {
      const uint32_t p = bitmap->GetLevelBuffer(level)->Row(0)[0];
      return std::vector<float>{static_cast<float>((p >> 16) & 0xFF), static_cast<float>((p >> 8) & 0xFF),
                                static_cast<float>(p & 0xFF)};
    };
    const std::vector<float> a = level_colour(choice.level);
    const std::vector<float> b = level_colour(std::min(choice.level + 1, 4));
    const float f = choice.level < bitmap->extra_level_count() ? choice.weight : 0;
    const RgbaImage frame = Draw([&](WindowWinGL& w) {
      w.Clear(0, 0, 0, 1);
      w.DrawImage(Quad::FromRect(8, 8, size, size), bitmap);
    });
    const int centre = 8 + static_cast<int>(size / 2);
    const uint8_t* p = frame.At(centre, centre);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(p[c], a[c] * (1 - f) + b[c] * f, 2.0) << "channel " << c << ", level " << choice.level
                                                        << ", weight " << f;
  }
  // The same pair drawn again at another size blends by the new weight.
  const RgbaImage two = Draw([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.DrawImage(Quad::FromRect(0, 0, 48, 48), bitmap);
    w.DrawImage(Quad::FromRect(64, 0, 40, 40), bitmap);
  });
  EXPECT_NEAR(two.At(24, 24)[2], 128, 2);
  EXPECT_NEAR(two.At(84, 20)[2], 191, 2);

  // With fewer than three units only the selected level is drawn.
  OnApp([&] { scene->window()->mip_blending_available = false; });
  const RgbaImage single = Draw([&](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.DrawImage(Quad::FromRect(8, 8, 48, 48), bitmap);
  });
  EXPECT_NEAR(single.At(32, 32)[0], 255, 2);
  EXPECT_NEAR(single.At(32, 32)[2], 0, 2);
}

class GlDithering : public ::testing::Test {
 protected:
  void TearDown() override { scene.reset(); }
  std::unique_ptr<GlWindowScene> scene = std::make_unique<GlWindowScene>(320, 48);
};

TEST_F(GlDithering, TheProgramsCompileAndSwitchOnOnlyWhereTheStepIsBelowThePixels) {
  ASSERT_TRUE(scene->ok());
  scene->OnApp([&] {
    WindowWinGL& w = *scene->window();
    ASSERT_TRUE(w.dithering_available);
    ASSERT_TRUE(w.dither_vertex_program && w.dither_fragment_program);
    EXPECT_NE(static_cast<GpuProgramGL*>(w.dither_vertex_program.get())->name(), 0u);
    EXPECT_NE(static_cast<GpuProgramGL*>(w.dither_fragment_program.get())->name(), 0u);
    EXPECT_NE(w.noise_texture, 0u);
  });
  const float grey = 0.5f, one_step = 1 / 255.0f;
  struct Case {
    const char* what;
    Color left, right;
    float width;
    bool dithered;
  };
  const Case cases[] = {
      {"four equal colours", Rgba(grey, grey, grey), Rgba(grey, grey, grey), 300, false},
      {"one 8-bit step across 300 pixels", Rgba(grey, grey, grey),
       Rgba(grey + one_step, grey + one_step, grey + one_step), 300, true},
      {"half the range across 300 pixels", Rgba(0.2f, 0.2f, 0.2f), Rgba(0.7f, 0.2f, 0.2f), 300, true},
      {"the whole range across 300 pixels", Rgba(0, 0, 0), Rgba(1, 1, 1), 300, false},
      {"two steps across one pixel", Rgba(grey, grey, grey), Rgba(grey + 2 * one_step, grey, grey), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool active = true, after_solid = true;
    scene->Frame([&](WindowWinGL& w) {
      w.PushMatrix(GlWindowScene::PixelMatrix(w));
      const Color colors[4] = {c.left, c.right, c.right, c.left};
      w.DrawGradientQuad(Quad::FromRect(0, 0, c.width, 1), colors);
      active = w.dithering_active;
      w.DrawSolidQuad(Quad::FromRect(0, 10, 10, 10));
      after_solid = w.dithering_active;
      w.PopMatrix();
    });
    EXPECT_EQ(active, c.dithered);
    EXPECT_FALSE(after_solid) << "a solid quad turns it off";
  }
  scene->OnApp([&] { EXPECT_FALSE(scene->window()->dithering_active) << "each frame ends without it"; });
}

TEST_F(GlDithering, ADitheredGradientDiffersFromThePlainOneOnlyByTheNoise) {
  ASSERT_TRUE(scene->ok());
  // Red from 0.2 to 0.7 across the window: half the range over 320 pixels.
  const auto draw = [](WindowWinGL& w) {
    w.Clear(0, 0, 0, 1);
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    const Color colors[4] = {Rgba(0.2f, 0.3f, 0.4f), Rgba(0.7f, 0.3f, 0.4f), Rgba(0.7f, 0.3f, 0.4f),
                             Rgba(0.2f, 0.3f, 0.4f)};
    w.DrawGradientQuad(Quad::FromRect(0, 0, 320, 48), colors);
    w.PopMatrix();
  };
  const RgbaImage dithered = scene->Frame(draw);
  scene->OnApp([&] { scene->window()->dithering_available = false; });
  const RgbaImage plain = scene->Frame(draw);
  scene->OnApp([&] { scene->window()->dithering_available = true; });
  int changed = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t* d = dithered.At(x, y);
      const uint8_t* p = plain.At(x, y);
      // The noise only darkens, along the colour step (red), by at most
      // the step over 32: 0.5 / 32 of the range, 4 levels. The program
      // and the fixed-function path may round a level apart.
      ASSERT_LE(d[0], p[0] + 1) << x << ", " << y;
      ASSERT_LE(p[0] - d[0], 5) << x << ", " << y;
      ASSERT_NEAR(d[1], p[1], 1);
      ASSERT_NEAR(d[2], p[2], 1);
      changed += d[0] < p[0];
    }
  }
  EXPECT_GT(changed, 320 * 48 / 4) << "the noise reaches most pixels";
}

TEST(GlDitheringOff, ThePreferenceOffMakesNoPrograms) {
  GlWindowScene scene(64, 48, [] {
    SharedServiceMgr::Instance().localConfig->Set(kPrefGfxDitheredGradients, u"0", PropertyGroup::kChangeUser);
  });
  ASSERT_TRUE(scene.ok());
  bool active = true;
  scene.Frame([&](WindowWinGL& w) {
    w.PushMatrix(GlWindowScene::PixelMatrix(w));
    const Color colors[4] = {Rgba(0.5f, 0.5f, 0.5f), Rgba(0.51f, 0.5f, 0.5f), Rgba(0.51f, 0.5f, 0.5f),
                             Rgba(0.5f, 0.5f, 0.5f)};
    w.DrawGradientQuad(Quad::FromRect(0, 0, 64, 48), colors);
    active = w.dithering_active;
    w.PopMatrix();
  });
  EXPECT_FALSE(active);
  scene.OnApp([&] {
    EXPECT_FALSE(scene.window()->dithering_available);
    EXPECT_FALSE(scene.window()->dither_vertex_program);
    EXPECT_EQ(scene.window()->noise_texture, 0u);
  });
}

}  // namespace
}  // namespace lumetra
