/*
 * Drives a native window with Win32 messages and checks how the common window code turns them into
 * frames, input events, cursors, placement changes and deletion. The fixture keeps the window, its
 * controller and its root layer on the application thread; a test sends messages there and then
 * reads the state they left. Time stands on a manual clock, and moving it also runs the timers and
 * paints that came due. Some reactions are posted, so those tests flush the thread queue between
 * two pieces of work. Key translation and texture coordinates are checked as plain functions,
 * without the fixture.
 */
#include "src/win/window_win.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/icons.h"
#include "platform/win32/input.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/message_box.h"
#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "platform/win32/window_backend.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/screen.h"
#include "src/core/app/url.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/frame_clock.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/native_test_window.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_window.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/trace_layer.h"

namespace lumetra {
namespace {

using ovtest::NativeTestWindow;
using ovtest::TraceLayer;

// What a display shows of the window's fills.
class FillRecorder : public ovp::WindowBackend {
 public:
  // Takes the place of the current back end for as long as it lives and puts that one back at the
  // end. Two of these must therefore be destroyed in the reverse order of their making.
  FillRecorder() { previous_ = ovp::SetWindowBackend(this); }
  ~FillRecorder() override { ovp::SetWindowBackend(previous_); }
  // Fills are recorded and not passed on to the earlier back end. The window handle is dropped, so
  // fills of different windows land in one list in the order they came.
  void FillRect(HWND, const RECT& rect, DWORD rgb) override {
    fills.push_back({rect, rgb});
  }
  struct Fill {
    RECT rect;
    DWORD rgb;
  };
  std::vector<Fill> fills;

 private:
  ovp::WindowBackend* previous_ = nullptr;
};

// A native window of 1600 x 1000 pixels (a = 1.6) made, shown and driven
// on the application thread, with a root layer over the whole plane that
// takes every press, wheel and key. Time runs on a manual clock.
class NativeWindow : public ::testing::Test {
 protected:
  // The settings are opened before anything else is made. The controller and root pointers lead
  // into the scene, so they are good only as long as it lives.
  void SetUp() override {
    OnApp([&] {
      profile.OpenSettings();
      SetFrameClock(0);
      scene = std::make_unique<ovtest::NativeScene>(&trace);
      controller = &scene->controller;
      root = &scene->root;
      window = Make(kPlacementPopup, nullptr, LmRect{0, 0, 1600, 1000});
    });
  }
  // A test that deletes its window must set the pointer to null, or it would be deleted twice
  // here. The root layer belongs to the scene, so it is detached before the window goes and the
  // scene is destroyed last. Held keys are shared state and would otherwise leak into the next
  // test.
  void TearDown() override {
    OnApp([&] {
      if (window) {
        window->SetRootLayer(nullptr);
        delete window;
      }
      ovp::ReleaseAllKeys();
      scene.reset();
    });
  }

  // Hands the fixture's counter to the window, which is how a test learns that the object has
  // really been deleted.
  NativeTestWindow* Make(int mode, HWND host, const LmRect& bounds) {
    return scene->Make(mode, host, bounds, &deletions);
  }

  static void OnApp(const std::function<void()>& work) { ovtest::RunOnAppThread(work); }
  // On the window's own thread SendMessageW calls the window procedure directly, so the effects
  // can be checked as soon as this returns. Call it inside OnApp, and only while the native window
  // exists.
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(window->native_window, msg, wParam, lParam);
  }
  // Moves the manual clock and runs what became due (timers, paints).
  void Advance(int millis) {
    clock.AdvanceMillis(millis);
    ovtest::RunUntilIdle();
  }
  // Packs client coordinates as mouse messages carry them, in two 16-bit halves. A negative value
  // keeps its low 16 bits, so -100 becomes 0xFF9C, and the receiver has to read each half as
  // signed.
  static LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

