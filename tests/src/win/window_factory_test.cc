/*
 * Checks which back end Window::Create builds for a graphics preference, and what it falls back to
 * when that back end cannot draw. Each test writes the preference, creates a window through the
 * fixture, then compares the window's kind with the global renderer selection. Some tests replace
 * the back ends with test windows to look at the choice alone; others keep the built-in ones and
 * check the concrete class. Makers, cached Direct3D and the selection outlive a test, so the
 * fixture resets them after each one.
 */
#include "src/win/window_factory.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/preference_keys.h"
#include "src/core/app/screen.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/render_types.h"
#include "src/core/service/system_info.h"
#include "src/win/direct3d_probe.h"
#include "platform/win32/x11_backend.h"
#include "src/win/window_win.h"
#include "src/win/pixomatic_library.h"
#include "src/win/window_pixo.h"
#include "src/win/window_win_d3d.h"
#include "src/win/window_win_gl.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/native_test_window.h"
#include "tests/support/test_window.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

class FixedScreen : public Screen {
 public:
  LmRect GetBounds() override { return LmRect{0, 0, 1024, 768}; }
  int GetColorDepth() override { return 32; }
};

constexpr int kAllKinds[] = {kRendererOpenGl, kRendererDirect3d, kRendererPixoDx, kRendererPixomatic};

class WindowFactory : public ::testing::Test {
 protected:
  void SetUp() override { profile.OpenSettings(); }
  // Clears the state that would carry one test's choice into the next: the makers, the cached
  // Direct3D and the renderer selection.
  void TearDown() override {
    for (int kind : kAllKinds)
      SetBackEndMakerForTesting(kind, nullptr);
    ReleaseCachedDirect3D();
    GetRendererSelection() = RendererSelection();
  }
  void Prefer(const std::u16string& effects) {
    SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, effects, PropertyGroup::kChangeUser);
  }
  // Every kind builds a test window reporting that kind.
  void WithBackEnds(std::vector<int> kinds) {
    // Kinds not listed keep their own maker, which lets a test leave a real back end in place and
    // see it fail.
    for (int kind : kinds) {
      SetBackEndMakerForTesting(kind, [kind](WindowController* controller) {
        return new ovtest::NativeTestWindow(controller, static_cast<RendererKind>(kind));
      });
    }
  }
  // The caller owns the window, and a failed creation comes back as an empty pointer. Windows hold
  // a pointer to the fixture's controller, so they must not outlive the test.
  std::unique_ptr<Window> Create(int mode = kPlacementPopup, HWND host = nullptr) {
    return std::unique_ptr<Window>(
        Window::Create(LmRect{10, 20, 640, 480}, &controller, screen, mode, host));
  }

  ovtest::FreshProfile profile;
  ovtest::TestWindowController controller;
  std::shared_ptr<Screen> screen = std::make_shared<FixedScreen>();
};

TEST_F(WindowFactory, ItBuildsTheChosenKindAndPlacesIt) {
  WithBackEnds({kRendererOpenGl, kRendererDirect3d, kRendererPixoDx, kRendererPixomatic});
  Prefer(u"PixoDX");
  std::unique_ptr<Window> window = Create(kPlacementFullScreen);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->GetRendererKind(), kRendererPixoDx);
  auto* native = static_cast<WindowWin*>(window.get());
  EXPECT_EQ(native->placement_mode, kPlacementFullScreen);
  EXPECT_TRUE(native->popup);
  EXPECT_FALSE(native->embedded);
  EXPECT_EQ(native->screen, screen);
  EXPECT_EQ(native->bounds.x, 10);
  EXPECT_EQ(native->bounds.height, 480);
  EXPECT_EQ(native->controller, &controller);

  // Declared before the embedded window so that it is destroyed after it.
  ovtest::TestWindow host;
  std::unique_ptr<Window> embedded = Create(kPlacementEmbedded, host.hwnd());
  auto* inside = static_cast<WindowWin*>(embedded.get());
  EXPECT_TRUE(inside->embedded);
  EXPECT_EQ(inside->host_window, host.hwnd());
}

TEST_F(WindowFactory, AChangedPreferenceTakesEffectAtTheNextWindow) {
  WithBackEnds({kRendererOpenGl, kRendererDirect3d, kRendererPixoDx, kRendererPixomatic});
  Prefer(u"Direct3D");
  // Discards calls recorded earlier, so the list compared below holds only what the two creations
  // add.
  TakeStartupCalls();
  std::unique_ptr<Window> first = Create();
  EXPECT_EQ(first->GetRendererKind(), kRendererDirect3d);
  std::unique_ptr<Window> again = Create();
  EXPECT_EQ(TakeStartupCalls(), (std::vector<std::string>{"SelectRenderer"}))
      << "the choice is made again only for a new preference text";
  Prefer(u"Pixomatic");
  std::unique_ptr<Window> second = Create();
  EXPECT_EQ(second->GetRendererKind(), kRendererPixomatic);
  EXPECT_EQ(first->GetRendererKind(), kRendererDirect3d) << "windows keep their back end";
}

