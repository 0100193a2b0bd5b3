/*
 * These tests run the X11 back end against private X servers and look at the result from a second
 * connection, so what they check is the server's state and not the back end's own idea of it.
 * Input goes the other way: it is faked on the test's connection, read by the back end while the
 * test pumps messages, and recorded by RecordingProc for the test to inspect. Requests on the two
 * connections have no order between them, which is why syncs stand between an action on one and a
 * check on the other. The X11 fixture installs the back end, pumps and cleans up; tests that need
 * a special server do this by hand, and the pure conversions of monitors and keysyms need no
 * server.
 */
#include "platform/win32/x11_backend.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/icons.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/monitor.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/user.h"
#include "tests/support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr char16_t kClass[] = u"OvX11TestWindow";

// The parameters are kept raw, so each test unpacks the points, flags or deltas that its message
// carries.
struct Message {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Windows whose messages are recorded, of a class that asks for double
// clicks.
std::mutex g_mutex;
// Guarded by g_mutex and shared by all windows of the class. Windows made outside the fixture
// write here too, so SetUp empties it before each fixture test.
std::vector<Message> g_messages;

// The lock covers only the append. DefWindowProcW can send further messages to the same window, as
// SC_CLOSE leads to WM_CLOSE, and these re-enter this procedure; holding the non-recursive mutex
// across the call would deadlock.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.push_back({msg, wParam, lParam});
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
  // A static initializer runs once per process, which is needed because registering the same class
  // name a second time fails.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowExW(0, kClass, u"Orvella test", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// Draws a pattern of |width| x |height| pixels, rows |pitch| apart, at
// (x, y) of |hwnd| through its DC, and checks every pixel the server shows
// there; |seed| makes each draw's pattern its own.
void ExpectDrawnPixels(Display* test, HWND hwnd, int x, int y, int width, int height, int pitch,
                       uint32_t seed) {
  // |pitch| counts pixels, not bytes, and the buffer includes the padding right of each row: 50
  // wide with a pitch of 64 and 20 rows makes 1280 pixels.
  std::vector<uint32_t> pixels(static_cast<size_t>(pitch) * height);
  // Multiplying by an odd number keeps the low 24 bits distinct for up to 2^24 pixels, far more
  // than the draws here use. Every pixel, padding included, has its own colour, so a shifted row
  // or a wrong pitch can't pass by chance.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u + seed) & 0xFFFFFFu);
  HDC dc = GetDC(hwnd);
  ASSERT_TRUE(ovp::DrawPixelsToDC(dc, x, y, width, height, pixels.data(), pitch));
  ReleaseDC(hwnd, dc);
  // The draw went out on the back end's connection. The server must have carried it out before the
  // image is requested on the test's connection.
  ovp::X11Sync();
  // X refuses to read from a window that is not viewable, so callers check that the window is
  // mapped first.
  XImage* image = XGetImage(test, ovp::X11WindowOf(hwnd), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  int wrong = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // The pattern's top byte is not a colour, so both sides are compared in their low 24 bits.
      const uint32_t want = pixels[static_cast<size_t>(row) * pitch + col] & 0xFFFFFFu;
      // The counter rises only on a mismatch, since && stops before it otherwise. All wrong pixels
      // are counted but only the first three are reported, so a failed large draw doesn't flood
      // the log.
      if ((XGetPixel(image, col, row) & 0xFFFFFF) != want && wrong++ < 3)
        ADD_FAILURE() << "pixel " << col << ", " << row << " is " << std::hex << XGetPixel(image, col, row)
                      << ", not " << want;
    }
  }
  XDestroyImage(image);
  EXPECT_EQ(wrong, 0);
}

// A rectangle in the window plus the row pitch of the source buffer. The pitch is never less than
// the width; where it is greater, the rest of each row must not be drawn.
struct PixelDraw {
  const char* what;
  int x, y, width, height, pitch;
};
// Small draws go down the socket, window-sized ones through shared memory
// where the server has it.
constexpr PixelDraw kPixelDraws[] = {
    {"a small patch", 5, 7, 40, 30, 40},
    {"a small patch from a wider buffer", 3, 2, 50, 20, 64},
    {"the whole window", 0, 0, 640, 400, 640},
    {"most of the window from a wider buffer", 10, 20, 600, 360, 700},
    {"the whole window again", 0, 0, 640, 400, 640},
    {"a smaller large part after larger ones", 30, 40, 300, 250, 320},
};

