// The tab page's wall on a real X server: the wall's native window is a
// child of the window the tab gives the control, shown there, and gone
// with everything the server held for it once the tab closes.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/browser.h"
#include "platform/browser/html_document.h"
#include "platform/browser/object_host.h"
#include "platform/browser/tab.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/url.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/render_types.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/plugin.h"
#include "src/ie/plugin_ie.h"
#include "src/win/renderer_choice.h"
#include "src/win/window_factory.h"
#include "src/win/window_win.h"
#include "tests/support/app_thread.h"
#include "tests/support/browser_visit.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/native_test_window.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/temp_home.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

// SetUp replaces the maker of each kind listed here and TearDown puts each back, so a kind missing
// from the list would get its usual window.
constexpr int kAllKinds[] = {kRendererOpenGl, kRendererDirect3d, kRendererPixoDx,
                             kRendererPixomatic};

// Windows here are real ones on a private X server. Start-up goes from the server to the window
// backend to the tabs, and TearDown undoes it from the tabs backwards.
class TabPageOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(server_.ok());
    // The shared services start (and probe the drivers) before the X
    // server is in use: the wall's renderer is named below. As a client that
    // has run here before: no welcome page opens a tab.
    ovtest::RecordInstalledVersion();
    PluginIE::Instance();
    ASSERT_TRUE(ovp::InstallX11Backend(server_.display()));
    // A separate client, so a window's place and existence are asked of the server and not of the
    // code under test.
    client_ = std::make_unique<ovtest::XClient>(server_.display());
    tabs_.Open();
    ovtest::RunOnAppThread([&] {
      profile_.OpenSettings();
      // A named renderer: no probe of the machine's drivers.
      SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, u"Pixomatic",
                                                    PropertyGroup::kChangeUser);
      for (int kind : kAllKinds) {
        // The kind is captured by value because the maker is called long after the loop has ended.
        // The captured fixture is why TearDown must clear these makers.
        SetBackEndMakerForTesting(kind, [this, kind](WindowController* controller) {
          auto* window = new ovtest::NativeTestWindow(controller,
                                                      static_cast<RendererKind>(kind), &deletions_);
          made_.push_back(window);
          return window;
        });
      }
    });
  }
  void TearDown() override {
    // The tabs close while the backend is still installed, because destroying the walls' windows
    // needs it. Resetting the renderer selection keeps this test's choice from the next one.
    tabs_.Close();
    ovtest::RunOnAppThreadAndFlush([&] {
      for (int kind : kAllKinds)
        SetBackEndMakerForTesting(kind, nullptr);
      GetRendererSelection() = RendererSelection();
    });
    ovp::UninstallX11Backend();
    client_.reset();
  }

  ovtest::XServer server_;
  std::unique_ptr<ovtest::XClient> client_;
  ovtest::FreshProfile profile_;
  ovtest::PluginBrowser tabs_;
  std::vector<ovtest::NativeTestWindow*> made_;  // application thread; not owned
  // Counted wherever a window is deleted and read by the test's thread, hence atomic.
  std::atomic<int> deletions_{0};
};

