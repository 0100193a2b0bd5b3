// The software back ends on libpixomatic.so, loaded with dlopen: the scenes
// of the OpenGL drawing tests against goldens of their own and within a
// small tolerance of the OpenGL pictures; the vertex stream's flushes and
// the blend calls counted by the library; the frame buffer's size; the
// Direct3D presentation; and a library that is missing.

#include <dlfcn.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_testing.h"
#include "platform/pixomatic/pixomatic.h"
#include "platform/win32/user.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/texture_limits.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/direct3d_probe.h"
#include "src/win/frame_capture.h"
#include "src/win/pixomatic_library.h"
#include "src/win/window_pixo.h"
#include "src/win/window_pixo_dx.h"
#include "tests/support/app_thread.h"
#include "tests/support/drawing_scenes.h"
#include "tests/support/golden_image.h"
#include "tests/support/software_window_scene.h"

namespace lumetra {
namespace {

using ovtest::RgbaImage;

using ovtest::Argb;
using ovtest::MakeBitmap;
using ovtest::Rgba;

constexpr auto ReadFrame = ovtest::ReadSoftwareFrameInto;

// The library's own counters, found in the copy the back end loaded.
PixoStatistics Statistics() {
  // Value-initialised, so a caller gets all zeros when the library is not loaded or lacks the
  // function.
  PixoStatistics s{};
  // RTLD_NOLOAD gives a handle only when the library is already in the process. A plain dlopen
  // could bring in a copy that no window draws with, and its counters would say nothing.
  void* library = dlopen(PixomaticPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library)
    return s;
  if (auto get = reinterpret_cast<decltype(&_PixoGetStatistics)>(dlsym(library, "_PixoGetStatistics")))
    get(&s);
  // A successful dlopen adds a reference even with RTLD_NOLOAD. This gives back that one only.
  dlclose(library);
  return s;
}

// Called just before the frame to be measured, so that earlier drawing is not in the counts.
// Without a loaded library it does nothing.
void ResetStatistics() {
  void* library = dlopen(PixomaticPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library)
    return;
  if (auto reset = reinterpret_cast<decltype(&_PixoResetStatistics)>(dlsym(library, "_PixoResetStatistics")))
    reset();
  dlclose(library);
}

class PixoDrawing : public ::testing::Test {
 protected:
  void SetUp() override { Open(false); }
  // A test that wants the other window class resets the scene first and calls this again, which
  // also points pixo at the new window.
  void Open(bool through_direct3d) {
    scene = std::make_unique<ovtest::SoftwareWindowScene>(
        [through_direct3d](WindowController* c) -> WindowWin* {
          if (through_direct3d)
            return new WindowPixoDX(c);
          return new WindowPixo(c);
        },
        ReadFrame, 160, 96, [] { SetPowerOfTwoTextures(1); });
    // Both classes made above are WindowPixo, so the cast holds for either.
    OnApp([&] { pixo = static_cast<WindowPixo*>(scene->window()); });
  }
  void TearDown() override {
    // Goes through RunOnAppThread rather than OnApp, because a test may already have reset the
    // scene and OnApp needs one.
    ovtest::RunOnAppThread([&] { bitmaps.clear(); });
    scene.reset();
    // The setting outlives the scene, so it is put back for the tests that follow.
    ovtest::RunOnAppThread([] { SetPowerOfTwoTextures(0); });
  }
  // Returns the picture of one frame, with width 0 when no frame was drawn.
  RgbaImage Draw(const std::function<void(WindowPixo&)>& draw) {
    return scene->Frame([&](WindowWin& w) { draw(static_cast<WindowPixo&>(w)); });
  }
  void OnApp(const std::function<void()>& fn) { scene->OnApp(fn); }
  // Holds a reference until TearDown, since the drawing calls take raw pointers.
  BitmapPtr Keep(BitmapPtr bitmap) {
    bitmaps.push_back(bitmap);
    return bitmap;
  }