void ExpectEveryPixelDraw(Display* test, HWND hwnd) {
  // Runs on through both passes and all draws, so the same rectangle never gets the same pattern
  // twice: the first pass uses 7919, the second 15838, and pixels left from the first would fail.
  uint32_t seed = 1;
  for (const PixelDraw& draw : kPixelDraws) {
    SCOPED_TRACE(draw.what);
    // Twice, so that a draw that reused what the server had not yet read
    // would show.
    for (int pass = 0; pass < 2; ++pass)
      ExpectDrawnPixels(test, hwnd, draw.x, draw.y, draw.width, draw.height, draw.pitch, seed++ * 7919);
  }
}

// A private server with the back end installed on it, and a connection of
// the test's own to look at it and to type and click with.
class X11 : public ::testing::Test {
 protected:
  // The order matters: the server must run before the back end and the client can connect. A
  // failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
    client = std::make_unique<ovtest::XClient>(server.display());
    test = client->display();
    ASSERT_TRUE(test);
    // The key tests count on starting with no key held; one left down would change the
    // previous-state bit or the characters typed.
    ovp::ReleaseAllKeys();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
  }
  void TearDown() override {
    // Windows go while the back end is still installed, so their X windows are destroyed through
    // it. The list may still name a window that a test has closed, and DestroyWindow then just
    // fails.
    for (HWND hwnd : made)
      DestroyWindow(hwnd);
    // Some tests have uninstalled the back end themselves by now, so a second call must do no
    // harm.
    ovp::UninstallX11Backend();
    client.reset();
  }

  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = MakeWindow(style, x, y, w, h, parent);
    // Put at the front, so TearDown destroys the newest first and a child goes before the parent
    // made ahead of it.
    made.insert(made.begin(), hwnd);
    return hwnd;
  }

  // Pumps this thread's messages until |done| or a real-time deadline;
  // keys are translated as a message loop does.
  bool PumpUntil(const std::function<bool()>& done) {
    // The steady clock is used so that a change of the system time can neither cut the wait short
    // nor stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      MSG msg;
      // The queue is emptied before |done| is asked, so even a condition that already holds costs
      // one full drain, and a condition met at the very end still counts before the deadline is
      // looked at.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (done())
        return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      // Sleeps until input arrives, for no longer than what is left: after 3 of the 20 seconds, at
      // most 17000 ms. The loop then goes round and decides again.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
  }

  // Returns a copy made under the lock, so a caller can index it while the window procedure goes
  // on recording.
  std::vector<Message> Recorded(UINT msg) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Message> out;
    for (const Message& m : g_messages) {
      if (m.msg == msg)
        out.push_back(m);
    }
    return out;
  }
  // Counts from the last clear, not from the call: messages recorded earlier are included. To wait
  // for a second message, pass 2 or clear first.
  bool WaitFor(UINT msg, size_t count = 1) {
    return PumpUntil([&] { return Recorded(msg).size() >= count; });
  }
  void ClearRecorded() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
  }

  using Placement = ovtest::XClient::Placement;
  Placement Where(unsigned long xwin) { return client->Where(xwin); }
  void Click(int x, int y, unsigned button = 1) { client->Click(x, y, button); }
  void Key(KeySym keysym, bool down) { client->Key(keysym, down); }

  // Declared first and so destroyed last: the client's connection is closed before its server goes
  // away, even if TearDown did not get that far.
  ovtest::XServer server;
  std::unique_ptr<ovtest::XClient> client;
  Display* test = nullptr;
  std::vector<HWND> made;
};