  // Members are destroyed in reverse order, so the profile declared first outlasts the clock, the
  // trace and whatever is left of the scene.
  ovtest::FreshProfile profile;
  ovtest::ManualClock clock{2000.0};
  std::vector<std::string> trace;
  // Made and destroyed on the application thread, where it lives.
  std::unique_ptr<ovtest::NativeScene> scene;
  ovtest::TestWindowController* controller = nullptr;
  TraceLayer* root = nullptr;
  NativeTestWindow* window = nullptr;
  // Atomic because the window is deleted on the application thread while a test may read the count
  // from its own.
  std::atomic<int> deletions{0};
};

TEST_F(NativeWindow, ShowingStartsOneFrameTimerThatTicksAndPaints) {
  OnApp([&] {
    window->Show();
    HWND hwnd = window->native_window;
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    EXPECT_EQ(window->aspect, 1.6f) << "shown at its bounds' size";
    EXPECT_GE(window->viewports.load(), 1);
    const int frames = window->frame_number;
    // A step of 10 ms makes exactly one tick due, which is one more frame and one paint.
    Advance(10);
    EXPECT_EQ(window->frame_number, frames + 1);
    EXPECT_EQ(window->presents.load(), 1) << "a tick that needs a redraw paints";

    // A second Show only brings the window forward and focuses it again.
    SetFocus(nullptr);
    window->Show();
    EXPECT_EQ(window->native_window, hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    Advance(10);
    EXPECT_EQ(window->frame_number, frames + 2) << "still one timer";
    // Half a period must add nothing. A second timer started by the second Show would have made
    // the count run ahead here or in the step before.
    Advance(5);
    EXPECT_EQ(window->frame_number, frames + 2);
  });
}

TEST_F(NativeWindow, HideLeavesNoDeadHandleAndShowMakesANewWindow) {
  OnApp([&] {
    window->Show();
    HWND first = window->native_window;
    window->Hide();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(window->native_window, nullptr);
    EXPECT_FALSE(window->created);
    EXPECT_FALSE(window->IsShown());
    window->Show();
    ASSERT_TRUE(IsWindow(window->native_window));
    // Comparing with the old handle shows that a new native window was made and the destroyed one
    // was not taken up again.
    EXPECT_NE(window->native_window, first);
    const int frames = window->frame_number;
    Advance(10);
    EXPECT_EQ(window->frame_number, frames + 1) << "the new window has its own timer";
  });
}

TEST_F(NativeWindow, ClickCountsFollowTheDoubleClickMessages) {
  OnApp([&] {
    window->Show();
    // Windows sends the second press of a double click as a DBLCLK message in place of DOWN. The
    // right button starts with one and still counts 2, so the count comes from the message and not
    // from earlier presses. Each release repeats the count of its press.
    struct Step {
      UINT msg;
      bool down;
      int clicks;
    } steps[] = {
        {WM_LBUTTONDOWN, true, 1}, {WM_LBUTTONUP, false, 1},  {WM_LBUTTONDBLCLK, true, 2},
        {WM_LBUTTONUP, false, 2},  {WM_LBUTTONDOWN, true, 1}, {WM_LBUTTONUP, false, 1},
        {WM_RBUTTONDBLCLK, true, 2}, {WM_RBUTTONUP, false, 2}, {WM_MBUTTONDOWN, true, 1},
        {WM_MBUTTONUP, false, 1},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.msg);
      Send(s.msg, 0, Point(800, 500));
      EXPECT_EQ(root->last_event.click_count, s.clicks);
      EXPECT_EQ(root->last_event.down, s.down);
    }
    EXPECT_EQ(GetCapture(), nullptr) << "the left release gave the capture back";
  });
}

TEST_F(NativeWindow, ThePointerMapsOntoThePlane) {
  OnApp([&] {
    window->Show();
    struct Case {
      // The plane runs from -1.6 to 1.6 across and from -1 to 1 down, so one pixel is 2 / 1000 =
      // 0.002 units. Pixel (400, 250) becomes 0.8 - 1.6 = -0.8 and 0.5 - 1 = -0.5. Points outside
      // the client area are carried on past the edge and not clamped: x = -100 gives -1.8.
      int x, y;
      float px, py;
    } cases[] = {{0, 0, -1.6f, -1}, {1600, 1000, 1.6f, 1}, {800, 500, 0, 0}, {-100, -50, -1.8f, -1.1f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.x);
      const auto [x, y] = window->ClientToPlane(Point(c.x, c.y));
      EXPECT_FLOAT_EQ(x, c.px);
      EXPECT_FLOAT_EQ(y, c.py);
    }
    Send(WM_MOUSEMOVE, 0, Point(400, 250));
    EXPECT_FLOAT_EQ(window->pointer_x, -0.8f);
    EXPECT_FLOAT_EQ(window->pointer_y, -0.5f);
  });
}

TEST_F(NativeWindow, WheelNotchesScrollByFive) {
  OnApp([&] {
    window->Show();
    struct Case {
      UINT msg;
      int delta;
      float dx, dy;
    } cases[] = {{WM_MOUSEWHEEL, 120, 0, 5},   {WM_MOUSEWHEEL, -120, 0, -5},
                 {WM_MOUSEWHEEL, 240, 0, 10},  {WM_MOUSEHWHEEL, 120, 5, 0},
                 {WM_MOUSEHWHEEL, -120, -5, 0}, {WM_MOUSEWHEEL, 60, 0, 2.5f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.delta);
      // The high half of wParam is the signed distance and the low half the held keys. The
      // expected Shift has to come from this low half, as no key is pressed on the keyboard.
      Send(c.msg, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(static_cast<SHORT>(c.delta))), 0);
      EXPECT_EQ(root->last_event.type, kEventScrollWheel);
      EXPECT_FLOAT_EQ(root->last_event.wheel_dx, c.dx);
      EXPECT_FLOAT_EQ(root->last_event.wheel_dy, c.dy);
      EXPECT_EQ(root->last_event.modifiers, kModifierShift);
    }
  });
}

