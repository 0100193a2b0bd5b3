/*
 * Checks Screen and the platform's monitor calls against layouts handed to SetScreens. The layout
 * is shared by the whole process, so the fixture's destructor and the last test both pass an empty
 * list to bring back the default. Layouts are given as edges, while Screen reports position and
 * size.
 */
#include "src/win/screen_win.h"

#include <gtest/gtest.h>

#include "platform/win32/monitor.h"
#include "platform/win32/user.h"
#include "tests/support/test_window.h"

namespace lumetra {
namespace {

class TwoScreens : public ::testing::Test {
 protected:
  TwoScreens() {
    ovp::SetScreens({{RECT{0, 0, 1920, 1080}, 32}, {RECT{-1280, 56, 0, 1080}, 16}});
  }
  ~TwoScreens() override { ovp::SetScreens({}); }
};

TEST_F(TwoScreens, PrimaryIsAtTheOrigin) {
  auto primary = Screen::GetPrimary();
  EXPECT_EQ(primary->GetBounds(), (LmRect{0, 0, 1920, 1080}));
  EXPECT_EQ(primary->GetColorDepth(), 32);
}

TEST_F(TwoScreens, ForegroundWindowOnTheLeftScreenHasNegativeX) {
  ovtest::TestWindow window;
  SetWindowPos(window.hwnd(), nullptr, -1000, 100, 400, 300, SWP_NOZORDER);
  SetForegroundWindow(window.hwnd());
  // The window spans x -1000 to -600, wholly on the left screen, whose edges give 0 - (-1280) =
  // 1280 wide and 1080 - 56 = 1024 high.
  EXPECT_EQ(Screen::GetForForegroundWindow()->GetBounds(), (LmRect{-1280, 56, 1280, 1024}));
  // Mostly on the primary: the primary.
  SetWindowPos(window.hwnd(), nullptr, -100, 100, 400, 300, SWP_NOZORDER);
  // Of the 400 columns from -100 to 300, 300 lie on the primary.
  EXPECT_EQ(Screen::GetForForegroundWindow()->GetBounds().x, 0);
}

TEST_F(TwoScreens, NoForegroundWindowMeansThePrimary) {
  {
    // Destroying the window while it is in front leaves no foreground window.
    ovtest::TestWindow gone;
    SetForegroundWindow(gone.hwnd());
  }
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(Screen::GetForForegroundWindow()->GetBounds().width, 1920);
}

TEST(ScreenWin, MonitorLookupsFollowThePlatform) {
  ovp::SetScreens({{RECT{0, 0, 800, 600}, 24}, {RECT{800, 0, 1600, 600}, 24}});
  // Right and bottom edges are exclusive, so (1599, 599) is the last pixel of the second monitor.
  EXPECT_EQ(MonitorFromPoint(POINT{900, 10}, MONITOR_DEFAULTTONULL),
            MonitorFromPoint(POINT{1599, 599}, MONITOR_DEFAULTTONULL));
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 10}, MONITOR_DEFAULTTONEAREST),
            MonitorFromPoint(POINT{900, 10}, MONITOR_DEFAULTTONULL));
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{900, 10}, MONITOR_DEFAULTTONULL), &info));
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(info.rcMonitor.left, 800);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));
  ovp::SetScreens({});
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

}  // namespace
}  // namespace lumetra