TEST(X11Screens, ThePrimaryMonitorStartsAtTheOrigin) {
  // Receives the primary monitor's place on the X desktop, which is subtracted from every monitor
  // to get Win32 coordinates.
  POINT origin{};
  const std::vector<ovp::ScreenConfig> screens =
      ovp::ScreensFromMonitors({{0, 0, 1280, 1024, false}, {1280, 100, 1920, 1080, true}}, 32, &origin);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(origin.x, 1280);
  EXPECT_EQ(origin.y, 100);
  // The primary first, at (0, 0); the monitor left of it at a negative x.
  EXPECT_EQ(screens[0].rect.left, 0);
  EXPECT_EQ(screens[0].rect.right, 1920);
  // Moved by the origin (1280, 100): left is 0 - 1280, top is 0 - 100 and bottom is 1024 - 100 =
  // 924.
  EXPECT_EQ(screens[1].rect.left, -1280);
  EXPECT_EQ(screens[1].rect.top, -100);
  EXPECT_EQ(screens[1].rect.bottom, 924);
  EXPECT_EQ(screens[1].bits_per_pixel, 32);

  const auto unmarked = ovp::ScreensFromMonitors({{50, 0, 800, 600, false}}, 24, &origin);
  ASSERT_EQ(unmarked.size(), 1u);
  EXPECT_EQ(unmarked[0].rect.left, 0) << "without a primary the first one is";
  // No monitors give no screens, rather than one made up.
  EXPECT_TRUE(ovp::ScreensFromMonitors({}, 32, &origin).empty());
}

TEST(X11Keys, KeysymsGiveTheirVirtualKeys) {
  struct Case {
    uint32_t keysym;
    // 0 means that no virtual key exists, as for é and dead accents. Letters give the same key in
    // either case, and the keypad's Enter shares VK_RETURN with the main one.
    int vk;
  } cases[] = {
      {XK_a, 'A'},          {XK_Z, 'Z'},           {XK_5, '5'},          {XK_KP_3, VK_NUMPAD0 + 3},
      {XK_F1, VK_F1},       {XK_F12, VK_F12},      {XK_Insert, VK_INSERT}, {XK_Delete, VK_DELETE},
      {XK_Left, VK_LEFT},   {XK_Up, VK_UP},        {XK_Prior, VK_PRIOR},  {XK_Next, VK_NEXT},
      {XK_Home, VK_HOME},   {XK_End, VK_END},      {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN},
      {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB},   {XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE},
      {XK_Shift_L, VK_LSHIFT}, {XK_Control_R, VK_RCONTROL}, {XK_Alt_L, VK_LMENU},
      {XK_Print, VK_SNAPSHOT}, {XK_semicolon, VK_OEM_1}, {XK_slash, VK_OEM_2},
      {XK_KP_Left, VK_LEFT}, {XK_eacute, 0},       {XK_dead_acute, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    EXPECT_EQ(ovp::VirtualKeyForKeysym(c.keysym), c.vk);
  }
}

TEST_F(X11, TheScreensComeFromTheServer) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
  // The fixture starts its server with default arguments, so this is the default screen size of
  // ovtest::XServer; the tests without the fixture pass their own.
  EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, 1600);
  EXPECT_EQ(info.rcMonitor.bottom - info.rcMonitor.top, 1000);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1600);
  // Uninstalled in mid-test to see the fallback; TearDown does it once more.
  ovp::UninstallX11Backend();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << "the headless screen is back";
}

TEST(X11Screens, EachScreenTakesThePartOfTheWorkAreaOnIt) {
  POINT origin{};
  // The primary on the right, a panel along the top of the whole desktop
  // and a dock on the primary's right edge.
  std::vector<ovp::ScreenConfig> screens =
      ovp::ScreensFromMonitors({{0, 0, 1280, 1024, false}, {1280, 0, 1920, 1080, true}}, 32, &origin);
  // The area is x, y, width and height on the X desktop: 0 to 3150 across and 30 to 1080 down.
  // Less the origin's 1280 it runs from -1280 to 1870, so the primary keeps 0 to 1870 and the left
  // screen -1280 to 0, cut at its own bottom, 1024.
  ovp::ApplyWorkArea(screens, {0, 30, 3150, 1050, true}, origin);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].work.left, 0);
  EXPECT_EQ(screens[0].work.top, 30);
  EXPECT_EQ(screens[0].work.right, 1870);
  EXPECT_EQ(screens[0].work.bottom, 1080);
  EXPECT_EQ(screens[1].work.left, -1280);
  EXPECT_EQ(screens[1].work.bottom, 1024);
  // An area off a screen leaves that screen whole.
  ovp::ApplyWorkArea(screens, {1280, 0, 100, 100, true}, origin);
  // No overlap is stored as an empty work rectangle, here of width 0. The whole monitor appears
  // only when it is read back through GetMonitorInfoW, as checked below.
  EXPECT_EQ(screens[1].work.right - screens[1].work.left, 0);
  ovp::SetScreens(screens);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // x = -10 lies on the left screen. With MONITOR_DEFAULTTONULL a missing screen gives null, and
  // the call fails instead of answering for the primary.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{-10, 10}, MONITOR_DEFAULTTONULL), &info));
  EXPECT_EQ(info.rcWork.left, info.rcMonitor.left);
  EXPECT_EQ(info.rcWork.bottom, info.rcMonitor.bottom);
  // The screens set above are not tied to this test and would otherwise still be in force for the
  // next one.
  ovp::SetScreens({});
}