TEST(KeyTranslation, KeysAndModifiersGiveTheFrameLoopsCodes) {
  const int shift = kModifierShift, control = kModifierControl, alt = kModifierAlt;
  struct Case {
    int vk, modifiers, code;
  } cases[] = {
      {VK_INSERT, shift, 0xF755},           {VK_INSERT, control, 0xF754},
      {VK_INSERT, control | shift, 0xF727}, {VK_INSERT, 0, 0xF727},
      {VK_LEFT, control, 0xF751},           {VK_LEFT, control | shift, 0xF751},
      {VK_RIGHT, control | alt, 0xF752},    {VK_LEFT, shift, 0xF702},
      {VK_UP, 0, 0xF700},                   {VK_DOWN, control, 0xF701},
      {VK_DELETE, shift, 0xF753},           {VK_DELETE, control | shift, 0xF728},
      {'A', control, 0xF750},               {'C', control, 0xF754},
      {'V', control, 0xF755},               {'X', control, 0xF753},
      {'A', control | shift, 'A'},          {'B', control, 'B'},
      {'Q', 0, 'Q'},                        {VK_F1, 0, 0xF704},
      {VK_F12, alt, 0xF70F},                {VK_HOME, 0, 0xF729},
      {VK_END, 0, 0xF72B},                  {VK_PRIOR, 0, 0xF72C},
      {VK_NEXT, 0, 0xF72D},                 {VK_SNAPSHOT, 0, 0xF72E},
      {VK_RETURN, shift, 13},               {VK_ESCAPE, 0, 27},
      {VK_BACK, 0, 8},                      {VK_TAB, shift, 9},
      {VK_OEM_1, 0, VK_OEM_1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vk << " " << c.modifiers);
    EXPECT_EQ(TranslateVirtualKey(c.vk, c.modifiers), c.code);
  }
}

TEST(TextureCoordinates, BitmapPixelsBecomeUnitsOfThePowerOfTwoTexture) {
  // Four corners as pairs of x and y. Indices 2 and 3 are the corner (100, 50), index 1 is the y
  // of (0, 50) and index 6 is the x of (0, 0).
  const TextureQuad corners{{0, 50, 100, 50, 100, 0, 0, 0}};
  struct Case {
    float width, height;
    float u, v;  // of the corner (100, 50)
  } cases[] = {{100, 50, 100.0f / 128, 50.0f / 64}, {128, 64, 100.0f / 128, 50.0f / 64},
               {129, 65, 100.0f / 256, 50.0f / 128}, {100.9f, 64.5f, 100.0f / 128, 50.0f / 64},
               {1, 1, 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const TextureQuad t = ToTextureCoordinates(c.width, c.height, corners);
    EXPECT_FLOAT_EQ(t.uv[2], c.u);
    EXPECT_FLOAT_EQ(t.uv[3], c.v);
    EXPECT_FLOAT_EQ(t.uv[6], 0);
    EXPECT_FLOAT_EQ(t.uv[1], c.v) << "v follows the height";
  }
  ovtest::RunOnAppThreadAndFlush([&] {
    BitmapPtr bitmap = Bitmap::CreateFilled(100, 50, 1, 0, 0, 1);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(ToTextureCoordinates(*bitmap, corners), ToTextureCoordinates(100, 50, corners))
        << "a bitmap's own size";
  });
}

TEST_F(NativeWindow, KeyMessagesCarryTheHeldModifiers) {
  OnApp([&] {
    window->Show();
    // WM_KEYDOWN does not say which modifiers are held, so the window has to ask the keyboard
    // state. The left-hand key is set here and must count as Control in general.
    ovp::SetKeyState(VK_LCONTROL, true);
    Send(WM_KEYDOWN, VK_INSERT, 0x01520001);
    EXPECT_EQ(root->last_event.type, kEventKey);
    EXPECT_EQ(root->last_event.key, 0xF754);
    EXPECT_EQ(root->last_event.modifiers, kModifierControl);
    EXPECT_TRUE(root->last_event.down);
    EXPECT_EQ(root->last_event.native, (NativeEvent{WM_KEYDOWN, VK_INSERT, 0x01520001}));
    // Adding Shift changes the code of the same key from 0xF754 to 0xF727, so the release is
    // translated with the modifiers held at that moment and not with those of the press.
    ovp::SetKeyState(VK_LSHIFT, true);
    Send(WM_KEYUP, VK_INSERT, 0);
    EXPECT_EQ(root->last_event.key, 0xF727);
    EXPECT_FALSE(root->last_event.down);
    EXPECT_EQ(root->last_event.modifiers, kModifierControl | kModifierShift);
    ovp::ReleaseAllKeys();
    Send(WM_KEYDOWN, 'K', 0);
    EXPECT_EQ(root->last_event.key, 'K');

    // Of the three characters the backspace, 0x08, is dropped, which leaves two entries in the
    // trace. The last one, 0x00E9, arrives whole, so characters beyond ASCII are not cut.
    trace.clear();
    Send(WM_CHAR, 'k', 0);
    Send(WM_CHAR, 0x08, 0);
    Send(WM_CHAR, 0x00E9, 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"root.keyChar", "root.keyChar"}))
        << "control characters are not typed";
    EXPECT_EQ(root->last_event.key, 0x00E9);
  });
}

