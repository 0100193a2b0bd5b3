/*
 * Posts pointer reports with chosen positions and times and reads back the messages that reach the
 * window's queue. It covers how a second press becomes a double click, how a capture redirects the
 * pointer, and when a window is told that the pointer left. The double-click and leave state
 * outlives a single post, so the tests reset it or bring it to a known point before they rely on
 * it. Times are passed in as numbers, so no test has to wait.
 */
#include "platform/win32/input.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/user.h"
#include "tests/support/test_window.h"

namespace {

constexpr char16_t kDoubleClickClass[] = u"OvDoubleClickWindow";

// A window whose class asks for double clicks, at (x, y) on the screen.
HWND MakeDoubleClickWindow(int x, int y, HWND parent = nullptr) {
  // A static local, so the class is registered once in the process however many windows are made;
  // registering the same name again would fail.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without this style a window gets plain presses, never double clicks.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kDoubleClickClass;
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, kDoubleClickClass, u"", parent ? WS_CHILD : WS_POPUP, x, y, 200, 100,
                         parent, nullptr, nullptr, nullptr);
}

// Empties the queue of one window, in order. Messages for other windows stay where they are.
std::vector<MSG> Take(HWND hwnd) {
  std::vector<MSG> out;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE))
    out.push_back(msg);
  return out;
}

// For when exactly one message is due. An empty queue is recorded as a failure and gives 0, so the
// caller's comparison fails as well instead of reading past the end.
UINT TakeOne(HWND hwnd) {
  std::vector<MSG> got = Take(hwnd);
  EXPECT_EQ(got.size(), 1u);
  return got.empty() ? 0 : got[0].message;
}

class PointerInput : public ::testing::Test {
 protected:
  // The last press is remembered between posts, so one from an earlier test could pair with the
  // first press here.
  void SetUp() override { ovp::ResetDoubleClick(); }
  void TearDown() override {
    ReleaseCapture();
    DestroyWindow(window);
  }
  // Made anew for each test. The capture test's arithmetic depends on the corner being at (100,
  // 100).
  HWND window = MakeDoubleClickWindow(100, 100);
};

TEST_F(PointerInput, ASecondPressIsADoubleClickWithinTimeAndDistance) {
  // The limits are inclusive: 500 ms and 2 pixels still count, while 501 ms or 3 pixels do not.
  // The wrapped case works because the times are subtracted as unsigned 32-bit values: 0x50 -
  // 0xFFFFFF00 is 0x150, or 336 ms.
  struct Case {
    const char* what;
    UINT first, second;
    DWORD first_time, second_time;
    int dx, dy;
    UINT expected;
  } cases[] = {
      {"close and quick", WM_LBUTTONDOWN, WM_LBUTTONDOWN, 1000, 1500, 2, -2, WM_LBUTTONDBLCLK},
      {"too late", WM_LBUTTONDOWN, WM_LBUTTONDOWN, 1000, 1501, 0, 0, WM_LBUTTONDOWN},
      {"too far", WM_LBUTTONDOWN, WM_LBUTTONDOWN, 1000, 1100, 3, 0, WM_LBUTTONDOWN},
      {"right button", WM_RBUTTONDOWN, WM_RBUTTONDOWN, 1000, 1100, 0, 0, WM_RBUTTONDBLCLK},
      {"middle button", WM_MBUTTONDOWN, WM_MBUTTONDOWN, 1000, 1100, 0, 1, WM_MBUTTONDBLCLK},
      {"another button", WM_RBUTTONDOWN, WM_LBUTTONDOWN, 1000, 1100, 0, 0, WM_LBUTTONDOWN},
      {"clock wrapped", WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0xFFFFFF00u, 0x50, 0, 0, WM_LBUTTONDBLCLK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ovp::ResetDoubleClick();
    ASSERT_TRUE(ovp::PostMouseInput(window, c.first, 0, MAKELPARAM(50, 40), c.first_time));
    EXPECT_EQ(TakeOne(window), c.first);
    ASSERT_TRUE(ovp::PostMouseInput(window, c.second, 0,
                                    MAKELPARAM(static_cast<WORD>(50 + c.dx), static_cast<WORD>(40 + c.dy)),
                                    c.second_time));
    EXPECT_EQ(TakeOne(window), c.expected);
  }
}

// Four presses 100 ms apart at one spot. If a double click could serve as the first press of
// another, the third would be a double click too.
TEST_F(PointerInput, ThePressAfterADoubleClickStartsOver) {
  for (DWORD t : {100u, 200u})
    ovp::PostMouseInput(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), t);
  ovp::PostMouseInput(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), 300);
  ovp::PostMouseInput(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), 400);
  std::vector<UINT> got;
  for (const MSG& m : Take(window))
    got.push_back(m.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
}

TEST_F(PointerInput, WindowsWithoutTheClassStyleGetPlainPresses) {
  ovtest::TestWindow plain;
  ovp::PostMouseInput(plain.hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), 100);
  // In the fixture's own window, 50 ms apart at the same spot would be a double click.
  ovp::PostMouseInput(plain.hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), 150);
  std::vector<MSG> got = Take(plain.hwnd());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_LBUTTONDOWN));
}

TEST_F(PointerInput, ThePressesMustBeOnOneWindow) {
  // It lies exactly over the first window, so place and time both match and only the window
  // differs.
  HWND other = MakeDoubleClickWindow(100, 100);
  ovp::PostMouseInput(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), 100);
  ovp::PostMouseInput(other, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5), 150);
  EXPECT_EQ(TakeOne(window), static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(TakeOne(other), static_cast<UINT>(WM_LBUTTONDOWN));
  DestroyWindow(other);
}

