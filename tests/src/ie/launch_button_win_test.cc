// The hover launch button on a real X server: it stands in the window under
// the pointer, paints the page it covers under its picture, lights up while
// the pointer is over it or presses it, clicks on a release inside it only,
// swallows right clicks, hides once the pointer leaves, and leaves no
// window behind.

#include "src/ie/launch_button_win.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/golden_image.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/x_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lumetra {
namespace {

constexpr char16_t kHostClass[] = u"LaunchButtonTestHost";
constexpr RECT kHostPlace{100, 100, 400, 300};
// Where the button is shown, in screen pixels.
constexpr int kButtonX = 140, kButtonY = 150;

std::atomic<int> g_host_right_clicks{0};

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT all{0, 0, kHostPlace.right - kHostPlace.left, kHostPlace.bottom - kHostPlace.top};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP)
    ++g_host_right_clicks;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::u16string DataFile(const char* name) {
  return Utf8ToWideString(std::string(OV_SOURCE_DIR) + "/data/" + name);
}

class LaunchButtonOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server_.display()));
    client_ = std::make_unique<ovtest::XClient>(server_.display());
    ASSERT_TRUE(client_->display());
    g_host_right_clicks = 0;
    OnApp([&] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &HostProc;
      wc.lpszClassName = kHostClass;
      RegisterClassExW(&wc);
      host_ = CreateWindowExW(0, kHostClass, u"page", WS_POPUP, kHostPlace.left, kHostPlace.top,
                              kHostPlace.right - kHostPlace.left,
                              kHostPlace.bottom - kHostPlace.top, nullptr, nullptr, nullptr,
                              nullptr);
      ShowWindow(host_, SW_SHOW);
      UpdateWindow(host_);
      button_ = std::make_unique<LaunchButtonWin>(DataFile("launch.png"),
                                                  DataFile("launch.down.png"));
      button_->SetClickHandler([this] { ++clicks_; });
    });
    // The page is on the screen before the button takes its picture.
    Paint(host_);
    client_->MoveTo(kButtonX - 20, kButtonY - 20);
    OnApp([&] { SetCursorPos(kButtonX - 20, kButtonY - 20); });
  }
  void TearDown() override {
    OnApp([&] {
      button_.reset();
      if (host_)
        DestroyWindow(host_);
      UnregisterClassW(kHostClass, nullptr);
    });
    ovp::X11Sync();
    EXPECT_EQ(ovp::X11LiveResources().windows, 0);
    ovp::UninstallX11Backend();
    client_.reset();
  }

  static void OnApp(const std::function<void()>& work) { ovtest::RunOnAppThread(work); }
  // Paints |hwnd| now and waits until the server shows it.
  static void Paint(HWND hwnd) {
    OnApp([&] {
      InvalidateRect(hwnd, nullptr, FALSE);
      UpdateWindow(hwnd);
    });
    ovp::X11Sync();
  }
  // Until |done| holds on the application thread, the server's input being
  // handled meanwhile.
  bool WaitUntil(const std::function<bool()>& done) {
    ovtest::WaitDeadline deadline("the button's state");
    for (;;) {
      ovp::X11Sync();
      bool ok = false;
      OnApp([&] { ok = done(); });
      if (ok)
        return true;
      if (deadline.expired())
        return false;
    }
  }
  void Show() {
    OnApp([&] { button_->ShowAt(kButtonX, kButtonY, 32, 24); });
    Paint(button_->window());
  }
  // The screen's pixels where the button stands.
  ovtest::RgbaImage Shot() { return client_->Shot(kButtonX, kButtonY, 32, 24); }
  void Button(unsigned number, bool down) {
    XTestFakeButtonEvent(client_->display(), number, down ? True : False, 0);
    XSync(client_->display(), False);
  }

  ovtest::XServer server_;
  std::unique_ptr<ovtest::XClient> client_;
  ovtest::FreshProfile profile_;
  HWND host_ = nullptr;
  std::unique_ptr<LaunchButtonWin> button_;
  std::atomic<int> clicks_{0};
};