TEST_F(NativeWindow, KeysWithAltComeWithAltEvenOnceItIsLetGo) {
  // The system's key messages: Alt was held when the key came (the lParam's
  // context bit), whatever the keyboard says by the time it is read.
  constexpr LPARAM kAltHeld = LPARAM{1} << 29;
  OnApp([&] {
    window->Show();
    ovp::ReleaseAllKeys();
    // Every key was released just before, so the Alt in the event can only have come from bit 29
    // of lParam.
    Send(WM_SYSKEYDOWN, VK_LEFT, kAltHeld);
    EXPECT_EQ(root->last_event.key, kKeyLeftArrow);
    EXPECT_EQ(root->last_event.modifiers, kModifierAlt);
    EXPECT_TRUE(root->last_event.down);
    Send(WM_SYSKEYUP, VK_LEFT, kAltHeld);
    EXPECT_FALSE(root->last_event.down);
    // Alt itself and F10 alone are the system's, not the wall's.
    root->last_event = InputEvent{};
    Send(WM_SYSKEYDOWN, VK_MENU, kAltHeld);
    // VK_F1 + 9 is F10, which Windows sends as a system key even without Alt, hence the lParam of
    // 0. The event was reset above, so a type that is still the default shows that neither key
    // reached the layer.
    Send(WM_SYSKEYDOWN, VK_F1 + 9, 0);
    EXPECT_EQ(root->last_event.type, InputEvent{}.type);
  });
}

TEST_F(NativeWindow, ThePointerHidesOnlyOverTheWindowAndAlwaysComesBack) {
  // Reads the thread's cursor count without changing it. Win32's ShowCursor returns the count
  // after its own step, so the two calls cancel out and n - 1 is the count from before.
  auto count = [] {
    const int n = ::ShowCursor(TRUE);
    ::ShowCursor(FALSE);
    return n - 1;
  };
  OnApp([&] {
    // Passing true to the window's method hides the pointer, the opposite of Win32's ShowCursor.
    // Before the window is shown, and later while the pointer is outside, the request must leave
    // the count alone.
    window->ShowCursor(true);
    EXPECT_EQ(count(), 0) << "nothing before the window is shown";
    window->Show();
    window->ShowCursor(true);
    EXPECT_EQ(count(), 0) << "the pointer is outside";
    EXPECT_FALSE(window->pointer_hidden);
    Send(WM_MOUSEMOVE, 0, Point(10, 10));
    EXPECT_TRUE(window->mouse_inside);
    window->ShowCursor(true);
    // Asking twice lowers the count only once, to -1. Win32 counts each hide, so a second step
    // would leave the pointer hidden after the single show below.
    window->ShowCursor(true);
    EXPECT_EQ(count(), -1);
    Send(WM_MOUSELEAVE);
    EXPECT_FALSE(window->mouse_inside);
    window->ShowCursor(false);
    EXPECT_EQ(count(), 0) << "showing works from outside too";
  });
}

TEST_F(NativeWindow, LeavingReleasesEveryButton) {
  OnApp([&] {
    window->Show();
    // The press makes the root layer the captured one. Once the pointer has left, the real
    // button-up may never reach this window, so the window has to make up the release itself, or
    // the layer would stay pressed.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, Point(100, 100));
    EXPECT_EQ(window->captured_layer, root);
    trace.clear();
    Send(WM_MOUSELEAVE);
    EXPECT_EQ(window->captured_layer, nullptr);
    // The release has to be the first thing the layer hears of the leave, ahead of any other event
    // in the trace.
    EXPECT_EQ(trace.front(), "root.mouseUp 1.4 0.8");
    for (bool down : window->buttons_down)
      EXPECT_FALSE(down);
  });
}

