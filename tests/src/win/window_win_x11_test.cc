// The native window on a real X server: it maps, ticks on its frame timer,
// takes the server's clicks, wheel and keys as the frame loop's events,
// moves between its host window and full screen, and leaves nothing behind.

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/message_box.h"
#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/render/frame_clock.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/window_win.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/native_test_window.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_window.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/trace_layer.h"
#include "tests/support/x_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lumetra {
namespace {

using ovtest::NativeTestWindow;
using ovtest::TraceLayer;

std::u16string DataResource(const std::u16string& name) {
  return Utf8ToWideString(OV_SOURCE_DIR "/data/") + name;
}

int g_test_errors = 0;
Display* g_test_display = nullptr;
int (*g_backend_handler)(Display*, XErrorEvent*) = nullptr;

int CountTestError(Display* display, XErrorEvent* error) {
  if (display == g_test_display) {
    ++g_test_errors;
    return 0;
  }
  return g_backend_handler ? g_backend_handler(display, error) : 0;
}

class NativeWindowOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
    test = XOpenDisplay(server.display());
    ASSERT_TRUE(test);
    g_test_display = test;
    g_backend_handler = XSetErrorHandler(CountTestError);
    OnApp([&] {
      profile.OpenSettings();
      SetFrameClock(0);
      SetResourcePathResolver(&DataResource);
      LocalizationManager::Instance()->Init();
      controller = std::make_unique<ovtest::TestWindowController>();
      root = std::make_unique<TraceLayer>("root", &trace);
      root->SetFrame(-1.6f, -1, 3.2f, 2);
      root->position_z = -1;
      root->takes_mouse_down = root->takes_scroll = root->takes_keys = true;
      root->trace_updates = false;
    });
  }
  void TearDown() override {
    OnApp([&] {
      if (window) {
        window->SetRootLayer(nullptr);
        delete window;
        window = nullptr;
      }
      host.reset();
      root.reset();
      controller.reset();
      SetResourcePathResolver(nullptr);
    });
    ovp::UninstallX11Backend();
    if (test) {
      XSetErrorHandler(g_backend_handler);
      XCloseDisplay(test);
    }
  }

  void Make(int mode, HWND host_window, const LmRect& bounds) {
    OnApp([&] {
      window = new NativeTestWindow(controller.get(), kRendererPixomatic, &deletions);
      controller->window = window;
      controller->focus_chain.window = window;
      window->SetPlacement(nullptr, mode, host_window, bounds);
      window->SetRootLayer(root.get());
      window->Show();
    });
  }

  static void OnApp(const std::function<void()>& work) { ovtest::RunOnAppThread(work); }

  // Waits, message by message, until |done| holds on the application thread.
  bool WaitUntil(const std::function<bool()>& done) {
    for (;;) {
      const int seen = window->handled();
      bool ok = false;
      OnApp([&] { ok = done(); });
      if (ok)
        return true;
      if (!window->WaitForMoreThan(seen))
        return false;
    }
  }
  bool WaitForTrace(const std::string& line) {
    return WaitUntil([&] { return std::find(trace.begin(), trace.end(), line) != trace.end(); });
  }

  struct Placement {
    bool exists = false;
    ::Window parent = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
  };
  Placement Where(unsigned long xwin) {
    ovp::X11Sync();
    Placement p;
    const int errors = g_test_errors;
    XWindowAttributes a;
    if (!XGetWindowAttributes(test, xwin, &a) || g_test_errors != errors)
      return p;
    ::Window root_window, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(test, xwin, &root_window, &parent, &children, &n);
    if (children)
      XFree(children);
    return Placement{true, parent, a.x, a.y, a.width, a.height, a.map_state == IsViewable};
  }
  unsigned long XWindow() {
    unsigned long xwin = 0;
    OnApp([&] { xwin = ovp::X11WindowOf(window->native_window); });
    return xwin;
  }
  void Press(unsigned button, int x, int y) {
    XTestFakeMotionEvent(test, 0, x, y, 0);
    XTestFakeButtonEvent(test, button, True, 0);
    XTestFakeButtonEvent(test, button, False, 0);
    XSync(test, False);
  }
  void Key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(test, XKeysymToKeycode(test, keysym), down ? True : False, 0);
    XSync(test, False);
  }

  ovtest::XServer server;
  Display* test = nullptr;
  ovtest::FreshProfile profile;
  ovtest::ManualClock clock{2000.0};
  std::vector<std::string> trace;
  std::unique_ptr<ovtest::TestWindowController> controller;
  std::unique_ptr<TraceLayer> root;
  std::unique_ptr<ovtest::TestWindow> host;
  NativeTestWindow* window = nullptr;
  std::atomic<int> deletions{0};
};