TEST_F(LaunchButtonOnX11, ItDrawsItsPicturesOverThePageAndClicksOnARelease) {
  Show();
  unsigned long host_x = 0, button_x = 0;
  OnApp([&] {
    host_x = ovp::X11WindowOf(host_);
    button_x = ovp::X11WindowOf(button_->window());
  });
  const ovtest::XClient::Placement placed = client_->Where(button_x);
  EXPECT_TRUE(placed.viewable);
  EXPECT_EQ(placed.parent, host_x) << "a child of the window under the pointer";
  EXPECT_EQ(placed.x, kButtonX - kHostPlace.left);
  EXPECT_EQ(placed.y, kButtonY - kHostPlace.top);
  const ovtest::RgbaImage normal = Shot();

  // The pointer over it lights it up.
  client_->MoveTo(kButtonX + 16, kButtonY + 12);
  ASSERT_TRUE(WaitUntil([&] { return button_->IsMouseOver(); }));
  Paint(button_->window());
  const ovtest::RgbaImage hover = Shot();

  // Pressed it stays lit; the release inside it clicks once.
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return button_->pressed_state(); }));
  Paint(button_->window());
  const ovtest::RgbaImage pressed = Shot();
  EXPECT_EQ(clicks_, 0);
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return !button_->pressed_state(); }));
  EXPECT_EQ(clicks_, 1);

  // The three states side by side: normal, pointer over it, pressed.
  ovtest::RgbaImage states(3 * 32 + 8, 24);
  for (int i = 0; i < 3; ++i) {
    const ovtest::RgbaImage& part = i == 0 ? normal : i == 1 ? hover : pressed;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 32; ++x)
        std::copy(part.At(x, y), part.At(x, y) + 4, states.At(i * 36 + x, y));
    }
  }
  for (int y = 0; y < 24; ++y) {
    for (int x : {32, 33, 34, 35, 68, 69, 70, 71}) {
      uint8_t* gap = states.At(x, y);
      gap[0] = gap[1] = gap[2] = 128;
      gap[3] = 255;
    }
  }
  EXPECT_TRUE(ovtest::MatchesGolden("launch_button_states", states, ovtest::kExactGolden));
  // The transparent corners show the page (white) under the button.
  EXPECT_EQ(normal.At(0, 0)[0], 255);
  EXPECT_NE(normal.pixels, hover.pixels);
}

TEST_F(LaunchButtonOnX11, PressingAndLeavingOrRightClickingDoesNotClick) {
  Show();
  client_->MoveTo(kButtonX + 16, kButtonY + 12);
  ASSERT_TRUE(WaitUntil([&] { return button_->IsMouseOver(); }));
  // Pressed inside, released outside: no click.
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return button_->pressed_state(); }));
  client_->MoveTo(kButtonX + 100, kButtonY + 80);
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return !button_->pressed_state(); }));
  EXPECT_EQ(clicks_, 0);
  // Shown again, a right click is swallowed: no click, and the page never
  // hears of it.
  client_->MoveTo(kButtonX - 20, kButtonY - 20);
  OnApp([&] { SetCursorPos(kButtonX - 20, kButtonY - 20); });
  Show();
  client_->MoveTo(kButtonX + 16, kButtonY + 12);
  ASSERT_TRUE(WaitUntil([&] { return button_->IsMouseOver(); }));
  Button(3, true);
  Button(3, false);
  OnApp([] {});
  ovp::X11Sync();
  OnApp([] {});
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(g_host_right_clicks, 0);
  EXPECT_TRUE(button_->IsMouseOver());
  // Leaving its rectangle hides it.
  client_->MoveTo(kButtonX + 100, kButtonY + 80);
  ASSERT_TRUE(WaitUntil([&] { return !button_->shown; }));
  unsigned long button_x = 0;
  OnApp([&] { button_x = ovp::X11WindowOf(button_->window()); });
  EXPECT_FALSE(client_->Where(button_x).viewable);
}