// A click on one place moves a layer with a tooltip under it, as the upper
// bar's back button moves the side menu up; the pointer then goes out of
// the window. The display's thread may read the leave before the window has
// read the move in: the window must still end up knowing the pointer is
// gone, and the layer that moved under its last place is never hovered.
TEST_F(NativeWindow, ALeaveReadBeforeTheWindowReadTheMoveStillEndsTheHover) {
  // One mouse report as the display delivers it. By default it joins those that the window has not
  // read yet, which is how the cases set the order between the reports arriving and the window
  // reading them.
  struct Report {
    UINT msg;
    bool read_now;  // the window reads what came so far before this one
  };
  struct Case {
    const char* what;
    std::vector<Report> reports;
    bool outside;
  } cases[] = {
      {"the leave read before the window read anything",
       {{WM_MOUSEMOVE, false}, {WM_LBUTTONDOWN, false}, {WM_LBUTTONUP, false},
        {WM_MOUSELEAVE, false}},
       true},
      {"the leave read after the move",
       {{WM_MOUSEMOVE, false}, {WM_LBUTTONDOWN, true}, {WM_LBUTTONUP, false},
        {WM_MOUSELEAVE, false}},
       true},
      {"out and back in before the window read anything",
       {{WM_MOUSEMOVE, false}, {WM_LBUTTONDOWN, false}, {WM_LBUTTONUP, false},
        {WM_MOUSELEAVE, false}, {WM_MOUSEMOVE, false}},
       false},
  };
  OnApp([&] { window->Show(); });
  // Far enough apart that no two presses make a double click.
  DWORD time = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnApp([&] {
      // Plane (-1.5, -0.1) to (-1.3, 0.1) first, then (-1.5, -0.9) to
      // (-1.3, -0.7), which holds the click's pixel (100, 100).
      TraceLayer tip("tip", &trace, 0.1f, 0.9f, 0.2f);
      tip.set_tooltip(u"Channels");
      root->AddChild(&tip);
      Advance(20);
      const HWND hwnd = window->native_window;
      for (const Report& r : c.reports) {
        if (r.read_now)
          ovtest::RunUntilIdle();
        // Posted and not sent, because the order of arrival is what is tested. SendMessageW would
        // have the window read each report at once, and the leave could never overtake the move.
        ovp::PostMouseInput(hwnd, r.msg, r.msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                            r.msg == WM_MOUSELEAVE ? 0 : Point(100, 100), time);
        // 600 ms is longer than the 500 ms Windows allows for a double click by default. The time
        // runs on from one case to the next, so presses of different cases are kept apart as well.
        time += 600;
      }
      ovtest::RunUntilIdle();
      // Brings the layer under pixel (100, 100), which is (-1.4, -0.8) on the plane. No mouse
      // message follows, so a hover can only come from the window looking again at the last place
      // it knew.
      tip.SetFrame(0.1f, 0.1f, 0.2f, 0.2f);
      trace.clear();
      // Lets many frames run with the layer in its new place. The trace was cleared after the
      // move, so the count below covers this time alone.
      Advance(1000);
      EXPECT_EQ(window->pointer_outside, c.outside);
      if (c.outside) {
        EXPECT_EQ(window->hovered_layer, nullptr);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "tip.mouseEntered"), 0);
      } else {
        EXPECT_EQ(window->hovered_layer, &tip) << "the layer moved under a pointer still there";
      }
      // Out, for the next case; the layer goes before it does.
      ovp::PostMouseInput(hwnd, WM_MOUSELEAVE, 0, 0, time);
      ovtest::RunUntilIdle();
      tip.RemoveFromParent();
      Advance(20);
    });
  }
}

TEST_F(NativeWindow, SystemCloseOnlyLeavesFullScreen) {
  ovtest::TestWindow* host = nullptr;
  OnApp([&] {
    // The host lives through several pieces of work, so it is made with new and deleted by hand on
    // the application thread instead of being a local of one lambda.
    host = new ovtest::TestWindow(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE);
    MoveWindow(host->hwnd(), 50, 60, 800, 600, FALSE);
    window->SetRootLayer(nullptr);
    delete window;
    window = Make(kPlacementFullScreen, host->hwnd(), LmRect{0, 0, 1920, 1200});
    window->host_window = host->hwnd();
    // Makes the native window without showing it, to test the state in which a close request is
    // answered but must lead to nothing.
    window->CreateNativeWindow();
    ASSERT_TRUE(IsWindow(window->native_window));
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE), 0) << "not shown: answered, nothing posted";
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  OnApp([&] {
    EXPECT_EQ(controller->full_screen_toggles, 0);
    window->Show();
    // Windows uses the low four bits of the command for itself, so the window has to mask them off
    // before comparing. SC_CLOSE | 2 must still count as a close.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_CLOSE | 2), 0);
    EXPECT_EQ(window->placement_mode, kPlacementFullScreen) << "the reaction is posted";
  });
  // The toggle waits in the thread queue and would not have happened without this flush. The flush
  // stands outside OnApp, so the work that sent the message has ended first.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  OnApp([&] {
    EXPECT_EQ(controller->full_screen_toggles, 1);
    EXPECT_EQ(window->placement_mode, kPlacementEmbedded);
    EXPECT_TRUE(IsWindow(window->native_window)) << "the window stays";
    EXPECT_EQ(GetParent(window->native_window), host->hwnd());
    Send(WM_SYSCOMMAND, SC_CLOSE);
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  OnApp([&] {
    EXPECT_EQ(controller->full_screen_toggles, 1) << "embedded already: nothing to leave";
    // The screen saver and monitor power-off are refused while shown.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    EXPECT_TRUE(IsWindow(window->native_window));
    window->SetRootLayer(nullptr);
    // The window is embedded in the host by now, and Win32 destroys children along with their
    // parent, so the window goes first.
    delete window;
    window = nullptr;
    delete host;
  });
}

