/*
 * These tests check window behaviour through the Win32 calls themselves: creation and destruction,
 * client-area sizing, classes, hit testing, the pointer, thread ownership, hooks, focus and
 * capture. Many make windows through TestWindow and then read its message log or query the window
 * by handle; a few register a class of their own to reach extra bytes or a bare default procedure.
 * Work that depends on the calling thread runs in a short std::thread joined before its results
 * are read. HookLog holds static state, so its test clears the log before it installs the hook.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "tests/support/test_window.h"

namespace {

using ovtest::TestWindow;

// Keeps only the five creation and destruction messages, in the order they came and with repeats
// kept. Comparing the result with a fixed list therefore catches a message that is missing,
// doubled or out of place.
std::vector<UINT> Lifecycle(std::vector<UINT> all) {
  std::vector<UINT> out;
  for (UINT m : all) {
    if (m == WM_NCCREATE || m == WM_NCCALCSIZE || m == WM_CREATE || m == WM_DESTROY ||
        m == WM_NCDESTROY)
      out.push_back(m);
  }
  return out;
}

TEST(Window, LifecycleMessagesComeInThePlatformOrder) {
  std::vector<UINT> seen;
  {
    TestWindow w;
    EXPECT_TRUE(IsWindow(w.hwnd()));
    EXPECT_EQ(GetWindowThreadProcessId(w.hwnd(), nullptr), GetCurrentThreadId());
    // Destroyed by hand inside the scope, so that WM_DESTROY and WM_NCDESTROY are already logged
    // when the messages are read on the next line.
    DestroyWindow(w.hwnd());
    seen = w.messages();
    EXPECT_FALSE(IsWindow(w.hwnd()));
  }
  EXPECT_EQ(Lifecycle(seen), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY,
                                                 WM_NCDESTROY}));
}

// A window is asked for its client area when it is made and when its size
// or frame changes; the whole window is the client area here.
TEST(Window, TheClientAreaIsAskedForWhenTheFrameChanges) {
  // Declared before the window, whose handler holds a reference to it: locals go in reverse order,
  // so the vector outlives the window that may still call the handler.
  std::vector<RECT> asked;
  TestWindow w([&](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Only with a nonzero wParam does lParam point to NCCALCSIZE_PARAMS; otherwise it points to a
    // plain RECT, and the cast below would be wrong.
    if (msg != WM_NCCALCSIZE || !wParam)
      return false;
    // On entry rgrc[0] is the proposed window rectangle. Left as it is, with a result of 0, it
    // becomes the client area, so no frame is taken off.
    asked.push_back(reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]);
    *result = 0;
    return true;
  });
  ASSERT_TRUE(w.hwnd());
  ASSERT_EQ(asked.size(), 1u);
  // SWP_NOSIZE makes the two zeros after the position meaningless; without it the window would
  // shrink to nothing and be asked again.
  SetWindowPos(w.hwnd(), nullptr, 10, 20, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  EXPECT_EQ(asked.size(), 1u) << "a move asks nothing";
  SetWindowPos(w.hwnd(), nullptr, 10, 20, 30, 40, SWP_NOZORDER);
  // The rectangle is the same as in the call before, so SWP_FRAMECHANGED alone is the reason for
  // the third request.
  SetWindowPos(w.hwnd(), nullptr, 10, 20, 30, 40, SWP_NOZORDER | SWP_FRAMECHANGED);
  ASSERT_EQ(asked.size(), 3u) << "a size change and a frame change ask";
  // The rectangle holds edges, not a size: right is 10 + 30 = 40 and bottom is 20 + 40 = 60.
  EXPECT_EQ(asked[2].left, 10);
  EXPECT_EQ(asked[2].top, 20);
  EXPECT_EQ(asked[2].right, 40);
  EXPECT_EQ(asked[2].bottom, 60);
  RECT client{};
  ASSERT_TRUE(GetClientRect(w.hwnd(), &client));
  EXPECT_EQ(client.right, 30);
  EXPECT_EQ(client.bottom, 40);
}

TEST(Window, CreateFailsWhenTheProcedureRefuses) {
  TestWindow refused([](UINT msg, WPARAM, LPARAM, LRESULT* result) {
    // A result of -1 from WM_CREATE makes CreateWindowExW give up the window and return null.
    if (msg != WM_CREATE)
      return false;
    *result = -1;
    return true;
  });
  EXPECT_EQ(refused.hwnd(), nullptr);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
}

TEST(Window, UserDataStylesAndExtraBytes) {
  static const char16_t kName[] = u"OvExtraBytes";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  // Two slots, addressed by byte offset: 0 and sizeof(LONG_PTR) are valid, and 2 *
  // sizeof(LONG_PTR) is the first offset past the end.
  wc.cbWndExtra = 2 * sizeof(LONG_PTR);
  wc.lpszClassName = kName;
  ASSERT_NE(RegisterClassExW(&wc), 0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  // The error is read straight after the failing call, before another call can replace it.
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASSEXW info{};
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"ovextrabytes", &info));  // names ignore case
  EXPECT_EQ(info.cbWndExtra, wc.cbWndExtra);

  HWND hwnd = CreateWindowExW(0, kName, u"title", WS_POPUP, 10, 20, 30, 40, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // The setter returns the previous value, so 0 here also shows that a new window starts with
  // empty user data.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, static_cast<int>(sizeof(LONG_PTR)), 99), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, static_cast<int>(sizeof(LONG_PTR))), 99);
  // Past the extra bytes: refused, nothing written.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, static_cast<int>(2 * sizeof(LONG_PTR)), 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), WS_POPUP);
  RECT r{};
  // Window coordinates are on the screen, so bottom is 20 + 40 = 60, while the client rectangle
  // read afterwards starts at zero and its right edge is just the width, 30.
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 60);
  GetClientRect(hwnd, &r);
  EXPECT_EQ(r.right, 30);
  char16_t text[16];
  // The returned length leaves out the terminator: "title" gives 5.
  EXPECT_EQ(GetWindowTextW(hwnd, text, 16), 5);
  EXPECT_EQ(std::u16string(text), u"title");
  EXPECT_FALSE(UnregisterClassW(kName, nullptr));  // a window still uses it
  DestroyWindow(hwnd);
  EXPECT_TRUE(UnregisterClassW(kName, nullptr));
}

TEST(Window, ThePointFindsTheDeepestShownWindowOnTop) {
  // Far from where other tests put their windows.
  TestWindow frame;
  // The frame covers x 5000 to 5400 and y 4000 to 4300, the far edges excluded. The children below
  // are placed relative to their parent.
  MoveWindow(frame.hwnd(), 5000, 4000, 400, 300, FALSE);
  TestWindow lower(nullptr, frame.hwnd(), WS_CHILD);
  MoveWindow(lower.hwnd(), 10, 20, 100, 100, FALSE);
  TestWindow upper(nullptr, frame.hwnd(), WS_CHILD);  // made later: on top of |lower|
  MoveWindow(upper.hwnd(), 50, 50, 100, 100, FALSE);
  // A grandchild: 5000 + 50 + 80 puts its left edge at 5130, so it covers 5130 to 5140 across and
  // 4130 to 4140 down.
  TestWindow inner(nullptr, upper.hwnd(), WS_CHILD);
  MoveWindow(inner.hwnd(), 80, 80, 10, 10, FALSE);
  TestWindow hidden(nullptr, frame.hwnd(), WS_CHILD);
  MoveWindow(hidden.hwnd(), 300, 200, 50, 50, FALSE);
  TestWindow disabled(nullptr, frame.hwnd(), WS_CHILD | WS_DISABLED);
  MoveWindow(disabled.hwnd(), 300, 0, 50, 50, FALSE);
  EXPECT_EQ(WindowFromPoint(POINT{5000, 4000}), nullptr) << "the frame is not yet shown";
  // |hidden| is left out on purpose; the disabled child is shown, so that being disabled is the
  // only reason for it to be passed over.
  for (HWND w : {frame.hwnd(), lower.hwnd(), upper.hwnd(), inner.hwnd(), disabled.hwnd()})
    ShowWindow(w, SW_SHOWNOACTIVATE);
  struct Case {
    const char* name;
    POINT point;
    HWND expected;
  };
  // Points over the hidden or disabled child fall through to the frame behind. |upper| spans x
  // 5050 to 5150, so 5150 is already outside it, as the corner (5400, 4300) is outside the frame.
  const Case cases[] = {
      {"the frame itself", {5001, 4001}, frame.hwnd()},
      {"a child", {5015, 4025}, lower.hwnd()},
      {"where two children overlap", {5060, 4060}, upper.hwnd()},
      {"a child of a child", {5135, 4135}, inner.hwnd()},
      {"the right edge is outside", {5150, 4100}, frame.hwnd()},
      {"a hidden child", {5310, 4210}, frame.hwnd()},
      {"a disabled child", {5310, 4010}, frame.hwnd()},
      {"no window", {5400, 4300}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowFromPoint(c.point), c.expected);
  }
  POINT p{1, 2};
  ASSERT_TRUE(ClientToScreen(inner.hwnd(), &p));
  EXPECT_EQ(p.x, 5000 + 50 + 80 + 1);
  EXPECT_EQ(p.y, 4000 + 50 + 80 + 2);
  EXPECT_FALSE(ClientToScreen(nullptr, &p));
}

TEST(Window, ThePointerStaysWhereItWasPut) {
  // The pointer is shared state, so its place is saved here and put back at the end for the tests
  // that follow.
  POINT before{};
  ASSERT_TRUE(GetCursorPos(&before));
  ASSERT_TRUE(SetCursorPos(321, -7));
  POINT p{};
  std::thread([&] { GetCursorPos(&p); }).join();  // one pointer for every thread
  EXPECT_EQ(p.x, 321);
  EXPECT_EQ(p.y, -7);
  SetCursorPos(before.x, before.y);
  EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST(Window, OnlyTheOwningThreadDestroysAWindow) {
  TestWindow w;
  // Starts as TRUE, so the check below passes only if the call in the thread really returned
  // failure.
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread([&] {
    result = DestroyWindow(w.hwnd());
    // The last error belongs to the thread that made the call; read after the join it would be
    // this thread's own.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(w.hwnd()));
}

TEST(Window, ChildrenAreDestroyedWithTheirParent) {
  TestWindow parent;
  TestWindow child(nullptr, parent.hwnd(), WS_CHILD);
  EXPECT_EQ(GetParent(child.hwnd()), parent.hwnd());
  EXPECT_TRUE(IsChild(parent.hwnd(), child.hwnd()));
  DestroyWindow(parent.hwnd());
  EXPECT_FALSE(IsWindow(child.hwnd()));
  EXPECT_EQ(Lifecycle(child.messages()).back(), WM_NCDESTROY);
}

TEST(Window, WindowsOfAnEndedThreadAreGone) {
  HWND hwnd = nullptr;
  static const char16_t kName[] = u"OvEndedThread";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kName;
  RegisterClassExW(&wc);
  std::thread([&] {
    hwnd = CreateWindowExW(0, kName, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
  }).join();
  // The handle must have been valid once, or the IsWindow check after it would pass without
  // proving anything.
  EXPECT_NE(hwnd, nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

// A hook procedure is a plain function with no context argument, so the log and the hook handle
// have to be static.
struct HookLog {
  static inline std::vector<std::pair<int, HWND>> events;
  static inline HHOOK hook = nullptr;
  static LRESULT Proc(int code, WPARAM wParam, LPARAM lParam) {
    // For the two codes this test expects, wParam is the window's handle, which lets events be
    // matched to the window made.
    events.emplace_back(code, reinterpret_cast<HWND>(wParam));
    // The result is passed on because a nonzero answer to a creation or destruction event would
    // forbid it.
    return CallNextHookEx(hook, code, wParam, lParam);
  }
};

TEST(Window, CbtHookSeesCreationAndDestruction) {
  HookLog::events.clear();
  HookLog::hook = SetWindowsHookExW(WH_CBT, &HookLog::Proc, nullptr, GetCurrentThreadId());
  ASSERT_NE(HookLog::hook, nullptr);
  HWND made;
  {
    TestWindow w;
    made = w.hwnd();
  }
  // Unhooked before another window is made and destroyed: the count of two below then also shows
  // that a removed hook hears nothing.
  EXPECT_TRUE(UnhookWindowsHookEx(HookLog::hook));
  { TestWindow unseen; }
  ASSERT_EQ(HookLog::events.size(), 2u);
  EXPECT_EQ(HookLog::events[0], std::make_pair(HCBT_CREATEWND, made));
  EXPECT_EQ(HookLog::events[1], std::make_pair(HCBT_DESTROYWND, made));
}

TEST(Window, FocusAndCaptureTellTheWindowsConcerned) {
  TestWindow a, b;
  SetFocus(a.hwnd());
  // SetFocus returns the window that had the focus before, here |a|.
  EXPECT_EQ(SetFocus(b.hwnd()), a.hwnd());
  EXPECT_EQ(a.messages_between(WM_KILLFOCUS, WM_KILLFOCUS).size(), 1u);
  EXPECT_EQ(b.messages_between(WM_SETFOCUS, WM_SETFOCUS).size(), 1u);
  SetCapture(a.hwnd());
  EXPECT_EQ(GetCapture(), a.hwnd());
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // Exactly one: |a| is told when it loses the capture, not when it takes it.
  EXPECT_EQ(a.messages_between(WM_CAPTURECHANGED, WM_CAPTURECHANGED).size(), 1u);
}

}  // namespace
