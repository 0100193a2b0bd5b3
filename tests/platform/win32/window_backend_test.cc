#include "platform/win32/window_backend.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_window.h"
#include "tests/support/wait_deadline.h"

namespace {

using ovtest::TestWindow;

// Records what the window table tells a display, one line per call.
class RecordingBackend : public ovp::WindowBackend {
 public:
  RecordingBackend() { previous_ = ovp::SetWindowBackend(this); }
  ~RecordingBackend() override { ovp::SetWindowBackend(previous_); }

  // The place is logged as it was given, which for a child counts from its parent: 10,20 here
  // where GetWindowRect says 110,70.
  void WindowReparented(HWND hwnd, HWND parent, DWORD style, const RECT& rect) override {
    Note("reparent " + Name(hwnd) + " into " + Name(parent) + ((style & WS_CHILD) ? " child" : " top") +
         " at " + std::to_string(rect.left) + "," + std::to_string(rect.top));
  }
  void WindowRaised(HWND hwnd, bool topmost) override {
    Note("raise " + Name(hwnd) + (topmost ? " topmost" : ""));
  }
  void FocusChanged(HWND hwnd) override { Note("focus " + Name(hwnd)); }
  void CursorChanged(HCURSOR cursor, bool visible) override {
    Note("cursor " + std::to_string(ovp::SystemCursorId(cursor)) + (visible ? " shown" : " hidden"));
  }
  void FillRect(HWND hwnd, const RECT& rect, DWORD rgb) override {
    // The casts make the arguments fit %ld and %06x whatever width the Win32 types have. Black
    // comes out as 000000, white as ffffff.
    char text[64];
    std::snprintf(text, sizeof text, "fill %ld,%ld-%ld,%ld %06x", static_cast<long>(rect.left),
                  static_cast<long>(rect.top), static_cast<long>(rect.right),
                  static_cast<long>(rect.bottom), static_cast<unsigned>(rgb));
    Note(Name(hwnd) + " " + text);
  }

  void Name(HWND hwnd, const std::string& name) { names_.push_back({hwnd, name}); }
  // Empties the list as it reads it, so each check sees just the calls made since the last one.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  // A window the test did not name shows as "?", and null as "none", which keeps losing the focus
  // apart from giving it to a stranger.
  std::string Name(HWND hwnd) {
    if (!hwnd)
      return "none";
    for (auto& [h, name] : names_) {
      if (h == hwnd)
        return name;
    }
    return "?";
  }
  void Note(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }

  ovp::WindowBackend* previous_ = nullptr;
  // Read without the mutex, which guards calls_ alone. The fixture gives its names before the test
  // body starts.
  std::vector<std::pair<HWND, std::string>> names_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class WindowPlacement : public ::testing::Test {
 protected:
  WindowPlacement() {
    backend.Name(host.hwnd(), "host");
    backend.Name(view.hwnd(), "view");
    MoveWindow(host.hwnd(), 100, 50, 800, 600, FALSE);
    MoveWindow(view.hwnd(), 10, 20, 300, 200, FALSE);
    // Drops what the set-up itself caused, so tests start from an empty list.
    backend.Take();
  }

  // Declared before the windows: it is installed when they are made and still there when they are
  // destroyed.
  RecordingBackend backend;
  TestWindow host;
  TestWindow view;
};

TEST_F(WindowPlacement, SetParentMovesTheWindowIntoItsNewParent) {
  // The style is changed first because SetParent reports the style it finds; it does not turn a
  // popup into a child.
  SetWindowLongPtrW(view.hwnd(), GWL_STYLE, WS_CHILD);
  // SetParent returns the former parent, which for a top-level window is the desktop, although
  // GetParent gives null for the same window.
  EXPECT_EQ(SetParent(view.hwnd(), host.hwnd()), GetDesktopWindow());
  EXPECT_EQ(GetParent(view.hwnd()), host.hwnd());
  EXPECT_TRUE(IsChild(host.hwnd(), view.hwnd()));
  RECT r;
  GetWindowRect(view.hwnd(), &r);
  // 100 + 10 across and 50 + 20 down.
  EXPECT_EQ(r.left, 110) << "a child's place counts from its parent's";
  EXPECT_EQ(r.top, 70);

  SetWindowLongPtrW(view.hwnd(), GWL_STYLE, WS_POPUP);
  EXPECT_EQ(SetParent(view.hwnd(), nullptr), host.hwnd());
  EXPECT_EQ(GetParent(view.hwnd()), nullptr);
  EXPECT_EQ(backend.Take(), (std::vector<std::string>{"reparent view into host child at 10,20",
                                                        "reparent view into none top at 10,20"}));
}

TEST_F(WindowPlacement, SetParentRefusesToPutAWindowInsideItself) {
  SetParent(view.hwnd(), host.hwnd());
  backend.Take();
  // The view already lies in the host, so this would close a loop of parents.
  EXPECT_EQ(SetParent(host.hwnd(), view.hwnd()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetParent(host.hwnd(), host.hwnd()), nullptr);
  EXPECT_EQ(SetParent(view.hwnd(), reinterpret_cast<HWND>(0x4)), nullptr);
  EXPECT_EQ(GetParent(host.hwnd()), nullptr);
  // A refused call must not reach the display, or the display would hold a tree the window table
  // does not.
  EXPECT_TRUE(backend.Take().empty());
}

TEST_F(WindowPlacement, TheWindowMayChangeAMoveBeforeItHappens) {
  view.set_handler([](UINT msg, WPARAM, LPARAM lParam, LRESULT*) {
    if (msg == WM_WINDOWPOSCHANGING) {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      // The handler edits the request in place: x goes from 5 to 77, while y keeps the 6 that was
      // asked for.
      pos->x = 77;
      // Clearing this flag makes the plain move a raise as well, which is the one line expected
      // below. The move leaves no line, as the recorder has no callback for it.
      pos->flags &= ~SWP_NOZORDER;
      pos->hwndInsertAfter = HWND_TOP;
    }
    return false;
  });
  MoveWindow(view.hwnd(), 5, 6, 300, 200, FALSE);
  RECT r;
  GetWindowRect(view.hwnd(), &r);
  EXPECT_EQ(r.left, 77);
  EXPECT_EQ(r.top, 6);
  EXPECT_EQ(backend.Take(), (std::vector<std::string>{"raise view"}));
}

TEST_F(WindowPlacement, RaisingAndTopmost) {
  BringWindowToTop(view.hwnd());
  SetWindowPos(view.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(GetWindowLongPtrW(view.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  BringWindowToTop(view.hwnd());
  SetWindowPos(view.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // With SWP_NOZORDER this only moves the window, so five calls give four lines. The second
  // BringWindowToTop is still logged as topmost because the window keeps that style until
  // HWND_NOTOPMOST.
  SetWindowPos(view.hwnd(), nullptr, 1, 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_FALSE(GetWindowLongPtrW(view.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(backend.Take(), (std::vector<std::string>{"raise view", "raise view topmost",
                                                        "raise view topmost", "raise view"}));
}

TEST_F(WindowPlacement, FocusChangesReachTheDisplay) {
  SetFocus(view.hwnd());
  // Focus that does not change is not reported again.
  SetFocus(view.hwnd());
  SetFocus(host.hwnd());
  SetFocus(nullptr);
  EXPECT_EQ(backend.Take(), (std::vector<std::string>{"focus view", "focus host", "focus none"}));
}

TEST_F(WindowPlacement, ThePointerHidesWhileTheCountIsBelowZero) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  SetCursor(arrow);
  // The display hears only of crossings: 0 to -1 hides, -1 to 0 shows, and the steps to -2 and
  // back are silent. Setting the same cursor twice is also reported once.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(FALSE), -2);
  EXPECT_EQ(ShowCursor(TRUE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(backend.Take(), (std::vector<std::string>{"cursor 32512 shown", "cursor 32512 hidden",
                                                        "cursor 32512 shown"}));
  SetCursor(nullptr);
}

TEST_F(WindowPlacement, TheDefaultProcedureSetsTheClassCursorAndClosesOnSystemClose) {
  static const char16_t kClass[] = u"OvCursorClass";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
  wc.lpszClassName = kClass;
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND hwnd = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Starts with no cursor, so that whatever GetCursor returns next was set by the message.
  SetCursor(nullptr);
  EXPECT_FALSE(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(2, WM_MOUSEMOVE)))
      << "outside the client area the class cursor is not set";
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_TRUE(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), wc.hCursor);
  // The default procedure answers the system close by destroying the window, so the test has no
  // DestroyWindow of its own.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  SetCursor(nullptr);
}

TEST_F(WindowPlacement, FillRectPaintsAWindowWithTheBrushColour) {
  HDC dc = GetDC(view.hwnd());
  RECT r{1, 2, 30, 40};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  EXPECT_EQ(FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW)), 1);
  EXPECT_EQ(FillRect(dc, &r, reinterpret_cast<HBRUSH>(0x1234)), 0) << "no such brush";
  ReleaseDC(view.hwnd(), dc);
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(FillRect(memory, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0)
      << "a new memory context holds no bitmap to fill";
  // With a bitmap selected, its pixels are filled, cut to the bitmap, and
  // the window back end hears nothing.
  BITMAPINFO info{};
  // The negative height puts the top row first. At 32 bits a pixel the rows need no padding, so 4
  // by 3 is 12 values in a row.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(bitmap);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The first reaches past the bitmap on each side to test the cutting. The right and bottom edges
  // are not filled, so the second is the single pixel x = 2, y = 1, at index 1 * 4 + 2 = 6.
  const RECT all{-5, -5, 50, 50}, corner{2, 1, 3, 2};
  EXPECT_EQ(FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_EQ(FillRect(memory, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(pixels[i], i == 6 ? 0x00000000u : 0x00FFFFFFu) << i;
  // A bitmap cannot be deleted while it is selected into a DC. Its pixels go with it, so they are
  // read before this.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  // Two lines for the two fills of the window that succeeded; the unknown brush and the memory
  // context add none.
  EXPECT_EQ(backend.Take(), (std::vector<std::string>{"view fill 1,2-30,40 000000",
                                                        "view fill 1,2-30,40 ffffff"}));
}

// A display whose connection is a pipe: a byte written to it is input for
// the thread that owns |window|.
class PipeBackend : public ovp::WindowBackend {
 public:
  PipeBackend() {
    EXPECT_EQ(pipe(fds_), 0);
    previous_ = ovp::SetWindowBackend(this);
  }
  ~PipeBackend() override {
    // Taken out first, so that no wait is handed a descriptor already closed.
    ovp::SetWindowBackend(previous_);
    close(fds_[0]);
    close(fds_[1]);
  }
  // Only the owning thread watches the pipe; others get -1, as does every thread until the owner
  // has stored its id.
  int InputDescriptor(DWORD thread) override { return thread == owner.load() ? fds_[0] : -1; }
  void ReadInput() override {
    ++reads;
    char byte;
    // Non-blocking by asking first: nothing waits when nothing came.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds_[0], &set);
    timeval now{0, 0};
    // Reads until the pipe is empty, so several bytes can be served by one call. Byte 7 is posted
    // as WM_USER + 7.
    while (select(fds_[0] + 1, &set, nullptr, nullptr, &now) > 0 && read(fds_[0], &byte, 1) == 1)
      PostMessageW(window.load(), WM_USER + byte, 0, 0);
  }
  void Send(char byte) { ASSERT_EQ(write(fds_[1], &byte, 1), 1); }

  // Atomic because the owner thread writes these while the test thread and the back end's
  // callbacks read them.
  std::atomic<DWORD> owner{0};
  std::atomic<HWND> window{nullptr};
  std::atomic<int> reads{0};

 private:
  int fds_[2] = {-1, -1};
  ovp::WindowBackend* previous_ = nullptr;
};

TEST(DisplayWait, AThreadWithDisplayWindowsWakesForItsInput) {
  PipeBackend display;
  // Auto-reset: each wait uses up one signal, so the same event can mark every step in turn.
  HANDLE got = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> seen{0};
  std::thread owner([&] {
    TestWindow window;
    // Stored before the owner id, since that id is what turns the descriptor on and ReadInput then
    // needs a window to post to.
    display.window = window.hwnd();
    display.owner = GetCurrentThreadId();
    SetEvent(got);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message >= WM_USER) {
        seen = static_cast<int>(msg.message - WM_USER);
        SetEvent(got);
      }
    }
  });
  ASSERT_TRUE(ovtest::WaitFor(got, "the owner's window"));
  display.Send(7);
  ASSERT_TRUE(ovtest::WaitFor(got, "the display's input"));
  EXPECT_EQ(seen.load(), 7);
  EXPECT_GE(display.reads.load(), 1);
  // GetMessageW returns 0 for WM_QUIT, which ends the owner's loop. It is posted to the thread
  // because PostQuitMessage would reach the caller's own queue.
  PostThreadMessageW(display.owner, WM_QUIT, 0, 0);
  owner.join();
  CloseHandle(got);
}

TEST(DisplayWait, TheOwnerStillWakesForTimersAndPostedMessages) {
  // Made before the timer, so the 50 ms are counted on the manual clock.
  ovtest::ManualClock clock;
  PipeBackend display;
  HANDLE got = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> timers{0};
  std::thread owner([&] {
    TestWindow window;
    display.window = window.hwnd();
    display.owner = GetCurrentThreadId();
    SetTimer(window.hwnd(), 1, 50, nullptr);
    SetEvent(got);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER) {
        ++timers;
        SetEvent(got);
      } else if (msg.message == WM_APP) {
        SetEvent(got);
      }
    }
  });
  // The signal comes after SetTimer. Moving the clock earlier would spend the 50 ms before the
  // timer had started, and it would never fall due.
  ASSERT_TRUE(ovtest::WaitFor(got, "the owner's window"));
  // Its poll has no deadline of the real clock: only the manual clock's move
  // and the wake-up of the post can end it.
  clock.AdvanceMillis(50);
  ASSERT_TRUE(ovtest::WaitFor(got, "the timer"));
  // Exactly one: the clock has moved one period and then stands still.
  EXPECT_EQ(timers.load(), 1);
  PostMessageW(display.window, WM_APP, 0, 0);
  ASSERT_TRUE(ovtest::WaitFor(got, "the posted message"));
  PostThreadMessageW(display.owner, WM_QUIT, 0, 0);
  owner.join();
  CloseHandle(got);
}

}  // namespace
