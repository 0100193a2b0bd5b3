// The browser's window on a real X server: it maps with its toolbar and
// content area, the active tab's window inside the content area shows the
// page's title and address, the toolbar's launch button lights up under the
// pointer and forwards a click, Back and closing the tab come from their
// buttons and the keys, and closing leaves no window behind.

#include "platform/browser/browser_window.h"

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/browser/browser.h"
#include "platform/browser/tab.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/x_server.h"


namespace ovp {
namespace {

using ovtest::TestHttpServer;

constexpr RECT kPlace{40, 30, 40 + 480, 30 + 180};

class BrowserWindowOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(InstallX11Backend(server_.display()));
    client_ = std::make_unique<ovtest::XClient>(server_.display());
    ASSERT_TRUE(client_->display());
    http_.Route("/gallery.html",
                TestHttpServer::Response::Text(
                    "<html><head><title>Autumn gallery</title></head><body></body></html>",
                    "text/html"));
    window_ = std::make_unique<BrowserWindow>(kPlace, std::string(OV_SOURCE_DIR) + "/data",
                                              [this] { ++presses_; });
    window_->SetBackPressed([this] { ++backs_; });
    window_->SetCloseTabPressed([this] { ++tab_closes_; });
    browser_ = std::make_unique<Browser>(nullptr, std::vector<CLSID>{});
    browser_->SetContentWindow(window_->content_window());
    window_->Show();
  }
  void TearDown() override {
    browser_.reset();
    window_.reset();
    Pump([] { return true; });
    X11Sync();
    EXPECT_EQ(X11LiveResources().windows, 0);
    UninstallX11Backend();
    client_.reset();
  }

  // Serves this thread's windows until |done| holds.
  bool Pump(const std::function<bool()>& done) {
    X11Sync();
    return RunModalLoop(done, ovtest::kWaitMs);
  }
  // The server's pixels of the window.
  ovtest::RgbaImage Shot() {
    return client_->Shot(kPlace.left, kPlace.top, kPlace.right - kPlace.left,
                         kPlace.bottom - kPlace.top);
  }
  void PaintAll(int tab) {
    browser_->RunOnTab(tab, [](Tab& t) { UpdateWindow(t.window()); });
    UpdateWindow(window_->toolbar());
    UpdateWindow(window_->launch_button());
    X11Sync();
  }

  ovtest::XServer server_;
  std::unique_ptr<ovtest::XClient> client_;
  TestHttpServer http_;
  std::unique_ptr<BrowserWindow> window_;
  std::unique_ptr<Browser> browser_;
  std::atomic<int> presses_{0};
  std::atomic<int> backs_{0};
  std::atomic<int> tab_closes_{0};
};

TEST_F(BrowserWindowOnX11, ItShowsTheToolbarAndTheActivePagesTitleAndAddress) {
  const int tab = browser_->OpenTab(http_.Url("/gallery.html"));
  browser_->RunUntilIdle();
  HWND tab_window = nullptr;
  browser_->RunOnTab(tab, [&](Tab& t) { tab_window = t.window(); });
  EXPECT_EQ(GetParent(tab_window), window_->content_window());
  PaintAll(tab);
  const ovtest::XClient::Placement frame = client_->Where(X11WindowOf(window_->window()));
  EXPECT_TRUE(frame.viewable);
  EXPECT_EQ(frame.width, kPlace.right - kPlace.left);
  EXPECT_TRUE(client_->Where(X11WindowOf(window_->toolbar())).viewable);
  const ovtest::XClient::Placement page = client_->Where(X11WindowOf(tab_window));
  EXPECT_TRUE(page.viewable);
  EXPECT_EQ(page.parent, X11WindowOf(window_->content_window()));

  const ovtest::RgbaImage shot = Shot();
  // The address names the test server's port, which changes from run to
  // run: the golden covers the toolbar and the title line.
  ovtest::RgbaImage top(shot.width, BrowserWindow::kToolbarHeight + 48);
  std::copy(shot.pixels.begin(), shot.pixels.begin() + top.pixels.size(), top.pixels.begin());
  EXPECT_TRUE(ovtest::MatchesGolden("browser_window_top", top, 2));
  // The address line has dark text on white where the address runs.
  int address_ink = 0;
  for (int y = BrowserWindow::kToolbarHeight + 54; y < BrowserWindow::kToolbarHeight + 72; ++y) {
    for (int x = 16; x < 300; ++x)
      address_ink += shot.At(x, y)[0] < 160 ? 1 : 0;
  }
  EXPECT_GT(address_ink, 100);
}

