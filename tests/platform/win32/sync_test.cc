#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_window.h"
#include "tests/support/wait_deadline.h"

namespace {

TEST(Event, AutoResetWakesOneWaitManualResetStaysSet) {
  HANDLE aut = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(aut, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(aut, 0), WAIT_TIMEOUT);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  HANDLE both[] = {aut, manual};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(aut);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(aut));
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
}

TEST(Event, WaitAcrossThreads) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([e] { SetEvent(e); });
  {
    // The wait under test has no time-out of its own; this one sets the
    // event and fails the test should the setter never come.
    ovtest::WaitDeadline deadline("the setter thread", e);
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  }
  setter.join();
  CloseHandle(e);
}

TEST(Event, TimeOutFollowsTheManualClock) {
  ovtest::ManualClock clock;
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, 200); });
  // Nothing times out until the clock has moved the whole 200 ms.
  clock.AdvanceMillis(199);
  EXPECT_EQ(result.load(), 0xDEADu);
  // Setting the event frees a waiter that never timed out.
  ovtest::WaitDeadline deadline("the wait to time out", e);
  while (result == 0xDEAD) {
    clock.AdvanceMillis(1);
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  EXPECT_GE(ovp::MonotonicMicros(), 200000);
  CloseHandle(e);
}

TEST(MsgWait, ReturnsForInputAndPumpingWaitServesIt) {
  ovtest::TestWindow w;
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PostMessageW(w.hwnd(), WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 0, QS_TIMER), WAIT_TIMEOUT);

  // Another thread sends to our window and then sets the event: the wait
  // must serve the send, or both would wait forever.
  HWND hwnd = w.hwnd();
  std::thread other([hwnd, e] {
    SendMessageW(hwnd, WM_USER + 1, 0, 0);
    SetEvent(e);
  });
  {
    ovtest::WaitDeadline deadline("the sending thread", e);
    EXPECT_EQ(ovp::PumpingWait(e, INFINITE), WAIT_OBJECT_0);
  }
  other.join();
  // Sent messages are served ahead of posted ones, so either may come first.
  auto got = w.messages_between(WM_USER, WM_USER + 1);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  CloseHandle(e);
}

}  // namespace