TEST_F(PointerInput, TheCaptureWindowGetsThePointerInItsOwnClientArea) {
  HWND other = MakeDoubleClickWindow(300, 50);
  SetCapture(window);
  ASSERT_TRUE(ovp::PostMouseInput(other, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 20), 100));
  EXPECT_TRUE(Take(other).empty());
  std::vector<MSG> got = Take(window);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  // (310, 70) on the screen is (210, -30) in the window at (100, 100).
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 210);
  // The coordinate is read as a signed 16-bit value; taken as unsigned it would be 65506.
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), -30);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  DestroyWindow(other);
}

TEST_F(PointerInput, LeavingIsToldOnlyToWindowsThatAskedAndOnlyOnce) {
  // False means that no message was posted: this window has not asked to be told.
  EXPECT_FALSE(ovp::PostMouseInput(window, WM_MOUSELEAVE, 0, 0, 100));
  // The pointer comes back; asking now waits for it to leave again.
  ASSERT_TRUE(ovp::PostMouseInput(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 150));
  EXPECT_EQ(TakeOne(window), static_cast<UINT>(WM_MOUSEMOVE));
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
  ASSERT_TRUE(TrackMouseEvent(&track));
  // Asking while the pointer is inside posts nothing yet.
  EXPECT_TRUE(Take(window).empty());
  EXPECT_TRUE(ovp::PostMouseInput(window, WM_MOUSELEAVE, 0, 0, 200));
  // The first leave used up the request, so a window must ask again each time.
  EXPECT_FALSE(ovp::PostMouseInput(window, WM_MOUSELEAVE, 0, 0, 250));
  EXPECT_EQ(TakeOne(window), static_cast<UINT>(WM_MOUSELEAVE));

  ovp::PostMouseInput(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 300);
  // Removes the move, so that the empty queue checked below speaks only of the leave.
  Take(window);
  ASSERT_TRUE(TrackMouseEvent(&track));
  TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, window, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  EXPECT_FALSE(ovp::PostMouseInput(window, WM_MOUSELEAVE, 0, 0, 350));
  EXPECT_TRUE(Take(window).empty());

  TRACKMOUSEEVENT bad{sizeof bad, TME_LEAVE, reinterpret_cast<HWND>(0x4), 0};
  EXPECT_FALSE(TrackMouseEvent(&bad));
}

// The display's thread reads the pointer's moves ahead of the window, which
// asks to be told of the leave only when it reads the move in: a leave read
// in between is not lost.
TEST_F(PointerInput, ALeaveReadBeforeTheWindowAskedIsToldWhenItAsks) {
  HWND other = MakeDoubleClickWindow(300, 50);
  struct Report {
    HWND hwnd;
    UINT msg;
  };
  // Each case replays a run of reports and asks for the leave afterwards. What decides is where
  // the last report puts the pointer: outside, the leave is owed at once; back inside, the earlier
  // leave no longer counts and the next one is awaited.
  struct Case {
    const char* what;
    std::vector<Report> reports;
    bool captured;
    // A leave posted as the window asks; else one when the pointer leaves
    // afterwards.
    bool told_at_once;
  } cases[] = {
      {"in and out", {{window, WM_MOUSEMOVE}, {window, WM_MOUSELEAVE}}, false, true},
      {"a click, then out",
       {{window, WM_MOUSEMOVE}, {window, WM_LBUTTONDOWN}, {window, WM_LBUTTONUP},
        {window, WM_MOUSELEAVE}},
       false, true},
      {"out and back in",
       {{window, WM_MOUSEMOVE}, {window, WM_MOUSELEAVE}, {window, WM_MOUSEMOVE}}, false, false},
      {"out into a window whose moves the capture takes",
       {{window, WM_MOUSEMOVE}, {window, WM_MOUSELEAVE}, {other, WM_MOUSEMOVE}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With the capture set, the move over the other window is delivered to this one, yet it must
    // not count as the pointer's return.
    if (c.captured)
      SetCapture(window);
    DWORD time = 1000;
    for (const Report& r : c.reports) {
      ovp::PostMouseInput(r.hwnd, r.msg, 0, MAKELPARAM(5, 5), time);
      // Longer than the 500 ms double-click time, so no reports could pair as a double click.
      time += 600;
    }
    ReleaseCapture();
    // The replayed messages are cleared first, so a leave found after asking can only come from
    // the asking.
    Take(window);
    Take(other);
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
    ASSERT_TRUE(TrackMouseEvent(&track));
    if (c.told_at_once) {
      EXPECT_EQ(TakeOne(window), static_cast<UINT>(WM_MOUSELEAVE));
      EXPECT_FALSE(ovp::PostMouseInput(window, WM_MOUSELEAVE, 0, 0, time))
          << "told once: nothing stays tracked";
    } else {
      EXPECT_TRUE(Take(window).empty());
      // True because the request made above is still pending.
      EXPECT_TRUE(ovp::PostMouseInput(window, WM_MOUSELEAVE, 0, 0, time));
      EXPECT_EQ(TakeOne(window), static_cast<UINT>(WM_MOUSELEAVE));
    }
    // The pointer is back over the window for the next case.
    ovp::PostMouseInput(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), time);
    Take(window);
  }
  DestroyWindow(other);
}

}  // namespace