  std::unique_ptr<ovtest::SoftwareWindowScene> scene;
  // Borrowed from the scene: it dangles once the scene is reset, until Open sets it again.
  WindowPixo* pixo = nullptr;
  std::vector<BitmapPtr> bitmaps;
};

TEST_F(PixoDrawing, TheLibraryLoadsAndTheFrameBufferCoversTheScreen) {
  OnApp([&] {
    // A failed ASSERT leaves only this lambda; the test goes on after OnApp.
    ASSERT_TRUE(IsPixomaticLoaded());
    EXPECT_TRUE(PixomaticLoadError().empty()) << PixomaticLoadError();
    ASSERT_TRUE(pixo->frame_buffer);
    EXPECT_EQ(pixo->frame_buffer->width, 1920) << "the screen's width, not the window's";
    EXPECT_EQ(pixo->frame_buffer->height, 1200);
    EXPECT_EQ(pixo->GetRendererKind(), kRendererPixomatic);
  });
  const RgbaImage frame = Draw([](WindowPixo& w) { w.Clear(0, 1, 0, 1); });
  EXPECT_EQ(frame.width, 160) << "the viewport is the window";
  // The last pixel of the 160 x 96 window, green channel: the clear reached the far corner.
  EXPECT_EQ(frame.At(159, 95)[1], 255);
}

TEST_F(PixoDrawing, SolidQuadsMatchTheOpenGLPicture) {
  const RgbaImage frame = Draw([](WindowPixo& w) { ovtest::DrawSolidScene(w); });
  ASSERT_EQ(frame.width, 160);
  // Every blend mode has its own factors here, as in OpenGL.
  EXPECT_TRUE(ovtest::MatchesGoldenAndOpenGL("pixo_solid", "gl_solid", frame, 0.01));
}

TEST_F(PixoDrawing, GradientsMatchTheOpenGLPicture) {
  const RgbaImage frame = Draw([](WindowPixo& w) { ovtest::DrawGradientScene(w); });
  EXPECT_TRUE(ovtest::MatchesGoldenAndOpenGL("pixo_gradient", "gl_gradient", frame, 0.005));
}

TEST_F(PixoDrawing, ImagesMatchTheOpenGLPicture) {
  OnApp([&] {
    for (BitmapPtr& b : ovtest::MakeImageSceneBitmaps())
      Keep(b);
  });
  const RgbaImage frame = Draw([&](WindowPixo& w) { ovtest::DrawImageScene(w, bitmaps); });
  EXPECT_TRUE(ovtest::MatchesGoldenAndOpenGL("pixo_image", "gl_image", frame, 0.02));
}

TEST_F(PixoDrawing, ImageQuadsAreStreamedUntilTheStreamIsFullOrTheTextureChanges) {
  OnApp([&] { Keep(MakeBitmap(8, 8, [](int x, int) { return Argb(x * 30, 0, 0); })); });
  ResetStatistics();
  Draw([&](WindowPixo& w) {
    // Four vertices a quad make 280 in all. The stream is flushed at 256, after 64 quads, and the
    // 6 quads left give the 24 of the second draw.
    for (int i = 0; i < 70; ++i)
      w.DrawImage(Quad::FromRect(static_cast<float>(i), 0, 8, 8), bitmaps[0].get());
  });
  PixoStatistics s = Statistics();
  EXPECT_EQ(s.stream_draws, 2);
  // The newest draw is at index 63 and older ones lie below it, so the full batch is at 62.
  EXPECT_EQ(s.last_counts[62], 256);
  EXPECT_EQ(s.last_counts[63], 24);

  // A solid quad between two image quads of one texture: the first is drawn,
  // the texture unbound for the solid one and bound again (it is still
  // bound from the frame before).
  ResetStatistics();
  Draw([&](WindowPixo& w) {
    w.DrawImage(Quad::FromRect(0, 0, 8, 8), bitmaps[0].get());
    w.DrawSolidQuad(Quad::FromRect(10, 0, 8, 8));
    w.DrawImage(Quad::FromRect(20, 0, 8, 8), bitmaps[0].get());
  });
  s = Statistics();
  EXPECT_EQ(s.stream_draws, 2);
  EXPECT_EQ(s.immediate_draws, 1);
  EXPECT_EQ(s.texture_sets, 2);
  // Immediate draws are in this list too: the solid quad is at 62 and the second image quad at 63,
  // which puts the first at 61.
  EXPECT_EQ(s.last_counts[61], 4) << "the first image quad, drawn before the solid one";
}

TEST_F(PixoDrawing, BlendingIsSwitchedOnlyWhenItChanges) {
  ResetStatistics();
  Draw([&](WindowPixo& w) {
    // The first copy mode disables blending and the second changes nothing. Add enables it, and
    // premultiplied finds it already on, so one disable and one enable are counted.
    w.SetBlendMode(kBlendCopy);
    w.SetBlendMode(kBlendCopy);
    EXPECT_FALSE(w.blending);
    w.SetBlendMode(kBlendAdd);
    EXPECT_TRUE(w.blending);
    w.SetBlendMode(kBlendPremultiplied);
  });
  const PixoStatistics s = Statistics();
  EXPECT_EQ(s.blend_disables, 1);
  EXPECT_EQ(s.blend_enables, 1);
}

TEST_F(PixoDrawing, TheDirect3DPresentationCopiesTheFrameIntoItsSwapChain) {
  scene.reset();
  ovtest::RunOnAppThread([] {
    ovd3d9::ResetAdapter();
    // A Direct3D object kept from before would otherwise be used in place of the runtime installed
    // next.
    ReleaseCachedDirect3D();
    InstallDirect3D9Runtime();
  });
  Open(true);
  auto* dx = static_cast<WindowPixoDX*>(pixo);
  OnApp([&] {
    ASSERT_TRUE(dx->device);
    ASSERT_TRUE(dx->swap_chain && dx->surface);
    EXPECT_EQ(dx->GetRendererKind(), kRendererPixoDx);
  });
  int presents = 0;
  OnApp([&] {
    // The window's own first paint would be one more frame, at a moment of
    // the machine's choosing: the test's frame is the only one.
    ValidateRect(dx->native_window, nullptr);
    // The baseline for the count after the frame, as presents made while the window opened are
    // already in it.
    presents = ovd3d9::GetDeviceCounts(dx->device).presents;
  });
  Draw([](WindowPixo& w) { w.Clear(0, 0, 1, 1); });
  OnApp([&] {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(dx->surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t corner = static_cast<const uint32_t*>(locked.pBits)[0];
    dx->surface->UnlockRect();
    // The blue clear as ARGB: alpha FF, red 00, green 00, blue FF.
    EXPECT_EQ(corner, 0xFF0000FFu) << std::hex << corner;
    EXPECT_EQ(ovd3d9::GetDeviceCounts(dx->device).presents, presents + 1);
    ovd3d9::LoseDevice(dx->device);
  });
  EXPECT_EQ(Draw([](WindowPixo& w) { w.Clear(1, 0, 0, 1); }).width, 0) << "no frame while lost";
  OnApp([&] { ovd3d9::RegainDevice(dx->device); });
  EXPECT_EQ(Draw([](WindowPixo& w) { w.Clear(1, 0, 0, 1); }).width, 160);
  OnApp([&] {
    EXPECT_EQ(ovd3d9::GetDeviceCounts(dx->device).resets, 2) << "once when made, once after the loss";
    EXPECT_TRUE(dx->swap_chain);
  });
  // The window goes before the runtime it draws with is released; dx and pixo dangle from here.
  scene.reset();
  ovtest::RunOnAppThread([] {
    ReleaseCachedDirect3D();
    SetDirect3DRuntimeMaker(nullptr);
  });
}

TEST(PixoLibrary, AMissingLibraryLeavesTheWindowBlankWithoutCrashing) {
  // Set before the window is made, so that its attempt to load the library uses this path. The
  // fixture is not used because its SetUp would open a window first.
  ovtest::RunOnAppThread([] { SetPixomaticPathForTesting("/nonexistent/libpixomatic.so"); });
  {
    ovtest::SoftwareWindowScene scene([](WindowController* c) -> WindowWin* { return new WindowPixo(c); },
                                      ReadFrame, 64, 32);
    scene.OnApp([&] {
      auto* w = static_cast<WindowPixo*>(scene.window());
      EXPECT_EQ(w->frame_buffer, nullptr);
      EXPECT_FALSE(w->BeginFrame());
      EXPECT_NE(PixomaticLoadError().find("cannot load"), std::string::npos) << PixomaticLoadError();
    });
    EXPECT_EQ(scene.Frame([](WindowWin& w) { w.Clear(1, 1, 1, 1); }).width, 0);
  }
  // Runs after the block above has destroyed the scene. The path is shared by the whole process
  // and would otherwise stay set for later tests.
  ovtest::RunOnAppThread([] { SetPixomaticPathForTesting(""); });
}

}  // namespace
}  // namespace lumetra