TEST_F(TabPageOnX11, TheWallIsShownInsideTheControlsWindowAndGoesWithTheTab) {
  std::u16string page;
  ovtest::RunOnAppThread([&] { page = Plugin::LaunchPageUrl(); });
  const int tab = tabs_.browser->OpenTab(WideToUtf8String(page));
  HWND object_window = nullptr;
  size_t made = 0;
  // Ends at the first wall made; the limit of 1000 rounds turns a wall that never comes into a
  // failure instead of a hang.
  for (int round = 0; round < 1000 && made == 0; ++round) {
    ovtest::SettleTabs(tabs_.browser.get());
    ovtest::RunOnAppThread([&] { made = made_.size(); });
  }
  ASSERT_EQ(made, 1u);
  tabs_.browser->RunOnTab(tab, [&](ovp::Tab& t) {
    object_window = t.objects()->WindowOf(t.page()->document()->root()->FindElementById("wall"));
  });
  ASSERT_TRUE(object_window);
  unsigned long wall = 0;
  // The server's id is kept as a plain number, so it can be looked up again after the window
  // object has been deleted.
  ovtest::RunOnAppThread([&] { wall = ovp::X11WindowOf(made_[0]->native_window); });
  const ovtest::XClient::Placement placed = client_->Where(wall);
  EXPECT_TRUE(placed.exists);
  EXPECT_EQ(placed.parent, ovp::X11WindowOf(object_window));

  ASSERT_TRUE(tabs_.browser->CloseTab(tab));
  ovtest::SettleTabs(tabs_.browser.get());
  // Closing the tab leaves the wall's deletion to the application's queue, so the count is final
  // once that queue has run.
  ovtest::FlushQueue(ApplicationQueue());
  EXPECT_EQ(deletions_.load(), 1);
  EXPECT_FALSE(client_->Where(wall).exists);
  // Catches requests made on windows that were already destroyed, which the server reports as
  // errors.
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(TabPageOnX11, TheTabTheControlAndTheWallFollowTheBrowsersContentArea) {
  // The browser's content area, as its window holds it.
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"TabPageContentArea";
    return RegisterClassExW(&wc);
  }();
  ASSERT_TRUE(registered);
  HWND content = CreateWindowExW(0, u"TabPageContentArea", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                                 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(content);
  // Set before the tab opens, so the tab is fitted to this window from the start.
  tabs_.browser->SetContentWindow(content);
  std::u16string page;
  ovtest::RunOnAppThread([&] { page = Plugin::LaunchPageUrl(); });
  const int tab = tabs_.browser->OpenTab(WideToUtf8String(page));
  size_t made = 0;
  for (int round = 0; round < 1000 && made == 0; ++round) {
    ovtest::SettleTabs(tabs_.browser.get());
    ovtest::RunOnAppThread([&] { made = made_.size(); });
  }
  ASSERT_EQ(made, 1u);
  struct Size {
    int width, height;
  };
  // The first size equals the window's own, so nothing may change; the next grows it and the last
  // shrinks it in both directions.
  for (const Size size : {Size{640, 400}, Size{900, 500}, Size{500, 300}}) {
    SCOPED_TRACE(size.width);
    MoveWindow(content, 0, 0, size.width, size.height, TRUE);
    // The browser is told explicitly to fit its tabs after the content window has moved.
    tabs_.browser->FitTabsToContent();
    ovtest::SettleTabs(tabs_.browser.get());
    // The order matters: the tab passes the new size on to the wall, so the tabs settle first and
    // the application's queue is emptied after them.
    ovtest::FlushQueue(ApplicationQueue());
    RECT tab_area{}, object_area{};
    tabs_.browser->RunOnTab(tab, [&](ovp::Tab& t) {
      GetClientRect(t.window(), &tab_area);
      HWND object = t.objects()->WindowOf(t.page()->document()->root()->FindElementById("wall"));
      GetClientRect(object, &object_area);
    });
    EXPECT_EQ(tab_area.right, size.width);
    EXPECT_EQ(tab_area.bottom, size.height);
    // The tab page's control is 100% of the tab in both directions.
    EXPECT_EQ(object_area.right, size.width);
    EXPECT_EQ(object_area.bottom, size.height);
    LmRect wall;
    ovtest::RunOnAppThread([&] { wall = made_[0]->bounds; });
    EXPECT_EQ(wall.width, size.width);
    EXPECT_EQ(wall.height, size.height);
  }
  ASSERT_TRUE(tabs_.browser->CloseTab(tab));
  ovtest::SettleTabs(tabs_.browser.get());
  ovtest::FlushQueue(ApplicationQueue());
  // Destroying a window takes its children along, so the content window goes after the tab has
  // closed in its own way.
  DestroyWindow(content);
}

}  // namespace
}  // namespace lumetra
