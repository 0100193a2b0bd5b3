// The Direct3D back end over the software rasteriser: the scenes of the
// OpenGL drawing tests against goldens of its own and within a small
// tolerance of the OpenGL pictures; the quad batch's flushes counted as
// draw calls; dithering thresholds; lost devices, resets and mode switches.

#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_testing.h"
#include "platform/nvapi/nvapi.h"
#include "platform/win32/icons.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/utf.h"
#include "src/core/render/bitmap.h"
#include "src/core/service/system_info.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/mip_textures.h"
#include "src/core/render/render_resource_registry.h"
#include "src/win/bitmap_texture_win_d3d.h"
#include "src/win/frame_capture.h"
#include "src/win/window_win_d3d.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/direct3d_probe.h"
#include "tests/support/app_thread.h"
#include "tests/support/d3d_window_test.h"
#include "tests/support/drawing_scenes.h"
#include "tests/support/golden_image.h"
#include "tests/support/software_window_scene.h"

namespace lumetra {
namespace {

using ovtest::RgbaImage;

using ovtest::Argb;
using ovtest::MakeBitmap;
using ovtest::Rgba;

// Handed to the scene that the multisampling test builds by hand, which needs a function to read
// the finished frame back.
constexpr auto ReadFrame = ovtest::ReadDirect3DFrameInto;

// Each test starts with its own 160 x 96 window. A test that needs another size, adapter or driver
// drops the scene first, changes the setting and then opens a window again, because the device is
// made along with the window. d3d points at the scene's window, so it must not be used between the
// two.
class D3DDrawing : public ovtest::D3DWindowTest {
 protected:
  void SetUp() override {
    D3DWindowTest::SetUp();
    Open(160, 96);
  }
};

TEST_F(D3DDrawing, TheWindowHasADeviceThatPresentsThroughItsOwnSwapChain) {
  OnApp([&] {
    // A failed ASSERT inside these lambdas leaves only the lambda; the checks that follow OnApp in
    // the test body still run.
    ASSERT_TRUE(d3d->device) << "asked for by name, the software device is used";
    EXPECT_EQ(d3d->GetRendererKind(), kRendererDirect3d);
    EXPECT_EQ(d3d->presentation_style, 2);
    EXPECT_TRUE(d3d->parameters.Windowed);
    ASSERT_TRUE(d3d->swap_chain);
    EXPECT_EQ(d3d->parameters.BackBufferWidth, 160u) << "the chain takes the window's size";
    // The draw call test below depends on this number: its 80 quads are one more than a batch
    // holds.
    EXPECT_EQ(d3d->batch_capacity, 79);
    const SystemInfo& info = SystemInfo::Instance();
    EXPECT_EQ(info.renderer, kRendererDirect3d);
    EXPECT_TRUE(info.vertex_shader_profiles.count("vs_1_1"));
    EXPECT_TRUE(info.pixel_shader_profiles.count("ps_2_0"));
    EXPECT_EQ(info.renderer_info.gpu_vendor(),
              std::string(d3d->adapter_identifier.Description));
    EXPECT_FALSE(info.renderer_info.gpu_vendor().empty());
  });
  ASSERT_FALSE(ovd3d9::DeviceCreations().empty());
  // The implicit back buffer is unrelated to the window's 160 pixels, since frames go out through
  // the separate swap chain checked above.
  EXPECT_EQ(ovd3d9::DeviceCreations()[0].back_buffer_width, 256u) << "a small implicit back buffer";
}

TEST_F(D3DDrawing, SolidQuadsMatchTheOpenGLPicture) {
  const RgbaImage frame = Draw([](WindowWinD3D& w) { ovtest::DrawSolidScene(w); });
  // A frame that could not be drawn comes back with width 0, so this stops the test before an
  // empty picture is compared.
  ASSERT_EQ(frame.width, 160);
  // Additive and multiplying blends are premultiplied blends here, so the
  // blue and orange squares differ from OpenGL's where they overlap others.
  EXPECT_TRUE(ovtest::MatchesGoldenAndOpenGL("d3d_solid", "gl_solid", frame, 0.11));
}

TEST_F(D3DDrawing, GradientsMatchTheOpenGLPicture) {
  const RgbaImage frame = Draw([](WindowWinD3D& w) { ovtest::DrawGradientScene(w); });
  // The flag keeps the state left by the last quad of the scene, so it can still be read after the
  // frame has ended.
  OnApp([&] { EXPECT_FALSE(d3d->dithering_active) << "steep gradients are not dithered"; });
  EXPECT_TRUE(ovtest::MatchesGoldenAndOpenGL("d3d_gradient", "gl_gradient", frame, 0.005));
}

TEST_F(D3DDrawing, ImagesMatchTheOpenGLPicture) {
  OnApp([&] {
    // Keep holds the bitmaps in the fixture in the order they are made, and the scene gets that
    // same list when it draws.
    for (BitmapPtr& b : ovtest::MakeImageSceneBitmaps())
      Keep(b);
  });
  const RgbaImage frame = Draw([&](WindowWinD3D& w) { ovtest::DrawImageScene(w, bitmaps); });
  EXPECT_TRUE(ovtest::MatchesGoldenAndOpenGL("d3d_image", "gl_image", frame, 0.02));
}

// The device's counter runs on from case to case, so each case is measured as a difference. A quad
// joins the waiting batch unless the batch is full or the quad needs other device state.
TEST_F(D3DDrawing, QuadsShareADrawCallUntilTheBatchIsFullOrStateChanges) {
  struct Case {
    const char* name;
    std::function<void(WindowWinD3D&)> draw;
    int draw_calls;
  } cases[] = {
      {"80 quads of one colour", [](WindowWinD3D& w) {
         w.SetColor(1, 0, 0, 1);
         // Two rows of 40 unit quads. The first 79 fill a batch and the 80th starts another, which
         // gives two draw calls.
         for (int i = 0; i < 80; ++i)
           w.DrawSolidQuad(Quad::FromRect(static_cast<float>(i % 40), static_cast<float>(i / 40), 1, 1));
       }, 2},
      {"translation only", [](WindowWinD3D& w) {
         for (int i = 0; i < 3; ++i) {
           Matrix4 m = w.TopMatrix();
           // Only the translation differs between the three quads. Each batch entry carries its
           // own translation, so a moved matrix does not end the batch.
           m.at(3, 0) += 0.1f * static_cast<float>(i);
           w.PushMatrix(m);
           w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
           w.PopMatrix();
         }
       }, 1},
      {"a rotation", [](WindowWinD3D& w) {
         w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
         Matrix4 turn;
         Matrix4::MakeRotation(turn, 0.5f, 0, 0, 1);
         // The turn changes more than the translation, so the first quad has to be flushed before
         // the second is added: two calls.
         w.PushMatrix(Matrix4::Multiply(turn, w.TopMatrix()));
         w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
         w.PopMatrix();
       }, 2},
      {"blend and scissor", [](WindowWinD3D& w) {
         w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
         w.SetBlendMode(kBlendCopy);
         w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
         // No quad lies between restoring the blend mode and pushing the clip, so the two changes
         // together cost one flush at most. The three quads end up in three calls.
         w.SetBlendMode(kBlendPremultiplied);
         w.PushClipRect(LmRect{0, 0, 10, 10});
         w.DrawSolidQuad(Quad::FromRect(0, 0, 4, 4));
         w.PopClipRect();
       }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the frame begins. The expected numbers leave no room for Clear, which must not
    // count as a draw call.
    const int before = Counts().draw_calls;
    Draw([&](WindowWinD3D& w) {
      w.Clear(0, 0, 0, 1);
      c.draw(w);
    });
    EXPECT_EQ(Counts().draw_calls - before, c.draw_calls);
  }
}

TEST_F(D3DDrawing, TheSameColourIsLoadedOnce) {
  int uploads = 0;
  Draw([&](WindowWinD3D& w) {
    w.SetColor(0.2f, 0.4f, 0.6f, 1);
    // Read after the first SetColor, so whatever that call uploaded is left out. The repeat must
    // add nothing, and a change in blue alone must add exactly one upload.
    uploads = ovd3d9::GetDeviceCounts(w.device).vertex_constant_uploads;
    w.SetColor(0.2f, 0.4f, 0.6f, 1);
    EXPECT_EQ(ovd3d9::GetDeviceCounts(w.device).vertex_constant_uploads, uploads);
    w.SetColor(0.2f, 0.4f, 0.7f, 1);
    EXPECT_EQ(ovd3d9::GetDeviceCounts(w.device).vertex_constant_uploads, uploads + 1);
  });
}

TEST_F(D3DDrawing, LongShallowGradientsAreDithered) {
  scene.reset();
  Open(640, 64);
  struct Case {
    float length;
    // Over 255 levels, 500 pixels give about 1.96 pixels a level and 400 give about 1.57. The
    // switching point lies between the two lengths.
    bool dithered;
  } cases[] = {{500, true}, {400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    bool dithered = false;
    Draw([&](WindowWinD3D& w) {
      // Black on the left to white on the right.
      const Color colors[4] = {Rgba(0, 0, 0), Rgba(1, 1, 1), Rgba(1, 1, 1), Rgba(0, 0, 0)};
      w.DrawGradientQuad(Quad::FromRect(0, 0, c.length, 32), colors);
      // Must be read before the next quad, which turns the flag off again.
      dithered = w.dithering_active;
      // A flat colour leaves dithering off again.
      w.DrawSolidQuad(Quad::FromRect(0, 40, 8, 8));
      EXPECT_FALSE(w.dithering_active);
    });
    EXPECT_EQ(dithered, c.dithered);
  }
  // The noise darkens pixels by up to a 32nd of the colour step, never
  // lightens them.
  auto ramp = [](WindowWinD3D& w) {
    w.Clear(0, 0, 0, 1);
    const Color colors[4] = {Rgba(0, 0, 0), Rgba(1, 1, 1), Rgba(1, 1, 1), Rgba(0, 0, 0)};
    w.DrawGradientQuad(Quad::FromRect(0, 0, 500, 32), colors);
  };
  const RgbaImage noisy = Draw(ramp);
  // Only this flag changes between the two pictures, so any difference between them comes from the
  // dithering.
  OnApp([&] { d3d->dithering_allowed = false; });
  const RgbaImage plain = Draw(ramp);
  ASSERT_EQ(noisy.width, 640);
  int moved = 0;
  double sum_noisy = 0, sum_plain = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 500; ++x) {
      const int a = noisy.At(x, y)[0], b = plain.At(x, y)[0];
      moved += a != b;
      // A 32nd of the full 255 range is just under 8 levels; one more is allowed for rounding. The
      // check takes either sign, and the sums below settle the direction.
      EXPECT_LE(std::abs(a - b), 9) << x << "," << y;
      sum_noisy += a;
      sum_plain += b;
    }
  }
  // At least a tenth of the 16,000 pixels, 1,600, must differ; otherwise two undithered pictures
  // would pass the other checks.
  EXPECT_GT(moved, 500 * 32 / 10) << "the ramp is dithered";
  // On average the noisy ramp may be at most half a level brighter than the plain one and at most
  // 8 levels darker.
  EXPECT_LE(sum_noisy, sum_plain + 500 * 32 * 0.5);
  EXPECT_GE(sum_noisy, sum_plain - 500 * 32 * 8.0);
}

TEST_F(D3DDrawing, TheFirstFullWindowImageOfAFrameLiesFurtherBack) {
  OnApp([&] { Keep(MakeBitmap(16, 16, [](int, int) { return Argb(200, 100, 50); })); });
  Draw([&](WindowWinD3D& w) {
    w.DrawImage(Quad::FromRect(0, 0, 160, 96), bitmaps[0].get());
    // A copy, because the second DrawImage goes on to change the batch.
    const WindowWinD3D::QuadDrawData first = w.batch[w.batch_count - 1];
    // The quad becomes five times as wide, 800, and starts at -320, so its middle stays at -320 +
    // 400 = 80, the middle of the window. The enlargement goes with the move back by 3 checked
    // below.
    EXPECT_FLOAT_EQ(first.rect[1], 5 * 160.0f);
    EXPECT_FLOAT_EQ(first.rect[0], -2 * 160.0f);
    EXPECT_FLOAT_EQ(first.move[2], w.quad_translation[2] - 3);
    w.DrawImage(Quad::FromRect(0, 0, 160, 96), bitmaps[0].get());
    EXPECT_FLOAT_EQ(w.batch[w.batch_count - 1].rect[1], 160.0f) << "the second one is drawn as it is";
  });
}

TEST_F(D3DDrawing, AZeroScissorOnIntelBecomesOnePixel) {
  scene.reset();
  // Set while no window exists, so that the device opened next is made with this vendor.
  ovd3d9::Adapter().vendor_id = 0x8086;
  Open(160, 96);
  const RgbaImage frame = Draw([](WindowWinD3D& w) {
    w.Clear(0, 0, 0, 1);
    // Position 20, 30 with no width or height. The white quad covers the whole window, so the lit
    // pixels show exactly what the scissor lets through.
    w.PushClipRect(LmRect{20, 30, 0, 0});
    w.SetColor(1, 1, 1, 1);
    w.DrawSolidQuad(Quad::FromRect(0, 0, 160, 96));
    w.PopClipRect();
  });
  ASSERT_EQ(frame.width, 160);
  int lit = 0;
  for (size_t i = 0; i < frame.pixels.size(); i += 4)
    lit += frame.pixels[i] == 255;
  EXPECT_EQ(lit, 1);
  // The single pixel lies at the empty rectangle's own corner.
  EXPECT_EQ(frame.At(20, 30)[0], 255);
}

TEST_F(D3DDrawing, ALostDeviceSkipsFramesUntilItIsReset) {
  auto red_frame = [](WindowWinD3D& w) {
    w.Clear(1, 0, 0, 1);
  };
  OnApp([&] { ovd3d9::LoseDevice(d3d->device); });
  EXPECT_EQ(Draw(red_frame).width, 0) << "no frame while lost";
  // Counted after the skipped frame, so that only what happens once the device is back is
  // measured.
  const int resets = Counts().resets;
  OnApp([&] { ovd3d9::RegainDevice(d3d->device); });
  // Regaining the device only makes a reset possible. Nothing here asks for one: drawing the next
  // frame has to bring it about, exactly once.
  const RgbaImage frame = Draw(red_frame);
  ASSERT_EQ(frame.width, 160) << "the device is reset and draws";
  EXPECT_EQ(frame.At(5, 5)[0], 255);
  EXPECT_EQ(Counts().resets, resets + 1);
  OnApp([&] { EXPECT_TRUE(d3d->swap_chain) << "the swap chain is made again"; });
}

TEST_F(D3DDrawing, TexturesArePowerOfTwoSizedPerLevel) {
  OnApp([&] {
    // 100 x 40 is padded up to 128 x 64 at level 0, and each further level halves that: level 4 is
    // 128 / 16 = 8 by 64 / 16 = 4.
    BitmapPtr bitmap = Keep(MakeBitmap(100, 40, [](int x, int y) { return Argb(x, y, 0); }, Bitmap::kMipmapped));
    struct Case {
      int level, width, height;
    } cases[] = {{0, 128, 64}, {1, 64, 32}, {4, 8, 4}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.level);
      // The caller owns the texture. The pointer frees it at the end of each pass, still on the
      // application thread and while the device exists.
      std::unique_ptr<BitmapTextureInstance> t(d3d->CreateTexture(1, bitmap.get(), c.level));
      auto* texture = static_cast<BitmapTextureWinD3D*>(t.get());
      ASSERT_TRUE(texture && texture->texture());
      EXPECT_EQ(texture->texture_width(), c.width);
      EXPECT_EQ(texture->texture_height(), c.height);
    }
    BitmapPtr pending(new Bitmap(u"http://127.0.0.1/none.png", u"", 64, 64, 0));
    EXPECT_EQ(d3d->CreateTexture(2, pending.get(), 0), nullptr) << "a bitmap still loading has no texture";
  });
}

TEST_F(D3DDrawing, AModeSwitchRebuildsTexturesFromTheirKeptPixels) {
  // Colours step by 8 in x and y, so all 1,024 pixels differ and a shifted or flipped rebuild
  // would show.
  OnApp([&] { Keep(MakeBitmap(32, 32, [](int x, int y) { return Argb(x * 8, y * 8, 128); })); });
  auto draw = [&](WindowWinD3D& w) {
    w.Clear(0, 0, 0, 1);
    w.DrawImage(Quad::FromRect(10, 10, 64, 64), bitmaps[0].get());
  };
  const RgbaImage before = Draw(draw);
  ASSERT_EQ(before.width, 160);
  OnApp([&] {
    // Goes to full screen and back, so both pictures are taken in a window of the same size and
    // can be compared pixel by pixel with no tolerance.
    d3d->SwitchMode(false);
    ASSERT_TRUE(d3d->device);
    EXPECT_FALSE(d3d->parameters.Windowed);
    d3d->SwitchMode(true);
    ASSERT_TRUE(d3d->device);
  });
  const RgbaImage after = Draw(draw);
  EXPECT_EQ(ovtest::CountDifferingPixels(before, after, 0), 0);
}

TEST_F(D3DDrawing, DeviceCreationStepsDownTheMultisampleQualities) {
  scene.reset();
  ovd3d9::Adapter().multisample_quality_levels = 4;
  // The quality-1 and quality-0 devices fail; the one without
  // multisampling is made.
  ovd3d9::Adapter().failing_device_creations = 2;
  // Drops the record of the fixture's first window, so that entry 0 is this scene's first attempt.
  // Failed attempts are recorded too, with made unset.
  ovd3d9::DeviceCreations().clear();
  // Built directly so that its last argument can set the multisampling preference for the new
  // window.
  scene = std::make_unique<ovtest::SoftwareWindowScene>(
      [](WindowController* c) -> WindowWin* { return new WindowWinD3D(c); }, ReadFrame, 64, 32, [] {
        SharedServiceMgr::Instance().localConfig->Set(kPrefGfxMultisampling, u"2", PropertyGroup::kChangeUser);
      });
  // The earlier pointer went with the old scene. The cast holds because the maker above returns a
  // WindowWinD3D.
  OnApp([&] { d3d = static_cast<WindowWinD3D*>(scene->window()); });
  const std::vector<ovd3d9::DeviceCreation>& made = ovd3d9::DeviceCreations();
  // The checks below index the first three entries; later creations are allowed.
  ASSERT_GE(made.size(), 3u);
  EXPECT_EQ(made[0].multisample_type, D3DMULTISAMPLE_NONMASKABLE);
  EXPECT_EQ(made[0].multisample_quality, 1u);
  EXPECT_EQ(made[1].multisample_quality, 0u);
  EXPECT_EQ(made[1].multisample_type, D3DMULTISAMPLE_NONMASKABLE);
  EXPECT_EQ(made[2].multisample_type, D3DMULTISAMPLE_NONE);
  EXPECT_TRUE(made[2].made);
  OnApp([&] { EXPECT_TRUE(d3d->device); });
}

TEST_F(D3DDrawing, CursorTexturesKeepTheHardwareSizeRule) {
  OnApp([&] {
    const std::u16string path = Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/data/openHand.cur");
    HCURSOR cursor = LoadCursorFromFileW(path.c_str());
    ASSERT_TRUE(cursor);
    struct Case {
      bool hardware;
      int texture_height;
    } cases[] = {{true, 64}, {false, 32}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.hardware);
      WindowWinD3D::CursorTexture record;
      ASSERT_EQ(d3d->MakeCursorTexture(cursor, &record, c.hardware), S_OK);
      EXPECT_EQ(record.width, 32);
      EXPECT_EQ(record.texture_height, c.texture_height);
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(record.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
      // Gathers all bits of the rows below the image, so one stray pixel makes it non-zero. With a
      // height of 32 the loop does not run and the check passes trivially.
      uint32_t lower = 0;
      for (int y = 32; y < c.texture_height; ++y) {
        for (int x = 0; x < 32; ++x)
          lower |= static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x];
      }
      record.texture->UnlockRect(0);
      EXPECT_EQ(lower, 0u) << "rows below the cursor are transparent";
      // On success the record holds references that the caller must release, here once for each
      // pass.
      record.texture->Release();
      record.surface->Release();
    }
    WindowWinD3D::CursorTexture none;
    EXPECT_EQ(d3d->MakeCursorTexture(nullptr, &none, true), E_FAIL);
    EXPECT_EQ(none.texture, nullptr);
    DestroyCursor(cursor);
  });
}