TEST_F(NativeWindowOnX11, ItMapsTicksAndTakesTheServersInput) {
  Make(kPlacementPopup, nullptr, LmRect{100, 100, 800, 500});
  const Placement p = Where(XWindow());
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 500);

  int frames = 0;
  OnApp([&] { frames = window->frame_number; });
  clock.AdvanceMillis(10);
  EXPECT_TRUE(WaitUntil([&] { return window->frame_number == frames + 1; })) << "the frame timer ticks";
  EXPECT_TRUE(WaitUntil([&] { return window->presents > 0; })) << "and the window paints";

  // The window's centre is the plane's origin.
  Press(1, 500, 350);
  ASSERT_TRUE(WaitForTrace("root.mouseUp 0 0"));
  OnApp([&] {
    EXPECT_FLOAT_EQ(root->last_event.x, 0);
    EXPECT_FLOAT_EQ(root->last_event.y, 0);
    EXPECT_EQ(root->last_event.click_count, 1);
  });
  trace.clear();
  Press(1, 501, 350);
  ASSERT_TRUE(WaitUntil([&] { return trace.size() >= 2 && root->last_event.type == kEventMouseButton &&
                                     !root->last_event.down; }));
  OnApp([&] { EXPECT_EQ(root->last_event.click_count, 2) << "a double click"; });

  Press(4, 300, 200);
  ASSERT_TRUE(WaitUntil([&] { return root->last_event.type == kEventScrollWheel; }));
  OnApp([&] { EXPECT_FLOAT_EQ(root->last_event.wheel_dy, 5); });
  Press(5, 300, 200);
  ASSERT_TRUE(WaitUntil([&] { return root->last_event.wheel_dy < 0; }));
  OnApp([&] { EXPECT_FLOAT_EQ(root->last_event.wheel_dy, -5); });

  trace.clear();
  Key(XK_a, true);
  ASSERT_TRUE(WaitForTrace("root.keyChar"));
  OnApp([&] {
    EXPECT_EQ(root->last_event.key, u'a');
    EXPECT_EQ(trace, (std::vector<std::string>{"root.keyDown", "root.keyChar"}));
  });
  Key(XK_a, false);
  ASSERT_TRUE(WaitForTrace("root.keyUp"));
  OnApp([&] { EXPECT_EQ(root->last_event.key, 'A'); });

  Key(XK_Control_L, true);
  Key(XK_Insert, true);
  ASSERT_TRUE(WaitUntil([&] { return root->last_event.key == 0xF754; })) << "Control+Insert copies";
  OnApp([&] { EXPECT_EQ(root->last_event.modifiers, kModifierControl); });
  Key(XK_Insert, false);
  Key(XK_Control_L, false);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(NativeWindowOnX11, ItMovesBetweenItsHostAndFullScreenAndBack) {
  HWND host_window = nullptr;
  OnApp([&] {
    host = std::make_unique<ovtest::TestWindow>(nullptr, nullptr, WS_OVERLAPPED | WS_CAPTION);
    host_window = host->hwnd();
    MoveWindow(host_window, 200, 100, 800, 600, FALSE);
    ShowWindow(host_window, SW_SHOW);
  });
  Make(kPlacementEmbedded, host_window, LmRect{0, 0, 800, 600});
  const unsigned long xhost = ovp::X11WindowOf(host_window);
  const unsigned long xview = XWindow();
  Placement p = Where(xview);
  EXPECT_EQ(p.parent, xhost);
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.width, 800);

  OnApp([&] { window->ToggleFullScreen(); });
  p = Where(XWindow());
  EXPECT_EQ(p.parent, DefaultRootWindow(test));
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.width, 1600) << "the whole monitor";
  EXPECT_EQ(p.height, 1000);
  OnApp([&] {
    EXPECT_EQ(window->bounds.width, 1600);
    EXPECT_FLOAT_EQ(window->aspect, 1.6f);
  });

  OnApp([&] { window->ToggleFullScreen(); });
  p = Where(XWindow());
  EXPECT_EQ(p.parent, xhost);
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.width, 800) << "back at the host's size";
  EXPECT_EQ(p.height, 600);
  OnApp([&] {
    EXPECT_EQ(window->placement_mode, kPlacementEmbedded);
    EXPECT_EQ(window->bounds.width, 800);
    EXPECT_EQ(window->bounds.height, 600);
  });
  EXPECT_EQ(XWindow(), xview) << "one X window throughout";
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(NativeWindowOnX11, ASuspendedWindowPaintsBlack) {
  auto previous = ovp::SetMessageBoxResponder([](const ovp::MessageBoxInfo& info) {
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  Make(kPlacementPopup, nullptr, LmRect{0, 0, 200, 100});
  const unsigned long xwin = XWindow();
  OnApp([&] {
    window->ShowOutOfMemory(false);
    InvalidateRect(window->native_window, nullptr, FALSE);
    ovtest::RunUntilIdle();
  });
  ovp::X11Sync();
  XImage* image = XGetImage(test, xwin, 0, 0, 200, 100, AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  EXPECT_EQ(XGetPixel(image, 100, 50) & 0xFFFFFF, 0u);
  EXPECT_EQ(XGetPixel(image, 199, 99) & 0xFFFFFF, 0u);
  XDestroyImage(image);
  ovp::SetMessageBoxResponder(previous);
}

TEST_F(NativeWindowOnX11, ClosingLeavesNoXResource) {
  Make(kPlacementPopup, nullptr, LmRect{0, 0, 300, 200});
  const unsigned long xwin = XWindow();
  ASSERT_TRUE(Where(xwin).viewable);
  // The pointer over the window shows the file cursor on the server.
  XTestFakeMotionEvent(test, 0, 50, 50, 0);
  XSync(test, False);
  ASSERT_TRUE(WaitUntil([&] { return window->mouse_inside; }));
  const int cursors = ovp::X11LiveResources().cursors;
  OnApp([&] {
    window->SetCursor(kCursorOpenHand);
    SendMessageW(window->native_window, WM_GETICON, ICON_BIG, 0);
  });
  EXPECT_EQ(ovp::X11LiveResources().cursors, cursors + 1);

  OnApp([&] {
    window->SetRootLayer(nullptr);
    window->Close();
    window = nullptr;
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(deletions.load(), 1);
  ovp::X11Sync();
  const int errors = g_test_errors;
  XWindowAttributes a;
  XGetWindowAttributes(test, xwin, &a);
  XSync(test, False);
  EXPECT_EQ(g_test_errors, errors + 1) << "the server no longer knows the window";
  EXPECT_EQ(ovp::X11LiveResources().windows, 0);
  EXPECT_EQ(ovp::X11LiveResources().cursors, cursors) << "the file cursor went with the window";
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

}  // namespace
}  // namespace lumetra
