/*
 * Exercises the per-thread message queues: posting, sending between threads, modal loops, window
 * timers and painting. A posted message waits until its thread takes it, while a send to another
 * thread's window blocks until that thread answers, ends or the time runs out. Tests that need a
 * second thread use LoopThread or a plain std::thread, and wait on an event before using its
 * window handle. Time-dependent tests hold a ManualClock and advance it themselves, with a
 * WaitDeadline to end the loop if nothing happens.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_window.h"
#include "tests/support/wait_deadline.h"

namespace {

using ovtest::TestWindow;

// A thread that makes a window and runs a message loop until it is told to
// quit; |handler| answers the window's messages on that thread.
class LoopThread {
 public:
  // Returns only after the event is set, so hwnd_ and thread_id_ are already written when the
  // caller reads them.
  explicit LoopThread(TestWindow::Handler handler = nullptr) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready, handler] {
      // The window lives on the loop thread's stack, so the thread that owns it also destroys it,
      // after the loop ends.
      TestWindow window(handler);
      window_ = &window;
      thread_id_ = GetCurrentThreadId();
      hwnd_ = window.hwnd();
      SetEvent(ready);
      MSG msg;
      // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
      while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
      window_ = nullptr;
    });
    EXPECT_TRUE(ovtest::WaitFor(ready, "the loop thread's window"));
    CloseHandle(ready);
  }
  // Joins the thread, so whatever a handler captures by reference must be declared before the
  // LoopThread to outlive it.
  ~LoopThread() { Stop(); }

  void Stop() {
    // After a join the thread is no longer joinable, which makes a second Stop do nothing. It must
    // run on another thread than the loop, since a thread cannot join itself.
    if (thread_.joinable()) {
      PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }
  HWND hwnd() const { return hwnd_; }
  DWORD thread_id() const { return thread_id_; }

 private:
  std::thread thread_;
  TestWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  DWORD thread_id_ = 0;
};

// Empties the queue without dispatching, so no window handler runs for these messages; only their
// codes are kept, in the order taken.
std::vector<UINT> TakeAll(HWND filter = nullptr) {
  std::vector<UINT> got;
  MSG msg;
  while (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE))
    got.push_back(msg.message);
  return got;
}

TEST(MessageQueue, PostedMessagesKeepOrderAndFiltersSelect) {
  TestWindow a, b;
  PostMessageW(a.hwnd(), WM_USER + 1, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  PostMessageW(b.hwnd(), WM_USER + 3, 0, 0);
  PostMessageW(a.hwnd(), WM_APP + 4, 0, 0);

  MSG msg;
  // Only thread messages.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_EQ(msg.hwnd, nullptr);
  // Only one window's messages, and a message range.
  ASSERT_TRUE(PeekMessageW(&msg, b.hwnd(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  // The range is inclusive at both ends: WM_APP + 4 lies in it, and the WM_USER messages lie below
  // it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_APP + 4u);

  // The peeks above removed nothing, so all four are still here, in posting order across both
  // windows and the thread itself.
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_APP + 4}));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, QuitComesAfterPostedMessages) {
  TestWindow w;
  // Asked for first but delivered last: the quit waits until no posted message is left.
  // GetMessageW then returns FALSE, with the exit code in wParam.
  PostQuitMessage(7);
  PostMessageW(w.hwnd(), WM_USER, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(MessageQueue, PostFailsForUnknownTargets) {
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

  DWORD ended = 0;
  std::thread([&] {
    ended = GetCurrentThreadId();
    MSG msg;
    // A peek gives the thread a message queue, so the later failure comes from the thread having
    // ended, not from it never having had a queue.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }).join();
  EXPECT_FALSE(PostThreadMessageW(ended, WM_USER, 0, 0));
}

TEST(MessageQueue, SendRunsOnTheOwningThreadAndReturnsItsAnswer) {
  // Atomic because the handler writes it on the loop thread and the test reads it on its own.
  std::atomic<DWORD> ran_on{0};
  LoopThread owner([&](UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg != WM_USER)
      return false;
    ran_on = GetCurrentThreadId();
    *result = static_cast<LRESULT>(wParam * 2);
    return true;
  });
  EXPECT_EQ(SendMessageW(owner.hwnd(), WM_USER, 21, 0), 42);
  EXPECT_EQ(ran_on.load(), owner.thread_id());

  // On the window's own thread a send is a plain call.
  int calls = 0;
  // A plain counter is enough here, as the handler runs inside SendMessageW on the same thread.
  TestWindow mine([&](UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_USER)
      return false;
    ++calls;
    *result = 5;
    return true;
  });
  EXPECT_EQ(SendMessageW(mine.hwnd(), WM_USER, 0, 0), 5);
  EXPECT_EQ(calls, 1);
}

TEST(MessageQueue, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  // The test thread sends to the loop thread, whose handler sends back to a
  // window of the test thread while the test thread still waits.
  std::atomic<int> back_calls{0};
  TestWindow mine([&](UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg != WM_USER + 1)
      return false;
    ++back_calls;
    *result = static_cast<LRESULT>(wParam + 1);
    return true;
  });
  HWND my_hwnd = mine.hwnd();
  LoopThread other([&](UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
    if (msg != WM_USER)
      return false;
    *result = SendMessageW(my_hwnd, WM_USER + 1, wParam, 0) * 10;
    return true;
  });
  // 4 goes out, the test thread's handler answers 4 + 1, and the loop thread multiplies that 5 by
  // 10. The back call can only run if the waiting send also serves incoming sends.
  EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER, 4, 0), 50);
  EXPECT_EQ(back_calls.load(), 1);

  // Both at once: each loop thread sends to the other while the other is
  // itself waiting in a send.
  std::atomic<HWND> to_a{nullptr}, to_b{nullptr};
  std::atomic<int> done{0};
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto crosser = [&](std::atomic<HWND>* peer) {
    // peer is captured by value because the parameter is gone once crosser returns; the other
    // captures are locals of the test.
    return [&, peer](UINT msg, WPARAM, LPARAM, LRESULT* result) {
      if (msg == WM_USER) {
        LRESULT r = SendMessageW(peer->load(), WM_USER + 2, 0, 0);
        // The increment is atomic, so exactly one thread sees 2 and sets the event. An unanswered
        // send would return something other than 3 and not be counted.
        if (r == 3 && ++done == 2)
          SetEvent(finished);
        return true;
      }
      if (msg == WM_USER + 2) {
        *result = 3;
        return true;
      }
      return false;
    };
  };
  LoopThread a(crosser(&to_b));
  LoopThread b(crosser(&to_a));
  to_a = a.hwnd();
  to_b = b.hwnd();
  // Posted, not sent, so the test thread does not wait for a before starting b.
  PostMessageW(a.hwnd(), WM_USER, 0, 0);
  PostMessageW(b.hwnd(), WM_USER, 0, 0);
  EXPECT_TRUE(ovtest::WaitFor(finished, "both crossed sends to be answered"));
  EXPECT_EQ(done.load(), 2);
  CloseHandle(finished);
}

TEST(MessageQueue, SendToAnEndedThreadAnswersZero) {
  auto owner = std::make_unique<LoopThread>([](UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_USER)
      return false;
    *result = 9;
    return true;
  });
  HWND hwnd = owner->hwnd();
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 9);
  // Stops and joins the thread, which destroys the window. The 9 before and the 0 after show that
  // the handler no longer answers.
  owner.reset();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);

  // A thread that ends while a send waits for it, without reading it.
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND silent = nullptr;
  std::thread quiet([&] {
    TestWindow w;
    silent = w.hwnd();
    SetEvent(made);
    // Returns once the send has arrived; the thread then ends unanswered.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, ovtest::kWaitMs, QS_SENDMESSAGE),
              WAIT_OBJECT_0)
        << "the send never arrived";
  });
  EXPECT_TRUE(ovtest::WaitFor(made, "the quiet thread's window"));
  EXPECT_EQ(SendMessageW(silent, WM_USER, 0, 0), 0);
  quiet.join();
  CloseHandle(made);
}

TEST(MessageQueue, SendTimeoutGivesUpOnTheManualClock) {
  ovtest::ManualClock clock;
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND busy = nullptr;
  std::thread owner([&] {
    TestWindow w;
    busy = w.hwnd();
    SetEvent(made);
    // Busy: it does not read its messages until told to leave.
    EXPECT_TRUE(ovtest::WaitFor(leave, "the test to let the busy thread leave"));
  });
  EXPECT_TRUE(ovtest::WaitFor(made, "the busy thread's window"));
  std::atomic<bool> returned{false};
  // The starting values differ from the expected zeros, so the checks show that the call wrote
  // both.
  DWORD_PTR result = 77;
  LRESULT ok = 1;
  std::thread sender([&] {
    ok = SendMessageTimeoutW(busy, WM_USER, 0, 0, SMTO_NORMAL, 500, &result);
    returned = true;
  });
  // Move the clock until the sender gives up; each step wakes it.
  ovtest::WaitDeadline deadline("the send to time out");
  // A single jump of 500 ms could pass before the sender starts to wait, so the clock keeps moving
  // in steps until the send returns.
  while (!returned && !deadline.expired()) {
    clock.AdvanceMillis(100);
    std::this_thread::yield();
  }
  if (deadline.expired())
    SetEvent(leave);  // an ended owner answers the send, so the test can end
  // ok and result are plain variables written by the sender; the join must come before they are
  // read.
  sender.join();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(result, 0u);
  SetEvent(leave);
  owner.join();
  CloseHandle(made);
  CloseHandle(leave);
}

TEST(MessageQueue, ModalLoopDispatchesWindowMessagesAndLeavesThreadMessages) {
  std::vector<UINT> seen;
  bool done = false;
  TestWindow w([&](UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg < WM_USER)
      return false;
    seen.push_back(msg);
    if (msg == WM_USER + 2)
      done = true;
    *result = 0;
    return true;
  });
  // Posted first, yet it must still be queued after the loop: a thread message has no window to be
  // dispatched to, so dispatching it would lose it.
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 0, 0);
  PostMessageW(w.hwnd(), WM_USER + 1, 0, 0);
  PostMessageW(w.hwnd(), WM_USER + 2, 0, 0);
  ovp::RunModalLoop([&] { return done; });
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 5u);
  EXPECT_EQ(msg.hwnd, nullptr);
}

TEST(MessageQueue, ModalLoopWaitsForAnotherThreadsPost) {
  // Needs no atomic: the handler and the loop's condition both run on the test thread, and the
  // poster only posts. The post may land before or after the loop begins to wait.
  bool done = false;
  TestWindow w([&](UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_USER)
      done = true;
    return false;
  });
  HWND hwnd = w.hwnd();
  std::thread poster([hwnd] { PostMessageW(hwnd, WM_USER, 0, 0); });
  ovp::RunModalLoop([&] { return done; });
  poster.join();
  EXPECT_TRUE(done);
}

TEST(MessageQueue, ModalLoopWithATimeOutGivesUpOnTheManualClock) {
  ovtest::ManualClock clock;
  // The condition is looked at before the time-out, so even a time-out of 0 succeeds when it
  // already holds.
  EXPECT_TRUE(ovp::RunModalLoop([] { return true; }, 0));
  std::atomic<bool> returned{false};
  bool answered = true;
  // Move the clock until the loop gives up; each step wakes it. Past the
  // deadline the loop's own condition ends it, and the test fails.
  ovtest::WaitDeadline deadline("the modal loop to time out");
  std::thread waiter([&] {
    // The result is false only for a time-out; ending through the condition gives true, which
    // makes the final check fail.
    answered = ovp::RunModalLoop([&] { return deadline.expired(); }, 500);
    returned = true;
  });
  while (!returned && !deadline.expired()) {
    clock.AdvanceMillis(100);
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_FALSE(answered);
}

TEST(WindowTimer, FiresOnTheOwningThreadWithItsSpacing) {
  ovtest::ManualClock clock;
  TestWindow w;
  ASSERT_NE(SetTimer(w.hwnd(), 3, 100, nullptr), 0u);
  MSG msg;
  clock.AdvanceMillis(99);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock.AdvanceMillis(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, w.hwnd());
  EXPECT_EQ(msg.wParam, 3u);
  // A busy thread gets one tick, not a backlog, and the phase is kept.
  clock.AdvanceMillis(350);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock.AdvanceMillis(49);  // now 499 ms
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock.AdvanceMillis(1);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // Posted messages come first.
  clock.AdvanceMillis(100);
  PostMessageW(w.hwnd(), WM_USER, 0, 0);
  EXPECT_EQ(TakeAll(), (std::vector<UINT>{WM_USER, WM_TIMER}));

  EXPECT_TRUE(KillTimer(w.hwnd(), 3));
  EXPECT_FALSE(KillTimer(w.hwnd(), 3));
  clock.AdvanceMillis(1000);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST(WindowTimer, ShortIntervalsAreRaisedToTheMinimumAndProcsAreCalled) {
  ovtest::ManualClock clock;
  // A TIMERPROC is a plain function pointer and cannot capture, so the counter is static; it is
  // reset for runs that repeat the test in one process.
  static int proc_calls;
  proc_calls = 0;
  TIMERPROC proc = [](HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER)
      ++proc_calls;
  };
  // Without a window the requested id is not used, so KillTimer needs the returned one. The
  // interval of 1 ms is raised to 10: nothing at 9, one tick at 10.
  UINT_PTR id = SetTimer(nullptr, 0, 1, proc);
  ASSERT_NE(id, 0u);
  clock.AdvanceMillis(9);
  EXPECT_EQ(ovtest::RunUntilIdle(), 0);
  clock.AdvanceMillis(1);
  EXPECT_EQ(ovtest::RunUntilIdle(), 1);
  EXPECT_EQ(proc_calls, 1);
  // A posted WM_TIMER naming a procedure this thread never set is ignored.
  PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, 99, reinterpret_cast<LPARAM>(proc));
  ovtest::RunUntilIdle();
  EXPECT_EQ(proc_calls, 1);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(WindowTimer, TimerOfAnotherWindowThreadIsRefused) {
  LoopThread other;
  // Zero means that no timer was set; a window's timer can be set only from the thread that owns
  // the window.
  EXPECT_EQ(SetTimer(other.hwnd(), 1, 100, nullptr), 0u);
}

TEST(WindowTimer, WaitingLoopWakesWhenTheClockMoves) {
  ovtest::ManualClock clock;
  std::atomic<int> ticks{0};
  HANDLE armed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD loop_thread = 0;
  std::thread loop([&] {
    TestWindow w([&](UINT msg, WPARAM, LPARAM, LRESULT*) {
      if (msg == WM_TIMER && ++ticks == 3)
        PostQuitMessage(0);
      return false;
    });
    SetTimer(w.hwnd(), 1, 50, nullptr);
    loop_thread = GetCurrentThreadId();
    SetEvent(armed);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
      DispatchMessageW(&msg);
  });
  EXPECT_TRUE(ovtest::WaitFor(armed, "the loop thread's timer"));
  ovtest::WaitDeadline deadline("three timer ticks");
  // Steps taken while the loop is busy may merge into one tick, so the clock advances until three
  // were counted, not just three times.
  while (ticks < 3 && !deadline.expired()) {
    clock.AdvanceMillis(50);
    std::this_thread::yield();
  }
  // The third tick normally ends the loop; if it never came, this quit lets the join below return.
  if (deadline.expired())
    PostThreadMessageW(loop_thread, WM_QUIT, 0, 0);
  loop.join();
  EXPECT_EQ(ticks.load(), 3);
  CloseHandle(armed);
}

TEST(Painting, InvalidWindowGetsPaintAfterPostedMessages) {
  int paints = 0;
  TestWindow w([&](UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_PAINT)
      ++paints;
    return false;  // the default procedure paints nothing and validates
  });
  // Counted before painting so that the check after it shows the default painting released every
  // object it made.
  const int gdi_before = ovp::LiveGdiObjects();
  InvalidateRect(w.hwnd(), nullptr, FALSE);
  PostMessageW(w.hwnd(), WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  // PM_REMOVE does not take away a WM_PAINT: it comes back until the window is validated, which
  // the dispatch below does.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessageW(&msg);
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(ovp::LiveGdiObjects(), gdi_before);

  PAINTSTRUCT ps;
  InvalidateRect(w.hwnd(), nullptr, FALSE);
  // BeginPaint validates the window, so no paint message is left even though none was dispatched.
  EXPECT_NE(BeginPaint(w.hwnd(), &ps), nullptr);
  EndPaint(w.hwnd(), &ps);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

}  // namespace