TEST_F(NativeWindow, DeactivationLeavesFullScreenOnly) {
  OnApp([&] {
    window->Show();
    // The mode is set directly to test the decision alone; the native window is not really moved
    // into either placement. The toggle is counted right after the message, so unlike a system
    // close it is not posted.
    window->placement_mode = kPlacementEmbedded;
    Send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_EQ(controller->full_screen_toggles, 0);
    window->placement_mode = kPlacementFullScreen;
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(controller->full_screen_toggles, 0);
    Send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_EQ(controller->full_screen_toggles, 1);
  });
}

TEST_F(NativeWindow, TheOutOfMemoryMessageComesOnceAndThePaintTurnsBlack) {
  std::vector<ovp::MessageBoxInfo> boxes;
  // Answers each box in place of a user: it keeps a copy of what was shown and presses OK, so the
  // call that opened the box can return.
  auto previous = ovp::SetMessageBoxResponder([&](const ovp::MessageBoxInfo& info) {
    boxes.push_back(info);
    ovp::PressMessageBoxButton(info.box, IDOK);
  });
  OnApp([&] {
    FillRecorder display;
    window->Show();
    window->ShowOutOfMemory(true);
    EXPECT_FALSE(window->suspended) << "a silent call shows nothing";
    window->ShowOutOfMemory(false);
    window->ShowOutOfMemory(false);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, GetLocalizedString("graphics.out-of-memory.title"));
    EXPECT_EQ(boxes[0].text, GetLocalizedString("graphics.out-of-memory.description"));
    EXPECT_FALSE(boxes[0].text.empty());
    EXPECT_EQ(boxes[0].owner, window->native_window);
    EXPECT_TRUE(boxes[0].type & MB_HELP);

    // Fills made before this point are thrown away, so the one found afterwards belongs to this
    // paint. An unchanged frame count shows that the paint stopped before the drawing began.
    const int frames = window->begin_frames;
    display.fills.clear();
    Send(WM_PAINT);
    EXPECT_EQ(window->begin_frames.load(), frames) << "nothing is drawn any more";
    ASSERT_EQ(display.fills.size(), 1u);
    // One black fill that reaches to 1600 x 1000 covers the whole client area, so nothing of the
    // last frame is left showing.
    EXPECT_EQ(display.fills[0].rgb, 0u);
    EXPECT_EQ(display.fills[0].rect.right, 1600);
    EXPECT_EQ(display.fills[0].rect.bottom, 1000);
  });
  // The responder refers to the local list of boxes, so the earlier one is put back before that
  // list goes.
  ovp::SetMessageBoxResponder(previous);
}

TEST_F(NativeWindow, CursorsLoadOnceForEachKind) {
  OnApp([&] {
    window->SetCursor(kCursorHand);
    EXPECT_EQ(ovp::SystemCursorId(GetCursor()), 32649u);
    // A cursor set behind the window's back serves as a marker. It survives only if asking for the
    // same kind again does nothing, whereas WM_SETCURSOR below must replace it.
    HCURSOR other = LoadCursorW(nullptr, IDC_WAIT);
    ::SetCursor(other);
    window->SetCursor(kCursorHand);
    EXPECT_EQ(GetCursor(), other) << "the same kind is not set again";
    const int icons = ovp::LiveIcons();
    window->SetCursor(kCursorOpenHand);
    HCURSOR open = GetCursor();
    auto image = ovp::GetIconImage(open);
    ASSERT_TRUE(image) << "openHand.cur of the installation";
    EXPECT_EQ(image->width, 32);
    window->SetCursor(kCursorClosedHand);
    EXPECT_NE(GetCursor(), open);
    window->SetCursor(kCursorOpenHand);
    EXPECT_EQ(GetCursor(), open) << "loaded once, kept";
    // Open hand, closed hand and open hand again were three requests but only two loads. The count
    // was taken after the system's hand was set, so that one does not enter into it.
    EXPECT_EQ(ovp::LiveIcons(), icons + 2);
    window->Show();
    ::SetCursor(other);
    Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(window->native_window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), open) << "every WM_SETCURSOR sets the current one";
    window->SetRootLayer(nullptr);
    delete window;
    window = nullptr;
    EXPECT_EQ(ovp::LiveIcons(), icons) << "the window's cursors go with it";
  });
}

