// How a tab's thread waits for the application thread: it gives up at its
// deadline (the platform clock's), takes an answer from another thread,
// and leaves the thread's own loop what belongs to it.

#include "src/ie/cross_thread_wait.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/thread_queue_worker.h"
#include "tests/support/manual_clock.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

constexpr UINT kOwnMessage = WM_APP + 0x31;

TEST(CrossThreadWait, GivesUpAtItsDeadlineAndTakesALateAnswerWithoutHarm) {
  ovtest::ManualClock clock;
  auto answer = std::make_shared<CrossThreadAnswer>();
  std::atomic<bool> waiting{true};
  // The clock moves on from another thread until the wait is over.
  std::thread mover([&] {
    ovtest::WaitDeadline deadline("the wait to give up");
    while (waiting && !deadline.expired()) {
      clock.AdvanceMillis(1000);
      std::this_thread::yield();
    }
  });
  EXPECT_FALSE(WaitForAnswer(*answer, nullptr, 5'000));
  waiting = false;
  mover.join();
  // The task answers after its caller left: the shared answer takes it.
  answer->Signal();
}

TEST(CrossThreadWait, AnAnswerFromAnotherThreadEndsTheWait) {
  auto answer = std::make_shared<CrossThreadAnswer>();
  std::thread worker([answer] { answer->Signal(); });
  EXPECT_TRUE(WaitForAnswer(*answer, nullptr, ovtest::kWaitMs));
  worker.join();
}

TEST(CrossThreadWait, ThreadMessagesAndTheHeldQueueWaitForTheirOwnLoop) {
  ThreadQueueWorker queue;
  std::atomic<int> ran{0};
  queue.Post([&] { ++ran; });  // its wake-up is held back by the wait
  PostThreadMessageW(GetCurrentThreadId(), kOwnMessage, 7, 0);
  auto answer = std::make_shared<CrossThreadAnswer>();
  std::thread worker([answer] { answer->Signal(); });
  EXPECT_TRUE(WaitForAnswer(*answer, &queue, ovtest::kWaitMs));
  worker.join();
  EXPECT_EQ(ran.load(), 0) << "the tab's tasks do not run inside the wait";
  // The thread's own message is still there, and the queue was woken again.
  MSG msg;
  bool own = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!msg.hwnd && msg.message == kOwnMessage && msg.wParam == 7)
      own = true;
    else
      DispatchMessageW(&msg);
  }
  EXPECT_TRUE(own);
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
}  // namespace lumetra