// No maker is replaced here, so the cast shows that the built-in Direct3D class was made.
TEST_F(WindowFactory, ANamedDirect3DIsTheBuiltInWindowWithADevice) {
  Prefer(u"Direct3D");
  std::unique_ptr<Window> window = Create();
  ASSERT_TRUE(window);
  auto* d3d = dynamic_cast<WindowWinD3D*>(window.get());
  ASSERT_NE(d3d, nullptr);
  d3d->Show();
  EXPECT_NE(d3d->device, nullptr) << "the software device draws even without a display";
  EXPECT_EQ(GetRendererSelection().current_kind, kRendererDirect3d);
}

TEST_F(WindowFactory, WithoutADisplayTheSoftwareRasteriserDraws) {
  Prefer(u"auto");
  std::unique_ptr<Window> window = Create();
  ASSERT_TRUE(window) << "without a display not even OpenGL can draw, the software renderer can";
  EXPECT_NE(dynamic_cast<WindowPixo*>(window.get()), nullptr);
  EXPECT_EQ(window->GetRendererKind(), GetRendererSelection().current_kind);
}

TEST_F(WindowFactory, WithNoBackEndThereIsNoWindow) {
  // With no library at this path the software back end cannot load either, which removes the last
  // choice. The path appearing in the load error shows that loading was tried.
  SetPixomaticPathForTesting("/nonexistent/libpixomatic.so");
  Prefer(u"auto");
  EXPECT_EQ(Create(), nullptr) << "no OpenGL, Direct3D not taken automatically, no software library";
  EXPECT_NE(PixomaticLoadError().find("/nonexistent/libpixomatic.so"), std::string::npos);
  SetPixomaticPathForTesting("");
}

TEST_F(WindowFactory, TheAutomaticChoicePicksOpenGLWhereAContextCanBeMade) {
  ovtest::XServer server(320, 240);
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  for (const char16_t* preference : {u"auto", u"OpenGL"}) {
    Prefer(preference);
    // Each window is destroyed at the end of its pass through the loop, before the X back end is
    // uninstalled.
    std::unique_ptr<Window> window = Create();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetRendererKind(), kRendererOpenGl);
    EXPECT_NE(dynamic_cast<WindowWinGL*>(window.get()), nullptr);
    EXPECT_EQ(GetRendererSelection().current_kind, kRendererOpenGl);
    // Both preferences lead to OpenGL, but only "auto" counts as selected automatically. The
    // u16string makes this a comparison of text, not of pointers.
    EXPECT_EQ(GetRendererSelection().autoselected, preference == std::u16string(u"auto"));
  }
  ovtest::PinGlDrivers();
  ovp::UninstallX11Backend();
}

// No display at all, or one without GLX: no context can be made, so the
// choice falls back to the software back end instead of opening a window
// that cannot draw.
class WindowFactoryWithoutOpenGL : public WindowFactory, public ::testing::WithParamInterface<bool> {};

// The parameter is false for no display and true for an X server started without GLX; both must
// give the same results.
TEST_P(WindowFactoryWithoutOpenGL, TheChoiceFallsBackCleanly) {
  std::unique_ptr<ovtest::XServer> server;
  if (GetParam()) {
    server = std::make_unique<ovtest::XServer>(320, 240, std::vector<std::string>{"-extension", "GLX"});
    ASSERT_TRUE(server->ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server->display()));
  }
  // OpenGL keeps its real maker, so the fallback follows from a real failure to make a context.
  WithBackEnds({kRendererPixoDx, kRendererPixomatic});
  Prefer(u"auto");
  std::unique_ptr<Window> automatic = Create();
  ASSERT_TRUE(automatic);
  EXPECT_EQ(automatic->GetRendererKind(), kRendererPixomatic);
  EXPECT_EQ(GetRendererSelection().current_kind, kRendererPixomatic) << "the test found no OpenGL";

  // With "auto" the selection itself moved to Pixomatic. With OpenGL named, the selection stays on
  // OpenGL and only the window built differs, so the two values disagree from here on.
  Prefer(u"OpenGL");
  std::unique_ptr<Window> asked = Create();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->GetRendererKind(), kRendererPixoDx) << "the first software kind after OpenGL";
  EXPECT_EQ(GetRendererSelection().current_kind, kRendererOpenGl) << "the choice itself stands";
  // What client information and the usage log report is the back end that
  // draws, not the one asked for.
  const SystemInfo& info = SystemInfo::Instance();
  EXPECT_EQ(info.renderer, kRendererPixoDx);
  EXPECT_EQ(GetRendererName(info.renderer), u"PixomaticDX");
  EXPECT_EQ(info.renderer_info.gpu_vendor(), "PixoDX");
  EXPECT_EQ(info.renderer_info.renderer_version(), "Pixomatic 2");
  // Both windows go before the X back end is uninstalled; left to the end of the scope, they would
  // outlive it.
  automatic.reset();
  asked.reset();
  // The run without a display installed no X back end, so it has none to remove.
  if (server) {
    ovtest::PinGlDrivers();
    ovp::UninstallX11Backend();
  }
}

INSTANTIATE_TEST_SUITE_P(NoDisplayOrNoGlx, WindowFactoryWithoutOpenGL, ::testing::Values(false, true));

}  // namespace
}  // namespace lumetra