TEST_F(D3DDrawing, StereoOutputShowsSideBySideImagesWithTheDriversHeader) {
  // The order matters: the window goes first, then the driver is switched on and the cached
  // Direct3D object dropped, and only then is the runtime probed and a new window opened.
  scene.reset();
  ovtest::RunOnAppThread([] {
    ovp::SetStereoDriverForTesting(true);
    ReleaseCachedDirect3D();
    // The probe asks the driver while it probes the runtime.
    InstallDirect3D9Runtime();
  });
  Open(160, 96);
  void* handle = nullptr;
  OnApp([&] {
    ASSERT_TRUE(d3d->device);
    EXPECT_EQ(d3d->presentation_style, 1) << "stereo wants the exclusive device";
    EXPECT_FALSE(d3d->parameters.Windowed);
    // Kept outside the lambda so that the same handle can be checked again after the frame.
    handle = d3d->stereo_handle;
    ASSERT_NE(handle, nullptr);
    // Shown once by the window already, or not yet: activated either way
    // by the next frame.
  });
  // Left half red, right half blue.
  OnApp([&] {
    // Two pictures of 640 x 100 side by side; set_stereo then marks the bitmap as a pair.
    BitmapPtr pair = Keep(MakeBitmap(1280, 100, [](int x, int) { return x < 640 ? Argb(255, 0, 0) : Argb(0, 0, 255); }));
    pair->set_stereo(true);
  });
  const RgbaImage frame = Draw([&](WindowWinD3D& w) { w.DrawImage(Quad::FromRect(0, 0, 160, 96), bitmaps[0].get()); });
  OnApp([&] {
    EXPECT_TRUE(d3d->IsStereoActive());
    EXPECT_TRUE(ovp::IsStereoHandleActive(handle));
    EXPECT_FLOAT_EQ(ovp::StereoHandleConvergence(handle), 0.329943f);
    IDirect3DSurface9* pair = d3d->stereo_image.side_by_side;
    ASSERT_TRUE(pair);
    D3DSURFACE_DESC desc{};
    pair->GetDesc(&desc);
    // 2 x 630: each 640-pixel half loses 10 columns.
    EXPECT_EQ(desc.Width, 1260u) << "two halves less their eye crop";
    EXPECT_EQ(desc.Height, 101u) << "one row more for the header";
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(pair->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* rows = static_cast<const uint8_t*>(locked.pBits);
    // The image fills rows 0 to 99, so the header starts at row 100, found by pitch because a row
    // may be longer than its pixels.
    const auto* header = reinterpret_cast<const uint32_t*>(rows + 100 * locked.Pitch);
    EXPECT_EQ(header[0], 0x4433564Eu);
    EXPECT_EQ(header[1], 1260u);
    // The header repeats the surface's width, but its height of 100 leaves out the header's own
    // row.
    EXPECT_EQ(header[2], 100u);
    EXPECT_EQ(header[3], 32u);
    EXPECT_EQ(header[4], 2u);
    EXPECT_EQ(header[5], 0xFFFFFFFFu);
    const auto* first = reinterpret_cast<const uint32_t*>(rows);
    // Pixel 10 lies in the left half (0 to 629) and pixel 1250 in the right (630 to 1259). Blue
    // was the source's right half, so the halves have changed places.
    EXPECT_EQ(first[10], 0xFF0000FFu) << "the right picture on the left";
    EXPECT_EQ(first[1250], 0xFFFF0000u) << "the left picture on the right";
    pair->UnlockRect();
  });
  ASSERT_EQ(frame.width, 1920) << "the exclusive back buffer covers the monitor";
  // Blue near the left edge and red near the right of a 1920-pixel frame: the pair is stretched
  // over the whole width in its swapped order.
  EXPECT_EQ(frame.At(10, 10)[2], 255) << "the pair fills the back buffer";
  EXPECT_EQ(frame.At(1900, 10)[0], 255);
  // The window must go before the handles are counted, as its device holds the one under test.
  scene.reset();
  EXPECT_EQ(ovp::LiveStereoHandles(), 0) << "the handle goes with the device";
  // The driver switch, cached object, runtime maker and probe result outlive the window, so they
  // are put back for the tests that follow in the same process.
  ovtest::RunOnAppThread([] {
    ovp::SetStereoDriverForTesting(false);
    ReleaseCachedDirect3D();
    SetDirect3DRuntimeMaker(nullptr);
    GetDirect3DProbe().stereo_available = false;
  });
}

}  // namespace
}  // namespace lumetra