TEST_F(NativeWindow, IconsComeFromTheInstallation) {
  OnApp([&] {
    window->Show();
    const int icons = ovp::LiveIcons();
    HICON big = reinterpret_cast<HICON>(Send(WM_GETICON, ICON_BIG));
    HICON small = reinterpret_cast<HICON>(Send(WM_GETICON, ICON_SMALL));
    ASSERT_TRUE(big);
    ASSERT_TRUE(small);
    EXPECT_EQ(ovp::GetIconImage(big)->width, 32);
    EXPECT_EQ(ovp::GetIconImage(small)->width, 16);
    // The second request must give back the same handle. Each load would make another icon that
    // the window has to free, so the count below rises by two for three requests.
    EXPECT_EQ(reinterpret_cast<HICON>(Send(WM_GETICON, ICON_BIG)), big) << "loaded once";
    EXPECT_EQ(ovp::LiveIcons(), icons + 2);
    window->SetRootLayer(nullptr);
    delete window;
    window = nullptr;
    EXPECT_EQ(ovp::LiveIcons(), icons);
    SetResourcePathResolver(nullptr);
    // With the resolver gone there is no path to load from, so the icon must be null and the call
    // must not fail. This window is never shown, so GetIcon is called directly and not by message.
    NativeTestWindow bare(nullptr);
    EXPECT_EQ(bare.GetIcon(ICON_BIG), nullptr) << "no installation, no icon";
  });
}