const std::vector<uint32_t>* g_host_pattern = nullptr;

LRESULT PatternHostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT || !g_host_pattern)
    return HostProc(hwnd, msg, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  ovp::DrawPixelsToDC(dc, 0, 0, kHostPlace.right - kHostPlace.left,
                      kHostPlace.bottom - kHostPlace.top, g_host_pattern->data());
  EndPaint(hwnd, &paint);
  return 0;
}

// What the button keeps of the screen is what it covered when shown: a
// pattern painted into the page is its background, and shown somewhere
// else it takes the pixels there. Its window is a sibling-clipping child
// whose client area is the whole window.
TEST_F(LaunchButtonOnX11, ItKeepsThePixelsItCoversAsItsBackground) {
  // A pattern in the page's pixels, on the screen, before the button shows.
  std::vector<uint32_t> pattern(300 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x)
      pattern[static_cast<size_t>(y) * 300 + x] =
          0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0x40;
  }
  // The page paints the pattern whenever it paints.
  g_host_pattern = &pattern;
  OnApp([&] {
    SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PatternHostProc));
  });
  Paint(host_);
  OnApp([&] { EXPECT_FALSE(button_->GetBackgroundImage()) << "nothing before the first show"; });
  struct Place {
    int x, y;
  } places[] = {{kButtonX, kButtonY}, {kButtonX + 60, kButtonY + 30}};
  for (const Place& at : places) {
    SCOPED_TRACE(at.x);
    OnApp([&] {
      button_->ShowAt(static_cast<float>(at.x), static_cast<float>(at.y), 32, 24);
      std::shared_ptr<const BitmapBufferBase> background = button_->GetBackgroundImage();
      ASSERT_TRUE(background);
      ASSERT_EQ(background->width(), 32);
      ASSERT_EQ(background->height(), 24);
      int wrong = 0;
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
          const int px = at.x - kHostPlace.left + x, py = at.y - kHostPlace.top + y;
          if (background->Row(y)[x] != pattern[static_cast<size_t>(py) * 300 + px])
            ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
      const HWND window = button_->window();
      const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
      EXPECT_TRUE(style & WS_CHILD);
      EXPECT_TRUE(style & WS_CLIPSIBLINGS);
      EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
      // Asked for its client area, it keeps the whole window.
      NCCALCSIZE_PARAMS params{};
      params.rgrc[0] = RECT{3, 4, 35, 28};
      EXPECT_EQ(SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)), 0);
      EXPECT_EQ(params.rgrc[0].left, 3);
      EXPECT_EQ(params.rgrc[0].right, 35);
      EXPECT_EQ(params.rgrc[0].bottom, 28);
      RECT client{};
      ASSERT_TRUE(GetClientRect(window, &client));
      EXPECT_EQ(client.right, 32);
      EXPECT_EQ(client.bottom, 24);
      button_->Hide();
    });
    // The page shows whole again before the next place is taken.
    Paint(host_);
  }
  // The application thread paints with it; it lets go of it there.
  OnApp([&] { g_host_pattern = nullptr; });
}

TEST(LaunchButtonWin, AMissingPictureGivesNoSizeAndDrawsNothing) {
  ovtest::FreshProfile profile;
  ovtest::RunOnAppThread([] {
    LaunchButtonWin none(u"/nonexistent/launch.png", u"/nonexistent/launch.down.png");
    float w = -1, h = -1;
    none.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    LaunchButtonWin shipped(DataFile("launch.png"), DataFile("launch.down.png"));
    shipped.GetSize(&w, &h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    // A click without a handler does nothing.
    shipped.ShowAt(10, 10, w, h);
    shipped.Click();
    shipped.Hide();
  });
}

}  // namespace
}  // namespace lumetra