TEST_F(X11, TheWorkAreaComesFromTheWindowManagerAndFollowsIt) {
  // Asks anew on each call, so PumpUntil can poll it until the change has been taken in.
  auto work = [] {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
  };
  EXPECT_EQ(work().bottom, 1000) << "without a window manager, the whole screen";
  // A window manager's panel along the bottom: 40 rows.
  const long area[] = {0, 0, 1600, 960};
  // Xlib takes 32-bit property data as an array of long, even where long has 64 bits. The four
  // values are x, y, width and height, so the bottom becomes 0 + 960.
  XChangeProperty(test, client->Root(), XInternAtom(test, "_NET_WORKAREA", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
  XSync(test, False);
  // The back end reads what arrives while a thread of it waits for input.
  HWND shown = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(PumpUntil([&] { return work().bottom == 960; }));
  EXPECT_EQ(work().right, 1600);
}

TEST(X11WithoutRandR, TheScreenIsTheRootWindow) {
  // With RANDR switched off the server has no monitor list to offer, so the sizes below can come
  // only from the root window.
  ovtest::XServer server(1280, 720, {"-extension", "RANDR"});
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
  ovp::UninstallX11Backend();
}

TEST_F(X11, ShownWindowsReachTheServerAndHiddenOnesNever) {
  // Never shown, so it must never get an X window; an id of 0 means there is none.
  HWND worker = Make(WS_POPUP, 0, 0, 100, 100);
  HWND top = Make(WS_POPUP, 100, 50, 400, 300);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 20, 30, 100, 80, top);
  EXPECT_EQ(ovp::X11WindowOf(worker), 0u);
  // The shown child needs its parent's X window, which stays unmapped
  // until the parent is shown too.
  const unsigned long xtop = ovp::X11WindowOf(top);
  const unsigned long xchild = ovp::X11WindowOf(child);
  ASSERT_NE(xtop, 0u);
  ASSERT_NE(xchild, 0u);
  EXPECT_FALSE(Where(xtop).viewable);
  EXPECT_FALSE(Where(xchild).viewable);
  ShowWindow(top, SW_SHOW);
  // Showing maps the X window that was made for the child's sake; a new id would mean the child's
  // parent had been replaced.
  EXPECT_EQ(ovp::X11WindowOf(top), xtop);
  EXPECT_EQ(ovp::X11WindowOf(worker), 0u);

  Placement p = Where(xtop);
  EXPECT_TRUE(p.viewable);
  EXPECT_TRUE(p.override_redirect) << "a pop-up without a caption is left to itself";
  EXPECT_EQ(p.parent, DefaultRootWindow(test));
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.width, 400);
  Placement c = Where(xchild);
  EXPECT_TRUE(c.viewable);
  EXPECT_EQ(c.parent, xtop);
  // A child's place is relative to its parent: 20, not 100 + 20.
  EXPECT_EQ(c.x, 20);
  EXPECT_EQ(c.y, 30);

  MoveWindow(child, 5, 6, 50, 40, FALSE);
  c = Where(xchild);
  EXPECT_EQ(c.x, 5);
  EXPECT_EQ(c.height, 40);
  // X has no windows of zero width and answers such a size with an error, so an empty window has
  // to be unmapped; a resize sent anyway would show in the error count at the end.
  MoveWindow(child, 5, 6, 0, 40, FALSE);
  EXPECT_FALSE(Where(xchild).viewable) << "an empty window shows nothing";
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(Where(xtop).viewable);
  // |top| and |child|, which keep their X windows while hidden; |worker| never had one.
  EXPECT_EQ(ovp::X11LiveResources().windows, 2);

  // Destroying |top| takes |child| with it. The list is then cleared, because none of its handles
  // is valid any longer.
  DestroyWindow(top);
  DestroyWindow(worker);
  made.clear();
  ovp::X11Sync();
  EXPECT_FALSE(Where(xtop).exists);
  EXPECT_FALSE(Where(xchild).exists);
  EXPECT_EQ(ovp::X11LiveResources().windows, 0);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(X11, AnOwnedPopUpIsATopLevelWindow) {
  // For a window without WS_CHILD the parent argument names an owner. The pop-up's x of 10 lies
  // left of the owner's 300, so a place taken relative to the owner would show as 310.
  HWND owner = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 300, 200, 400, 300);
  HWND popup = Make(WS_POPUP | WS_VISIBLE, 10, 20, 100, 50, owner);
  Placement p = Where(ovp::X11WindowOf(popup));
  EXPECT_EQ(p.parent, client->Root()) << "its owner does not hold it";
  EXPECT_EQ(p.x, 10) << "its place is on the screen";
  EXPECT_TRUE(p.viewable);
}