TEST_F(NativeWindow, MovesAreReadSignedAndRaiseTheWindow) {
  OnApp([&] {
    window->Show();
    // The halves of lParam are signed. Read as unsigned, -1280 would become 65536 - 1280 = 64256
    // and put the window far to the right.
    Send(WM_MOVE, 0, Point(-1280, -40));
    EXPECT_EQ(window->bounds.x, -1280) << "a monitor left of the primary";
    EXPECT_EQ(window->bounds.y, -40);
    // The caller asks for the order of the windows to be left alone. The window edits the
    // structure in place: it clears SWP_NOZORDER, keeps SWP_NOSIZE and names HWND_TOP, so any such
    // change raises it.
    WINDOWPOS pos{window->native_window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOSIZE};
    Send(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_EQ(pos.flags, static_cast<UINT>(SWP_NOSIZE));
    EXPECT_EQ(pos.hwndInsertAfter, HWND_TOP);
    // 800 / 400 gives the aspect of 2. The new size is also passed to the controller, which stores
    // the width.
    Send(WM_SIZE, 0, Point(800, 400));
    EXPECT_EQ(window->bounds.width, 800);
    EXPECT_FLOAT_EQ(window->aspect, 2);
    EXPECT_EQ(controller->stored_width, 800);
  });
}

TEST_F(NativeWindow, MoveByMovesAChildInsideItsParent) {
  OnApp([&] {
    ovtest::TestWindow host(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE);
    MoveWindow(host.hwnd(), 100, 50, 800, 600, FALSE);
    window->SetRootLayer(nullptr);
    delete window;
    window = Make(kPlacementEmbedded, host.hwnd(), LmRect{10, 20, 300, 200});
    window->Show();
    ASSERT_EQ(GetParent(window->native_window), host.hwnd());
    EXPECT_TRUE(window->MoveBy(5, -5));
    // A child's bounds count from its parent: 10 + 5 and 20 - 5 are both 15. On the screen the
    // host's 100 is added, which makes the left edge 115.
    EXPECT_EQ(window->bounds.x, 15);
    EXPECT_EQ(window->bounds.y, 15);
    RECT r;
    GetWindowRect(window->native_window, &r);
    EXPECT_EQ(r.left, 115);
    // The host is destroyed at the end of this lambda and would take its child's native window
    // with it, so the embedded window is deleted first.
    window->SetRootLayer(nullptr);
    delete window;
    window = nullptr;
    NativeTestWindow unshown(nullptr);
    EXPECT_FALSE(unshown.MoveBy(1, 1)) << "no window, no rectangle";
  });
}

TEST_F(NativeWindow, FullScreenCoversTheHostsMonitorAndComesBackToTheHostsSize) {
  // The host sits on a monitor left of the primary.
  ovp::SetScreens({{RECT{0, 0, 1920, 1200}, 32}, {RECT{-1280, 0, 0, 1024}, 32}});
  OnApp([&] {
    ovtest::TestWindow host(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE);
    // From -1000 to -200 the host lies wholly on the second monitor, so full screen has to pick
    // that one and not the primary.
    MoveWindow(host.hwnd(), -1000, 100, 800, 600, FALSE);
    window->SetRootLayer(nullptr);
    delete window;
    window = Make(kPlacementEmbedded, host.hwnd(), LmRect{0, 0, 800, 600});
    window->Show();
    HWND native = window->native_window;
    EXPECT_TRUE(GetWindowLongPtrW(native, GWL_STYLE) & WS_CHILD);

    window->ToggleFullScreen();
    EXPECT_EQ(window->placement_mode, kPlacementFullScreen);
    EXPECT_EQ(GetParent(native), nullptr);
    // A child window stays inside its parent, so covering the monitor takes more than a move: the
    // parent is dropped and WS_CHILD is exchanged for WS_POPUP on the same handle.
    const LONG_PTR style = GetWindowLongPtrW(native, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_EQ(window->bounds.x, -1280);
    EXPECT_EQ(window->bounds.width, 1280);
    EXPECT_EQ(window->bounds.height, 1024);
    RECT r;
    GetWindowRect(native, &r);
    EXPECT_EQ(r.left, -1280);
    // 1280 / 1024 = 1.25, so the plane was reshaped for the monitor and no longer has the 800 /
    // 600 of the embedded window.
    EXPECT_FLOAT_EQ(window->aspect, 1.25f);

    window->ToggleFullScreen();
    EXPECT_EQ(window->placement_mode, kPlacementEmbedded);
    // Going back restores the parent as well as the size. The position is 0 again because a
    // child's bounds count from the host, not from the screen.
    EXPECT_EQ(GetParent(native), host.hwnd());
    EXPECT_EQ(window->bounds.x, 0);
    EXPECT_EQ(window->bounds.width, 800);
    EXPECT_EQ(window->bounds.height, 600);
    EXPECT_EQ(native, window->native_window) << "the same window throughout";
    window->SetRootLayer(nullptr);
    delete window;
    window = nullptr;
  });
  // The monitor layout is held outside the fixture, so it is cleared here for the tests that
  // follow.
  ovp::SetScreens({});
}

TEST_F(NativeWindow, LosingTheFocusDropsTheFocusedLayer) {
  OnApp([&] {
    root->MakeControl();
    window->Show();
    window->SetFocusedLayer(root);
    // Makes sure the layer really had the focus, since otherwise the null after WM_KILLFOCUS would
    // prove nothing.
    ASSERT_EQ(window->focused_layer, root);
    Send(WM_KILLFOCUS);
    EXPECT_EQ(window->focused_layer, nullptr);
  });
}

// A back end whose own message handling runs before the common one.
class CountingBackEnd : public NativeTestWindow {
 public:
  using NativeTestWindow::NativeTestWindow;
  // Counts the timer message and then hands everything on, so the common handling still runs and
  // the window keeps ticking.
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER)
      ++own_timers;
    return NativeTestWindow::HandleMessage(hwnd, msg, wParam, lParam);
  }
  int own_timers = 0;
};

TEST_F(NativeWindow, EveryBackEndSeesItsOwnMessagesThroughTheSharedClass) {
  OnApp([&] {
    window->Show();  // registers the class
    // This second window is made from a class that is already registered, so the class itself
    // cannot tell which object a message is for. The timer reaches the override only if each
    // handle leads to its own object.
    CountingBackEnd other(nullptr);
    other.SetPlacement(nullptr, kPlacementPopup, nullptr, LmRect{0, 0, 100, 100});
    TraceLayer other_root("other", nullptr);
    other.SetRootLayer(&other_root);
    other.Show();
    Advance(10);
    EXPECT_EQ(other.own_timers, 1);
    // The layer is declared after the window and so is destroyed before it. Detaching it here
    // keeps the window from holding a dead root while it is torn down.
    other.SetRootLayer(nullptr);
  });
}

TEST_F(NativeWindow, CloseDestroysTheWindowAndDeletesTheObjectLater) {
  HWND native = nullptr;
  OnApp([&] {
    window->Show();
    native = window->native_window;
    window->SetRootLayer(nullptr);
    window->Close();
    EXPECT_FALSE(IsWindow(native));
    EXPECT_EQ(window->native_window, nullptr);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(deletions.load(), 0) << "the caller may still use it";
    // The object still exists but its deletion is already queued. The pointer is cleared so that
    // TearDown does not delete it a second time.
    window = nullptr;
  });
  // Runs the posted deletion. It is outside OnApp, so the work that called Close has returned by
  // then, which is what lets a caller go on using the object until its own work ends.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(deletions.load(), 1);
}

}  // namespace
}  // namespace lumetra