TEST_F(BrowserWindowOnX11, TheLaunchButtonLightsUpAndForwardsAClick) {
  const int tab = browser_->OpenTab(http_.Url("/gallery.html"));
  browser_->RunUntilIdle();
  PaintAll(tab);
  const int bx = kPlace.left + BrowserWindow::kButtonMargin + 16;
  const int by = kPlace.top + BrowserWindow::kButtonMargin + 12;
  // A point of the button's face, left of its tiles.
  const int face_x = BrowserWindow::kButtonMargin + 3, face_y = BrowserWindow::kButtonMargin + 12;
  const uint8_t before = Shot().At(face_x, face_y)[2];
  client_->MoveTo(bx, by);
  ASSERT_TRUE(Pump([&] { return window_->button_hovered(); }));
  UpdateWindow(window_->launch_button());
  X11Sync();
  // The lit picture is blue where the normal one is dark.
  const uint8_t lit = Shot().At(face_x, face_y)[2];
  EXPECT_GT(lit, before + 60);
  EXPECT_EQ(presses_, 0);
  client_->Click(bx, by);
  ASSERT_TRUE(Pump([&] { return presses_ > 0; }));
  EXPECT_EQ(presses_, 1);
  // A click elsewhere on the toolbar is nobody's.
  client_->Click(kPlace.left + 200, kPlace.top + 10);
  Pump([] { return true; });
  EXPECT_EQ(presses_, 1);
  EXPECT_EQ(backs_, 0);
}

TEST_F(BrowserWindowOnX11, BackComesFromItsButtonAndTheBrowsersKeys) {
  const int tab = browser_->OpenTab(http_.Url("/gallery.html"));
  browser_->RunUntilIdle();
  PaintAll(tab);
  RECT back{};
  GetWindowRect(window_->back_button(), &back);
  client_->MoveTo(back.left + 10, back.top + 10);
  ASSERT_TRUE(Pump([&] { return window_->back_hovered(); }));
  client_->Click(back.left + 10, back.top + 10);
  ASSERT_TRUE(Pump([&] { return backs_ == 1; }));
  EXPECT_EQ(presses_, 0);
  // Alt+Left and Backspace on the browser's own windows.
  SendMessageW(window_->window(), WM_SYSKEYDOWN, VK_LEFT, 0);
  SendMessageW(window_->toolbar(), WM_KEYDOWN, VK_BACK, 0);
  EXPECT_EQ(backs_, 3);
  // Other keys are not Back.
  SendMessageW(window_->window(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(backs_, 3);
}

TEST_F(BrowserWindowOnX11, ClosingTheTabComesFromItsButtonAtTheRightEndAndCtrlW) {
  const int tab = browser_->OpenTab(http_.Url("/gallery.html"));
  browser_->RunUntilIdle();
  PaintAll(tab);
  RECT close{};
  GetWindowRect(window_->close_tab_button(), &close);
  EXPECT_EQ(close.right, kPlace.right - BrowserWindow::kButtonMargin) << "at the toolbar's end";
  client_->MoveTo(close.left + 10, close.top + 10);
  ASSERT_TRUE(Pump([&] { return window_->close_tab_hovered(); }));
  client_->Click(close.left + 10, close.top + 10);
  ASSERT_TRUE(Pump([&] { return tab_closes_ == 1; }));
  EXPECT_EQ(backs_, 0);
  EXPECT_EQ(presses_, 0);
  // Ctrl+W on the browser's own windows; W alone is not it.
  SendMessageW(window_->toolbar(), WM_KEYDOWN, 'W', 0);
  EXPECT_EQ(tab_closes_, 1);
  SetKeyState(VK_CONTROL, true);
  SendMessageW(window_->window(), WM_KEYDOWN, 'W', 0);
  SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(tab_closes_, 2);
}

}  // namespace
}  // namespace ovp