TEST_F(X11, ReparentingMovesTheXWindowAndKeepsItsPlace) {
  HWND host = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 200, 100, 800, 600);
  HWND view = Make(WS_CHILD | WS_VISIBLE, 0, 0, 800, 600, host);
  const unsigned long xhost = ovp::X11WindowOf(host);
  const unsigned long xview = ovp::X11WindowOf(view);
  EXPECT_FALSE(Where(xhost).override_redirect) << "a captioned window is the window manager's";
  EXPECT_EQ(Where(xview).parent, xhost);

  // SetParent leaves the style bits alone, so the change between child and pop-up is made
  // separately, here and on the way back.
  SetWindowLongPtrW(view, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  SetParent(view, nullptr);
  SetWindowPos(view, nullptr, 0, 0, 1600, 1000, SWP_NOZORDER);
  // The same X id is asked for after each change: the X window has to be moved to its new parent,
  // not destroyed and made again.
  Placement p = Where(xview);
  EXPECT_EQ(p.parent, DefaultRootWindow(test));
  EXPECT_TRUE(p.override_redirect);
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.width, 1600);

  SetWindowLongPtrW(view, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  SetParent(view, host);
  MoveWindow(view, 0, 0, 800, 600, FALSE);
  p = Where(xview);
  EXPECT_EQ(p.parent, xhost);
  EXPECT_TRUE(p.viewable);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 600);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
}

TEST_F(X11, ClicksWheelsAndMovesArriveAsMessages) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  Click(150, 130);
  ASSERT_TRUE(WaitFor(WM_LBUTTONUP));
  std::vector<Message> down = Recorded(WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // Button messages carry client coordinates: 150 - 100 = 50 and 130 - 100 = 30.
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 50);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 30);
  EXPECT_TRUE(down[0].wParam & MK_LBUTTON);
  EXPECT_FALSE(Recorded(WM_MOUSEMOVE).empty());
  EXPECT_FALSE(Recorded(WM_SETCURSOR).empty());

  // A second click at once, one pixel off, is a double click; the press of
  // a third starts over.
  Click(151, 130);
  ASSERT_TRUE(WaitFor(WM_LBUTTONDBLCLK));
  Click(151, 130);
  // Two presses as WM_LBUTTONDOWN are the first and the third click; the second click's press came
  // as WM_LBUTTONDBLCLK in place of it.
  ASSERT_TRUE(WaitFor(WM_LBUTTONDOWN, 2));
  EXPECT_EQ(Recorded(WM_LBUTTONDBLCLK).size(), 1u);

  Click(160, 140, 3);
  ASSERT_TRUE(WaitFor(WM_RBUTTONUP));
  // X reports wheel turns as clicks of buttons 4 to 7: up, down, left and right. One notch is 120
  // in Win32, positive for up and for right.
  struct Wheel {
    unsigned button;
    UINT msg;
    int delta;
  } wheels[] = {{4, WM_MOUSEWHEEL, 120}, {5, WM_MOUSEWHEEL, -120}, {6, WM_MOUSEHWHEEL, -120},
                {7, WM_MOUSEHWHEEL, 120}};
  for (const Wheel& w : wheels) {
    SCOPED_TRACE(w.button);
    // Without this, the first recorded message of a kind could be left from the wheel button
    // before, with the opposite delta.
    ClearRecorded();
    Click(160, 140, w.button);
    ASSERT_TRUE(WaitFor(w.msg));
    const Message m = Recorded(w.msg)[0];
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), w.delta);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 160) << "wheel messages carry the screen point";
  }
}

