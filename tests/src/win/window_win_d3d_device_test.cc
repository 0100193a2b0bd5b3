// The Direct3D back end's device life beyond drawing: the three cursor
// styles with their textures (mask rules, the device cursor's table of
// system shapes, the sprite drawn at the pointer), the pointer messages,
// the deactivation rule of full screen, frames without a device, the
// full-screen toggle, what Present answers, and the textures' partial
// uploads and read-back.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9_testing.h"
#include "platform/nvapi/nvapi.h"
#include "platform/win32/icons.h"
#include "platform/win32/user.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/service/system_info.h"
#include "src/win/bitmap_texture_win_d3d.h"
#include "src/win/direct3d9_runtime.h"
#include "src/win/direct3d_probe.h"
#include "src/win/frame_capture.h"
#include "src/win/window_win_d3d.h"
#include "tests/support/app_thread.h"
#include "tests/support/d3d_window_test.h"
#include "tests/support/drawing_scenes.h"
#include "tests/support/golden_image.h"
#include "tests/support/software_window_scene.h"
#include "tests/support/test_window_controller.h"

namespace lumetra {
namespace {

using ovtest::Argb;
using ovtest::MakeBitmap;
using ovtest::RgbaImage;

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr DWORD kIntel = 0x8086;

// The pixel at (x, y) of a cursor record's texture.
uint32_t TexelOf(const WindowWinD3D::CursorTexture& record, int x, int y) {
  D3DLOCKED_RECT locked{};
  if (!record.texture || record.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
    return 0xDEADBEEF;
  const uint32_t value = static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x];
  record.texture->UnlockRect(0);
  return value;
}

uint32_t SurfacePixel(IDirect3DSurface9* surface, int x, int y) {
  D3DLOCKED_RECT locked{};
  if (!surface || surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
    return 0xDEADBEEF;
  const uint32_t value = static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x];
  surface->UnlockRect();
  return value;
}

class D3DDevice : public ovtest::D3DWindowTest {
 protected:
  // An exclusive full-screen device, as the style of the older systems
  // (or stereo) makes one.
  void GoExclusive() {
    OnApp([&] {
      d3d->presentation_style = 1;
      d3d->SwitchMode(false);
      ASSERT_TRUE(d3d->device);
      ASSERT_FALSE(d3d->parameters.Windowed);
    });
  }
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    LRESULT result = 0;
    OnApp([&] { result = SendMessageW(d3d->native_window, msg, w, l); });
    return result;
  }
  ovd3d9::CursorState Cursor() {
    ovd3d9::CursorState state;
    OnApp([&] { state = ovd3d9::GetCursorState(d3d->device); });
    return state;
  }
};

TEST_F(D3DDevice, CursorTexturesFollowTheMaskRules) {
  Open();
  OnApp([&] {
    struct Probe {
      int x, y;
      uint32_t expected;
    };
    struct Case {
      const char* what;
      HCURSOR cursor;
      int hot_x, hot_y;
      std::vector<Probe> probes;
    } cases[] = {
        // Monochrome: the lower half of the mask is the image. Black and
        // white are opaque, the rest transparent.
        {"arrow", LoadCursorW(nullptr, IDC_ARROW), 0, 0,
         {{0, 0, kOpaqueBlack}, {1, 2, kOpaqueWhite}, {2, 4, kOpaqueWhite}, {20, 20, 0}, {1, 0, 0}}},
        // Inverting pixels are shown white.
        {"i-beam", LoadCursorW(nullptr, IDC_IBEAM), 4, 8,
         {{0, 0, kOpaqueWhite}, {3, 5, kOpaqueWhite}, {3, 0, 0}, {0, 5, 0}}},
        {"size all", LoadCursorW(nullptr, IDC_SIZEALL), 10, 10, {{10, 0, kOpaqueBlack}, {10, 1, kOpaqueWhite}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      WindowWinD3D::CursorTexture record;
      ASSERT_EQ(d3d->MakeCursorTexture(c.cursor, &record, false), S_OK);
      EXPECT_EQ(record.width, 32);
      EXPECT_EQ(record.texture_height, 32) << "half of the stacked mask";
      EXPECT_EQ(record.hotspot_x, c.hot_x);
      EXPECT_EQ(record.hotspot_y, c.hot_y);
      for (const Probe& p : c.probes)
        EXPECT_EQ(TexelOf(record, p.x, p.y), p.expected) << p.x << "," << p.y;
      EXPECT_EQ(SurfacePixel(record.surface, 0, 0), TexelOf(record, 0, 0)) << "the surface is the same";
      record.texture->Release();
      record.surface->Release();
    }
    // A colour cursor: its visible pixels opaque, the rest transparent.
    const std::u16string path = Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/data/openHand.cur");
    HCURSOR hand = LoadCursorFromFileW(path.c_str());
    ASSERT_TRUE(hand);
    WindowWinD3D::CursorTexture record;
    ASSERT_EQ(d3d->MakeCursorTexture(hand, &record, false), S_OK);
    const std::shared_ptr<const ovp::IconImage> image = ovp::GetIconImage(hand);
    int opaque = 0, transparent = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const uint32_t texel = TexelOf(record, x, y);
        const bool visible = (image->pixels[static_cast<size_t>(y) * 32 + x] >> 24) != 0;
        if (visible) {
          opaque += (texel >> 24) == 0xFF;
        } else {
          transparent += texel == 0;
        }
      }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(opaque + transparent, 32 * 32);
    record.texture->Release();
    record.surface->Release();
    DestroyCursor(hand);
    // A shape with no image gets no texture.
    WindowWinD3D::CursorTexture none;
    EXPECT_EQ(d3d->MakeCursorTexture(LoadCursorW(nullptr, IDC_WAIT), &none, true), E_FAIL);
    EXPECT_EQ(none.texture, nullptr);
  });
}

TEST_F(D3DDevice, EachCursorStyleShowsAPointer) {
  // Windowed: the system cursor of the kind.
  Open();
  OnApp([&] {
    EXPECT_EQ(d3d->cursor_style, 0);
    d3d->SetCursor(kCursorIBeam);
    EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
  });
  // The message sets the system cursor of the kind.
  OnApp([] { ::SetCursor(nullptr); });
  EXPECT_EQ(Send(WM_SETCURSOR), 1);
  OnApp([&] { EXPECT_EQ(::GetCursor(), LoadCursorW(nullptr, IDC_IBEAM)); });
  scene.reset();

  // Exclusive full screen on an Intel adapter: the device cursor, made
  // from the system's shapes, the two hands included.
  ovd3d9::Adapter().vendor_id = kIntel;
  Open();
  GoExclusive();
  OnApp([&] {
    EXPECT_EQ(d3d->cursor_style, 1);
    for (const WindowWinD3D::CursorTexture& record : d3d->cursor_textures) {
      ASSERT_NE(record.texture, nullptr);
      EXPECT_EQ(record.texture_height, 64) << "the hardware size of a 32 x 32 cursor";
      EXPECT_EQ(TexelOf(record, 0, 40), 0u) << "its lower half transparent";
    }
    d3d->SetCursor(kCursorOpenHand);
    const ovd3d9::CursorState state = ovd3d9::GetCursorState(d3d->device);
    EXPECT_EQ(state.image, d3d->cursor_textures[kCursorOpenHand].surface);
    EXPECT_EQ(state.hot_x, 10u) << "the size-all shape stands for the open hand";
    EXPECT_EQ(SurfacePixel(state.image, 10, 1), kOpaqueWhite);
    EXPECT_TRUE(state.shown);
    d3d->SetCursor(kCursorArrow);
    EXPECT_EQ(ovd3d9::GetCursorState(d3d->device).image, d3d->cursor_textures[kCursorArrow].surface);
  });
  // The window hides the system pointer and shows the device's.
  EXPECT_EQ(Send(WM_SETCURSOR), 1);
  OnApp([&] { EXPECT_EQ(::GetCursor(), nullptr); });
  EXPECT_TRUE(Cursor().shown);
  // The pointer's moves go to the device cursor at once.
  OnApp([] { SetCursorPos(300, 200); });
  Send(WM_MOUSEMOVE);
  EXPECT_EQ(Cursor().x, 300);
  EXPECT_EQ(Cursor().y, 200);
  OnApp([&] { EXPECT_FALSE(d3d->cursor_dirty) << "the device draws this cursor itself"; });
}

TEST_F(D3DDevice, TheSpriteCursorIsDrawnAtThePointerOverTheFrame) {
  // The two hands are the installation's cursor files.
  ovtest::RunOnAppThread([] {
    SetResourcePathResolver([](const std::u16string& name) {
      return JoinPath(Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/data"), name);
    });
  });
  ovtest::RunOnAppThread([] {
    ovp::SetStereoDriverForTesting(true);
    ReleaseCachedDirect3D();
    InstallDirect3D9Runtime();
  });
  // A full-screen window covers its monitor, as the exclusive device does.
  Open();
  int monitor_width = 0, monitor_height = 0;
  OnApp([&] {
    monitor_width = d3d->monitor_width;
    monitor_height = d3d->monitor_height;
  });
  scene.reset();
  Open(monitor_width, monitor_height);
  OnApp([&] {
    ASSERT_TRUE(d3d->device);
    ASSERT_FALSE(d3d->parameters.Windowed);
    // Full-screen placement with stereo: the sprite style.
    d3d->placement_mode = kPlacementFullScreen;
    d3d->Restore();
    EXPECT_EQ(d3d->cursor_style, 2);
    for (const WindowWinD3D::CursorTexture& record : d3d->cursor_textures)
      EXPECT_NE(record.texture, nullptr);
    EXPECT_EQ(d3d->cursor_textures[kCursorArrow].texture_height, 32) << "no hardware size";
    SetCursorPos(40, 30);
  });
  EXPECT_EQ(Send(WM_SETCURSOR), 1);
  EXPECT_FALSE(Cursor().shown) << "the device cursor stays hidden";
  // In one task, so that no paint comes between.
  OnApp([&] {
    d3d->redraw_needed = false;
    SendMessageW(d3d->native_window, WM_MOUSEMOVE, 0, 0);
    EXPECT_TRUE(d3d->cursor_dirty);
    EXPECT_TRUE(d3d->redraw_needed) << "a moved sprite needs a frame";
  });
  // The frame, then the sprite over it: read after presenting, in one task
  // so that no other paint comes between.
  RgbaImage shown;
  auto present_and_read = [&] {
    OnApp([&] {
      ASSERT_TRUE(d3d->BeginFrame());
      d3d->Clear(0, 0.5f, 0, 1);
      d3d->Present();
      FramePixels pixels;
      ASSERT_TRUE(ReadDirect3DFrame(d3d, &pixels));
      shown.width = pixels.width;
      shown.height = pixels.height;
      shown.pixels = pixels.rgba;
    });
  };
  present_and_read();
  ASSERT_GT(shown.width, 60);
  // The arrow's tip (black) at the pointer, its white body below it, the
  // frame's green elsewhere.
  // Sampled with filtering: near black and near white.
  for (int c = 0; c < 3; ++c)
    EXPECT_LT(shown.At(40, 30)[c], 48) << c;
  EXPECT_GT(shown.At(41, 33)[0], 200);
  EXPECT_EQ(shown.At(60, 80)[1], 127);
  EXPECT_EQ(shown.At(60, 80)[0], 0);
  // The pointer left the window: no sprite.
  OnApp([&] {
    d3d->redraw_needed = false;
    SendMessageW(d3d->native_window, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(d3d->cursor_dirty);
    EXPECT_TRUE(d3d->redraw_needed);
  });
  present_and_read();
  EXPECT_EQ(shown.At(41, 33)[1], 127);
}

TEST_F(D3DDevice, DeactivationLeavesFullScreenOnlyAfterAFrameWasShown) {
  Open();
  auto* controller = static_cast<ovtest::TestWindowController*>(d3d->controller);
  // The switch to the exclusive device deactivates the window before any
  // frame is shown (all in one task, so that no paint comes between): that
  // must not end full screen.
  OnApp([&] {
    d3d->placement_mode = kPlacementFullScreen;
    d3d->presentation_style = 1;
    d3d->SwitchMode(false);
    ASSERT_FALSE(d3d->parameters.Windowed);
    EXPECT_FALSE(d3d->presented_since_switch);
    EXPECT_EQ(SendMessageW(d3d->native_window, WM_ACTIVATE, WA_INACTIVE, 0), 1);
  });
  EXPECT_EQ(controller->full_screen_toggles, 0);
  scene->Frame([](WindowWin& w) { w.Clear(0, 0, 0, 1); });
  OnApp([&] { EXPECT_TRUE(d3d->presented_since_switch); });
  Send(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_EQ(controller->full_screen_toggles, 1) << "a later deactivation leaves full screen";
  // Activated again while windowed, the older systems' style goes back to
  // the exclusive device.
  OnApp([&] {
    d3d->placement_mode = kPlacementFullScreen;
    d3d->SwitchMode(true);
    ASSERT_TRUE(d3d->parameters.Windowed);
  });
  Send(WM_ACTIVATE, WA_ACTIVE);
  OnApp([&] { EXPECT_FALSE(d3d->parameters.Windowed); });
}

TEST_F(D3DDevice, WithoutADeviceFramesAreSkipped) {
  ovd3d9::Adapter().failing_device_creations = 1000;
  ovd3d9::DeviceCreations().clear();
  Open();
  OnApp([&] {
    ASSERT_EQ(d3d->device, nullptr);
    EXPECT_EQ(d3d->Present(), D3DERR_INVALIDCALL) << "nothing to present without a device";
  });
  // The newer systems' style: the out-of-memory notice, frames skipped.
  EXPECT_EQ(scene->Frame([](WindowWin& w) { w.Clear(1, 0, 0, 1); }).width, 0);
  OnApp([&] { EXPECT_TRUE(d3d->suspended) << "the notice was shown"; });
  // The older systems' style tries the other kind of device each frame.
  OnApp([&] {
    d3d->suspended = false;
    d3d->presentation_style = 1;
  });
  const size_t tries = ovd3d9::DeviceCreations().size();
  EXPECT_EQ(scene->Frame([](WindowWin& w) { w.Clear(1, 0, 0, 1); }).width, 0);
  EXPECT_GT(ovd3d9::DeviceCreations().size(), tries);
  OnApp([&] { EXPECT_FALSE(d3d->suspended); });
  // Once a device can be made again, it draws.
  ovd3d9::Adapter().failing_device_creations = 0;
  scene->Frame([](WindowWin& w) { w.Clear(1, 0, 0, 1); });
  OnApp([&] { EXPECT_TRUE(d3d->device); });
  EXPECT_GT(scene->Frame([](WindowWin& w) { w.Clear(1, 0, 0, 1); }).width, 0);
}

TEST_F(D3DDevice, ToggleFullScreenSwitchesTheDeviceInTheExclusiveStyle) {
  Open();
  OnApp([&] {
    // The newer systems' style keeps its windowed device.
    d3d->ToggleFullScreen();
    EXPECT_EQ(d3d->placement_mode, kPlacementFullScreen);
    EXPECT_TRUE(d3d->parameters.Windowed);
    EXPECT_FALSE(d3d->toggling);
    d3d->ToggleFullScreen();
    // The older systems' style: exclusive in full screen, windowed out of it.
    d3d->presentation_style = 1;
    d3d->ToggleFullScreen();
    EXPECT_EQ(d3d->placement_mode, kPlacementFullScreen);
    ASSERT_TRUE(d3d->device);
    EXPECT_FALSE(d3d->parameters.Windowed);
    EXPECT_EQ(d3d->swap_chain, nullptr);
    d3d->ToggleFullScreen();
    EXPECT_NE(d3d->placement_mode, kPlacementFullScreen);
    EXPECT_TRUE(d3d->parameters.Windowed);
    EXPECT_NE(d3d->swap_chain, nullptr);
  });
  EXPECT_GT(scene->Frame([](WindowWin& w) { w.Clear(0, 0, 1, 1); }).width, 0);
}

TEST_F(D3DDevice, PresentAnswersWhetherTheFrameWasShown) {
  Open();
  OnApp([&] {
    ASSERT_TRUE(d3d->BeginFrame());
    d3d->Clear(0, 0, 0, 1);
    EXPECT_EQ(d3d->Present(), D3D_OK);
    // Lost between the frame's start and its presenting: the frame is
    // drawn again once the device is back.
    ASSERT_TRUE(d3d->BeginFrame());
    ovd3d9::LoseDevice(d3d->device);
    d3d->redraw_needed = false;
    EXPECT_EQ(d3d->Present(), D3DERR_DEVICELOST);
    EXPECT_TRUE(d3d->redraw_needed);
    ovd3d9::RegainDevice(d3d->device);
  });
  EXPECT_EQ(scene->Frame([](WindowWin& w) { w.Clear(0, 0, 1, 1); }).width, 160);
}

TEST_F(D3DDevice, RecordsItsDirectXVersionForClientInformation) {
  Open();
  OnApp([&] {
    const ClientInfo::RendererInfo& info = SystemInfo::Instance().renderer_info;
    EXPECT_EQ(SystemInfo::Instance().renderer, kRendererDirect3d);
    EXPECT_EQ(info.renderer_version(), "4.09.00.0904");
    EXPECT_TRUE(info.has_max_vshader_version());
    EXPECT_FALSE(info.gpu_vendor().empty());
  });
}

TEST_F(D3DDevice, TexturesUploadTheirDirtyRectanglesAndReadBack) {
  Open();
  OnApp([&] {
    BitmapPtr bitmap = MakeBitmap(64, 64, [](int, int) { return Argb(10, 20, 30); }, Bitmap::kMipmapped);
    bitmaps.push_back(bitmap);
    std::unique_ptr<BitmapTextureInstance> t(d3d->CreateTexture(1, bitmap.get(), 1));
    auto* texture = static_cast<BitmapTextureWinD3D*>(t.get());
    ASSERT_TRUE(texture && texture->texture());
    ASSERT_TRUE(texture->Update(LmRect{0, 0, 64, 64}));
    // Level 1 is 32 x 32: the level-0 rectangle (10, 10, 5, 5) is its
    // (5, 5) to (7, 7), two rows of two pixels.
    const std::shared_ptr<BitmapBufferBase>& level = bitmap->GetLevelBuffer(1);
    ASSERT_TRUE(level);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x)
        level->Row(y)[x] = 0xFF00FF00u;
    }
    ASSERT_TRUE(texture->Update(LmRect{10, 10, 5, 5}));
    auto texel = [&](int x, int y) {
      D3DLOCKED_RECT locked{};
      EXPECT_EQ(texture->texture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
      const uint32_t v = static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x];
      texture->texture()->UnlockRect(0);
      return v;
    };
    EXPECT_EQ(texel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(texel(6, 6), 0xFF00FF00u);
    EXPECT_NE(texel(7, 7), 0xFF00FF00u) << "outside the rectangle nothing moved";
    EXPECT_NE(texel(4, 5), 0xFF00FF00u);
    // Read back: the level's pixels as the texture holds them.
    const std::shared_ptr<BitmapBufferBase> read = texture->ReadPixels();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width(), 32);
    EXPECT_EQ(read->height(), 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(read->Row(y)[x], texel(x, y)) << x << "," << y;
    }
  });
}

}  // namespace
}  // namespace lumetra
