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
#include "src/core/render/frame_clock.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/window_win.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/native_test_window.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_window.h"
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

// The test body runs on its own thread, while the scene, the host and the window are made, changed
// and destroyed through OnApp on the application thread. What the server shows is checked through
// |client|, a second view that does not depend on the window's own account of itself.
class NativeWindowOnX11 : public ::testing::Test {
 protected:
  // The backend has to be in place before any window is made. The assertions return at once, so a
  // failed step leaves the later members null.
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
    client = std::make_unique<ovtest::XClient>(server.display());
    ASSERT_TRUE(client->display());
    OnApp([&] {
      profile.OpenSettings();
      SetFrameClock(0);
      scene = std::make_unique<ovtest::NativeScene>(&trace);
      // Borrowed: it points into |scene| and dangles once the scene is reset.
      root = &scene->root;
    });
  }
  // Teardown runs in reverse. The window lets go of the root layer before it is deleted, because
  // the scene owns that layer; the backend goes only after the last window. |window| is null here
  // when a test closed it itself.
  void TearDown() override {
    OnApp([&] {
      if (window) {
        window->SetRootLayer(nullptr);
        delete window;
        window = nullptr;
      }
      host.reset();
      scene.reset();
    });
    ovp::UninstallX11Backend();
    client.reset();
  }

  // The scene makes the window, but the fixture holds it from then on and must delete or close it.
  // |deletions| is handed over so that a test can see the window's end.
  void Make(int mode, HWND host_window, const LmRect& bounds) {
    OnApp([&] {
      window = scene->Make(mode, host_window, bounds, &deletions);
      window->Show();
    });
  }

  // Callers capture locals by reference and read the results right after, so this must not return
  // before |work| has run.
  static void OnApp(const std::function<void()>& work) { ovtest::RunOnAppThread(work); }

  // Waits, message by message, until |done| holds on the application thread.
  bool WaitUntil(const std::function<bool()>& done) {
    for (;;) {
      // Counted before the condition is checked. A message handled between the check and the wait
      // then already exceeds |seen|, so the wait returns at once instead of missing it.
      const int seen = window->handled();
      bool ok = false;
      OnApp([&] { ok = done(); });
      if (ok)
        return true;
      // No further message came: give up, so that the test fails rather than hangs.
      if (!window->WaitForMoreThan(seen))
        return false;
    }
  }
  // Matches a whole line anywhere in the trace. A line left from an earlier step would satisfy it
  // at once, which is why tests clear the trace between steps.
  bool WaitForTrace(const std::string& line) {
    return WaitUntil([&] { return std::find(trace.begin(), trace.end(), line) != trace.end(); });
  }

  using Placement = ovtest::XClient::Placement;
  Placement Where(unsigned long xwin) { return client->Where(xwin); }
  unsigned long XWindow() {
    unsigned long xwin = 0;
    OnApp([&] { xwin = ovp::X11WindowOf(window->native_window); });
    return xwin;
  }
  // Sends a full click, press and release. Buttons 4 and 5 are X's way of reporting the wheel
  // turning up and down.
  void Press(unsigned button, int x, int y) { client->Click(x, y, button); }
  void Key(KeySym keysym, bool down) { client->Key(keysym, down); }

  ovtest::XServer server;
  std::unique_ptr<ovtest::XClient> client;
  ovtest::FreshProfile profile;
  ovtest::ManualClock clock{2000.0};
  std::vector<std::string> trace;
  // Made and destroyed on the application thread, where they live.
  std::unique_ptr<ovtest::NativeScene> scene;
  TraceLayer* root = nullptr;
  std::unique_ptr<ovtest::TestWindow> host;
  NativeTestWindow* window = nullptr;
  // Atomic because the test thread reads it while the window may end on another thread.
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
  // Sampled before the clock moves, so exactly one new frame is expected from the 10 ms step.
  OnApp([&] { frames = window->frame_number; });
  clock.AdvanceMillis(10);
  EXPECT_TRUE(WaitUntil([&] { return window->frame_number == frames + 1; })) << "the frame timer ticks";
  EXPECT_TRUE(WaitUntil([&] { return window->presents > 0; })) << "and the window paints";

  // The window's centre is the plane's origin.
  Press(1, 500, 350);
  // The click lands at 100 + 800 / 2 = 500 and 100 + 500 / 2 = 350, hence the traced 0 0.
  ASSERT_TRUE(WaitForTrace("root.mouseUp 0 0"));
  OnApp([&] {
    EXPECT_FLOAT_EQ(root->last_event.x, 0);
    EXPECT_FLOAT_EQ(root->last_event.y, 0);
    EXPECT_EQ(root->last_event.click_count, 1);
  });
  trace.clear();
  Press(1, 501, 350);
  // |last_event| still holds the first click's release at this point. Asking for two new trace
  // lines keeps that old event from passing as the second click.
  ASSERT_TRUE(WaitUntil([&] { return trace.size() >= 2 && root->last_event.type == kEventMouseButton &&
                                     !root->last_event.down; }));
  OnApp([&] { EXPECT_EQ(root->last_event.click_count, 2) << "a double click"; });

  Press(4, 300, 200);
  ASSERT_TRUE(WaitUntil([&] { return root->last_event.type == kEventScrollWheel; }));
  OnApp([&] { EXPECT_FLOAT_EQ(root->last_event.wheel_dy, 5); });
  Press(5, 300, 200);
  // The type is already a wheel event from the notch before, so only the changed sign tells the
  // second notch from the first.
  ASSERT_TRUE(WaitUntil([&] { return root->last_event.wheel_dy < 0; }));
  OnApp([&] { EXPECT_FLOAT_EQ(root->last_event.wheel_dy, -5); });

  trace.clear();
  Key(XK_a, true);
  ASSERT_TRUE(WaitForTrace("root.keyChar"));
  // One key press gives two events, and the character event is the later one, carrying the
  // lower-case letter.
  OnApp([&] {
    EXPECT_EQ(root->last_event.key, u'a');
    EXPECT_EQ(trace, (std::vector<std::string>{"root.keyDown", "root.keyChar"}));
  });
  Key(XK_a, false);
  ASSERT_TRUE(WaitForTrace("root.keyUp"));
  // The release carries the key's code, which is the upper-case letter, not the character typed.
  OnApp([&] { EXPECT_EQ(root->last_event.key, 'A'); });

  // Control goes down first and comes up last, so Insert arrives with Control held.
  Key(XK_Control_L, true);
  Key(XK_Insert, true);
  ASSERT_TRUE(WaitUntil([&] { return root->last_event.key == 0xF754; })) << "Control+Insert copies";
  OnApp([&] { EXPECT_EQ(root->last_event.modifiers, kModifierControl); });
  Key(XK_Insert, false);
  Key(XK_Control_L, false);
  // X reports errors after the request that caused them, so the count is checked once everything
  // is done.
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(NativeWindowOnX11, ItMovesBetweenItsHostAndFullScreenAndBack) {
  HWND host_window = nullptr;
  OnApp([&] {
    host = std::make_unique<ovtest::TestWindow>(nullptr, nullptr, WS_OVERLAPPED | WS_CAPTION);
    host_window = host->hwnd();
    // Given its size before it is shown, so the embedded window finds a host of 800 by 600.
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
  // Full screen takes the window out of its host and puts it directly under the root window.
  EXPECT_EQ(p.parent, client->Root());
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.width, 1600) << "the whole monitor";
  EXPECT_EQ(p.height, 1000);
  OnApp([&] {
    EXPECT_EQ(window->bounds.width, 1600);
    // 1600 / 1000 = 1.6, so the aspect was worked out again from the new bounds.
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
  // The window was given a new parent both times, not destroyed and made again.
  EXPECT_EQ(XWindow(), xview) << "one X window throughout";
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(NativeWindowOnX11, ASuspendedWindowPaintsBlack) {
  // Answers the box with OK, so that ShowOutOfMemory does not wait for a user.
  auto previous = ovp::SetMessageBoxResponder([](const ovp::MessageBoxInfo& info) {
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  Make(kPlacementPopup, nullptr, LmRect{0, 0, 200, 100});
  const unsigned long xwin = XWindow();
  OnApp([&] {
    window->ShowOutOfMemory(false);
    InvalidateRect(window->native_window, nullptr, FALSE);
    // Lets the invalidated window paint before its pixels are read.
    ovtest::RunUntilIdle();
  });
  // The drawing requests must have reached the server before another connection reads the image.
  ovp::X11Sync();
  XImage* image = XGetImage(client->display(), xwin, 0, 0, 200, 100, AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  // The mask keeps the 24 colour bits. The centre and, below, the last pixel of the 200 by 100
  // window are sampled.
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
  client->MoveTo(50, 50);
  ASSERT_TRUE(WaitUntil([&] { return window->mouse_inside; }));
  // Counted with the pointer already inside, so a cursor set on entering belongs to the baseline
  // and only the hand adds one.
  const int cursors = ovp::X11LiveResources().cursors;
  OnApp([&] {
    window->SetCursor(kCursorOpenHand);
    SendMessageW(window->native_window, WM_GETICON, ICON_BIG, 0);
  });
  EXPECT_EQ(ovp::X11LiveResources().cursors, cursors + 1);

  OnApp([&] {
    // The scene still owns the root layer, so it is detached first. Clearing |window| keeps
    // TearDown from deleting it a second time.
    window->SetRootLayer(nullptr);
    window->Close();
    window = nullptr;
  });
  // Work the close put on this queue has to run before the deletion is counted.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(deletions.load(), 1);
  EXPECT_FALSE(Where(xwin).exists) << "the server no longer knows the window";
  EXPECT_EQ(client->errors(), 0);
  EXPECT_EQ(ovp::X11LiveResources().windows, 0);
  EXPECT_EQ(ovp::X11LiveResources().cursors, cursors) << "the file cursor went with the window";
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

}  // namespace
}  // namespace lumetra