TEST_F(X11, LeavingIsToldAfterTracking) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  client->MoveTo(50, 50);
  // The window must have the pointer before it asks for tracking; a request made with the pointer
  // elsewhere is answered with a leave at once and would not test the later move.
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
  POINT at{};
  ASSERT_TRUE(GetCursorPos(&at));
  EXPECT_EQ(at.x, 50) << "the pointer's position follows its moves";
  EXPECT_EQ(at.y, 50);
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
  ASSERT_TRUE(TrackMouseEvent(&track));
  client->MoveTo(500, 500);
  ASSERT_TRUE(WaitFor(WM_MOUSELEAVE));
}

TEST_F(X11, ALeaveReadWithTheMoveInIsToldWhenTheWindowAsks) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  // In and out while this thread reads nothing: one read of the display
  // takes both, before the window has seen the move that makes it ask.
  client->MoveTo(50, 50);
  client->MoveTo(500, 500);
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
  // The pointer is already outside and no further crossing will come from the server, so the
  // request itself has to bring the WM_MOUSELEAVE.
  ASSERT_TRUE(TrackMouseEvent(&track));
  EXPECT_TRUE(WaitFor(WM_MOUSELEAVE));
}

TEST_F(X11, KeysArriveWithTheirCharacters) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  SetFocus(hwnd);
  ovp::X11Sync();
  Key(XK_a, true);
  Key(XK_a, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP));
  ASSERT_EQ(Recorded(WM_KEYDOWN).size(), 1u);
  EXPECT_EQ(Recorded(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>('A'));
  // Bit 30 of lParam is the key's previous state and bit 31, checked next, is set on a release.
  EXPECT_FALSE(Recorded(WM_KEYDOWN)[0].lParam & (LPARAM{1} << 30)) << "it was up before";
  EXPECT_TRUE(Recorded(WM_KEYUP)[0].lParam & (LPARAM{1} << 31));
  ASSERT_EQ(Recorded(WM_CHAR).size(), 1u);
  EXPECT_EQ(Recorded(WM_CHAR)[0].wParam, static_cast<WPARAM>('a'));

  ClearRecorded();
  Key(XK_Shift_L, true);
  Key(XK_a, true);
  Key(XK_a, false);
  Key(XK_Shift_L, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP, 2));
  std::vector<Message> downs = Recorded(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  // Key messages name the general VK_SHIFT even though the left key was pressed; the keysym table
  // gives VK_LSHIFT.
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_SHIFT));
  ASSERT_EQ(Recorded(WM_CHAR).size(), 1u);
  EXPECT_EQ(Recorded(WM_CHAR)[0].wParam, static_cast<WPARAM>('A'));
  // The high bit says that the key is down now; it has to be clear once the release has been read.
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000);

  ClearRecorded();
  Key(XK_Insert, true);
  Key(XK_Insert, false);
  Key(XK_Left, true);
  Key(XK_Left, false);
  ASSERT_TRUE(WaitFor(WM_KEYUP, 2));
  downs = Recorded(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_INSERT));
  // Bit 24 tells the separate Insert and arrow keys from their twins on the number pad, which
  // share the same virtual keys.
  EXPECT_TRUE(downs[0].lParam & (LPARAM{1} << 24)) << "an extended key";
  EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>(VK_LEFT));
  EXPECT_TRUE(Recorded(WM_CHAR).empty());
}

TEST_F(X11, AKeyOfAnotherLayoutStillTypesItsCharacter) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  SetFocus(hwnd);
  // The focus request is on the back end's own connection: the server must
  // have taken it before the test's keys, sent on another, are typed.
  ovp::X11Sync();
  // The highest keycode becomes "é" on this server alone.
  int low = 0, high = 0;
  XDisplayKeycodes(test, &low, &high);
  KeySym eacute = XK_eacute;
  // Changes one keycode only. The key is then faked by its code below, which types whatever the
  // new mapping says.
  XChangeKeyboardMapping(test, high, 1, &eacute, 1);
  XSync(test, False);
  XTestFakeKeyEvent(test, static_cast<unsigned>(high), True, 0);
  XTestFakeKeyEvent(test, static_cast<unsigned>(high), False, 0);
  XSync(test, False);
  ASSERT_TRUE(WaitFor(WM_KEYUP));
  ASSERT_EQ(Recorded(WM_KEYDOWN).size(), 1u);
  // No virtual key stands for é, so the press comes as VK_PACKET, and TranslateMessage in the pump
  // yields the character itself, U+00E9.
  EXPECT_EQ(Recorded(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_PACKET));
  EXPECT_EQ(Recorded(WM_KEYUP)[0].wParam, static_cast<WPARAM>(VK_PACKET));
  ASSERT_EQ(Recorded(WM_CHAR).size(), 1u);
  EXPECT_EQ(Recorded(WM_CHAR)[0].wParam, 0xE9u);
}

TEST_F(X11, ExposuresPaintOnceAndTheCloseButtonIsSystemClose) {
  HWND hwnd = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200);
  const unsigned long xwin = ovp::X11WindowOf(hwnd);
  ASSERT_TRUE(Where(xwin).viewable);
  // The paint caused by showing the window has to be over before the log is cleared, or it would
  // be counted with the exposures below.
  ASSERT_TRUE(WaitFor(WM_PAINT));
  ClearRecorded();
  // The final True asks for an Expose event for each cleared square, at x = 0, 10 and 20. All
  // three are sent before the test pumps, so they can merge into one paint.
  for (int i = 0; i < 3; ++i)
    XClearArea(test, xwin, i * 10, 0, 10, 10, True);
  XSync(test, False);
  ASSERT_TRUE(WaitFor(WM_PAINT));
  EXPECT_EQ(Recorded(WM_PAINT).size(), 1u) << "one paint for the three exposures";

  // This is the message a window manager sends when its close button is pressed. With no event
  // mask, XSendEvent delivers it to the client that created the window, here the back end.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = xwin;
  close.xclient.message_type = XInternAtom(test, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(test, "WM_DELETE_WINDOW", False));
  XSendEvent(test, xwin, False, NoEventMask, &close);
  XSync(test, False);
  ASSERT_TRUE(WaitFor(WM_SYSCOMMAND));
  // The close arrives as a system command that the window could refuse. RecordingProc passes it to
  // DefWindowProcW, which turns it into WM_CLOSE and so destroys the window.
  EXPECT_EQ(Recorded(WM_SYSCOMMAND)[0].wParam, SC_CLOSE);
  EXPECT_FALSE(IsWindow(hwnd)) << "the default procedure closes it";
  EXPECT_FALSE(Where(xwin).exists);
}

TEST_F(X11, MovesByOthersComeBackAsMoveAndSize) {
  HWND hwnd = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200);
  const unsigned long xwin = ovp::X11WindowOf(hwnd);
  ASSERT_TRUE(Where(xwin).viewable);
  // The change is made on the test's connection, as a window manager would make it, so the back
  // end learns of it only from the server's event.
  XMoveResizeWindow(test, xwin, 40, 50, 320, 240);
  XSync(test, False);
  ASSERT_TRUE(WaitFor(WM_SIZE));
  ASSERT_TRUE(WaitFor(WM_MOVE));
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
  // The window rectangle is that of the X window itself, 320 by 240; nothing is added for the
  // caption.
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 240);
}

TEST_F(X11, ActivatingAnotherProgramsWindowDeactivatesOurs) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  SetFocus(hwnd);
  ovp::X11Sync();
  ::Window other = XCreateSimpleWindow(test, DefaultRootWindow(test), 400, 400, 50, 50, 0, 0, 0);
  // X gives the focus only to a viewable window, so this one has to be mapped before
  // XSetInputFocus.
  XMapWindow(test, other);
  XSync(test, False);
  XSetInputFocus(test, other, RevertToParent, CurrentTime);
  XSync(test, False);
  ASSERT_TRUE(WaitFor(WM_ACTIVATE));
  // The low word is the activation state; the high word only tells whether the window is
  // minimized, so it is left out of the comparison.
  EXPECT_EQ(LOWORD(Recorded(WM_ACTIVATE)[0].wParam), WA_INACTIVE);
  ASSERT_TRUE(WaitFor(WM_KILLFOCUS));
  EXPECT_EQ(GetFocus(), nullptr);
  XDestroyWindow(test, other);
}

TEST_F(X11, CursorsAndFillsAreShownAndFreed) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 64, 64);
  const unsigned long xwin = ovp::X11WindowOf(hwnd);
  ASSERT_TRUE(Where(xwin).viewable);
  client->MoveTo(10, 10);
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
  const std::u16string path = ovp::Utf8ToUtf16Lossy(std::string(OV_SOURCE_DIR) + "/data/openHand.cur");
  HCURSOR hand = LoadCursorFromFileW(path.c_str());
  ASSERT_TRUE(hand);
  // The class's arrow may already be on the server.
  const int before = ovp::X11LiveResources().cursors;
  SetCursor(hand);
  EXPECT_EQ(ovp::X11LiveResources().cursors, before + 1);
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  // The hand stays on the server after it is replaced, so the count grows to two more; only
  // DestroyCursor frees it and brings the count back by one.
  EXPECT_EQ(ovp::X11LiveResources().cursors, before + 2);
  DestroyCursor(hand);
  EXPECT_EQ(ovp::X11LiveResources().cursors, before + 1);

  HDC dc = GetDC(hwnd);
  RECT r{0, 0, 64, 64};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // The right and bottom edges are not filled, so black covers 8 to 23 both ways: (10, 10) is
  // inside it and (40, 40) still shows the white fill.
  RECT black{8, 8, 24, 24};
  FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(hwnd, dc);
  ovp::X11Sync();
  XImage* image = XGetImage(test, xwin, 0, 0, 64, 64, AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  EXPECT_EQ(XGetPixel(image, 10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(XGetPixel(image, 40, 40) & 0xFFFFFF, 0xFFFFFFu);
  XDestroyImage(image);
  SetCursor(nullptr);
}

TEST_F(X11, PixelDrawsOfEverySizeReachTheWindowExactly) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 640, 400);
  ASSERT_TRUE(Where(ovp::X11WindowOf(hwnd)).viewable);
  ExpectEveryPixelDraw(test, hwnd);
}

TEST(X11WithoutSharedMemory, PixelDrawsOfEverySizeReachTheWindowExactly) {
  // With MIT-SHM switched off the large draws have to take the socket too. The same table of draws
  // is used, so both ways must give the same pixels.
  ovtest::XServer server(1280, 720, {"-extension", "MIT-SHM"});
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  ovtest::XClient client(server.display());
  ASSERT_TRUE(client.display());
  HWND hwnd = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 640, 400);
  ovp::X11Sync();
  ASSERT_TRUE(client.Where(ovp::X11WindowOf(hwnd)).viewable);
  ExpectEveryPixelDraw(client.display(), hwnd);
  // Without the fixture nothing cleans up, so the window is destroyed here, while the back end can
  // still remove its X window.
  DestroyWindow(hwnd);
  ovp::UninstallX11Backend();
}

TEST_F(X11, UninstallingLeavesNothingOnTheServer) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 64, 64);
  Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  const unsigned long xtop = ovp::X11WindowOf(top);
  ASSERT_TRUE(Where(xtop).viewable);
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  client->MoveTo(5, 5);
  ASSERT_TRUE(WaitFor(WM_MOUSEMOVE));
  // Called with both windows still alive, so the back end itself has to clear the server; TearDown
  // destroys the windows later, with no back end installed.
  ovp::UninstallX11Backend();
  XSync(test, False);
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  // Lists only the root's direct children, which is enough: a child window can't outlive the X
  // window it is in. Xlib allocates the list, and the caller frees it.
  XQueryTree(test, DefaultRootWindow(test), &root, &parent, &children, &n);
  if (children)
    XFree(children);
  EXPECT_EQ(n, 0u) << "no window of ours is left on the server";
  EXPECT_FALSE(ovp::IsX11BackendInstalled());
  // The window still exists for Win32, but it no longer has an X window.
  EXPECT_EQ(ovp::X11WindowOf(top), 0u);
}

}  // namespace
