/*
 * Exercises a task queue in two layers: the base queue, run by hand through a subclass that counts
 * wake-ups, and the worker, whose wake-ups are messages handled on the thread that constructed it.
 * Tests post tasks and then drive delivery themselves through RunPending, DispatchOne or
 * RunUntilIdle. They check order, thread, wake-ups and the fate of tasks that never run. The
 * worker tests use the calling thread's real message queue, so messages left over from earlier
 * work could upset those that count or peek.
 */
#include "src/core/app/thread_queue.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/thread_queue_worker.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_window.h"

namespace lumetra {
namespace {

// The base queue with wake-ups counted instead of sent.
class CountingQueue : public ThreadQueue {
 public:
  bool IsOwningThread() override { return true; }
  void WakeUp() override { ++wakes; }
  int wakes = 0;
};

TEST(ThreadQueue, OneWakePerTransitionFromEmpty) {
  CountingQueue queue;
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i)
    queue.Post([&ran, i] { ran.push_back(i); });
  // Only the first post found the queue empty; the other two rely on the wake already requested.
  EXPECT_EQ(queue.wakes, 1);
  queue.RunPending();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  queue.Post([] {});
  EXPECT_EQ(queue.wakes, 2);
}

TEST(ThreadQueue, TaskPostedByATaskRunsOnTheNextWake) {
  CountingQueue queue;
  std::vector<std::string> ran;
  queue.Post([&] {
    ran.push_back("first");
    queue.Post([&] { ran.push_back("posted by first"); });
  });
  queue.Post([&] { ran.push_back("second"); });
  queue.RunPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  // The second wake comes from the post made inside "first". "second" had not run yet, so the
  // batch must have left the queue before its tasks started; otherwise that post would not have
  // found it empty.
  EXPECT_EQ(queue.wakes, 2);
  queue.RunPending();
  EXPECT_EQ(ran.back(), "posted by first");
}

TEST(ThreadQueue, EmptyTaskIsSkipped) {
  CountingQueue queue;
  bool ran = false;
  queue.Post(Task());
  queue.Post([&] { ran = true; });
  queue.RunPending();
  EXPECT_TRUE(ran);
}

TEST(ThreadQueue, PendingTasksAreFreedUnrunAtDestruction) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  bool ran = false;
  {
    CountingQueue queue;
    queue.Post([token, &ran] { ran = true; });
    // The closure in the queue now holds the last reference, so the weak pointer shows exactly
    // when the task is freed.
    token.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
}

// Takes one message for the calling thread and dispatches it; false when
// none is waiting.
bool DispatchOne(UINT* message = nullptr) {
  MSG msg;
  // A null window filter takes messages for any window of this thread as well as those posted to
  // the thread itself.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    return false;
  if (message)
    *message = msg.message;
  DispatchMessageW(&msg);
  return true;
}

TEST(ThreadQueueWorker, RunsOneTaskPerWakeMessage) {
  auto* worker = new ThreadQueueWorker;
  ASSERT_NE(worker->window_handle(), nullptr);
  std::vector<int> ran;
  worker->Post([&] { ran.push_back(1); });
  worker->Post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());  // never inside the post

  UINT message = 0;
  ASSERT_TRUE(DispatchOne(&message));
  EXPECT_EQ(message, WM_APP_PROCESSWORKITEMS);
  EXPECT_EQ(ran, (std::vector<int>{1}));
  ASSERT_TRUE(DispatchOne(&message));
  EXPECT_EQ(message, WM_APP_PROCESSWORKITEMS);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_FALSE(DispatchOne());  // no wake once the queue is empty
  delete worker;
}

TEST(ThreadQueueWorker, OtherMessagesInterleaveWithTasks) {
  ThreadQueueWorker worker;
  std::vector<std::string> order;
  ovtest::TestWindow other([&](UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (msg == WM_USER)
      order.push_back("message");
    return false;
  });
  worker.Post([&] { order.push_back("task 1"); });
  PostMessageW(other.hwnd(), WM_USER, 0, 0);
  worker.Post([&] { order.push_back("task 2"); });
  ovtest::RunUntilIdle();
  // Running every pending task on the first wake would put "task 2" ahead of the window message.
  EXPECT_EQ(order, (std::vector<std::string>{"task 1", "message", "task 2"}));
}

TEST(ThreadQueueWorker, DestroyLaterRunsEarlierTasksAndFreesLaterOnes) {
  auto* worker = new ThreadQueueWorker;
  // Saved now because the worker is deleted while messages are pumped below and cannot be asked
  // afterwards.
  HWND hwnd = worker->window_handle();
  std::vector<int> ran;
  for (int i = 1; i <= 3; ++i)
    worker->Post([&ran, i] { ran.push_back(i); });
  // The worker must not be deleted by the test after this call. Its deletion takes a place in the
  // queue, behind the three tasks and ahead of the fourth.
  ThreadQueueWorker::DestroyLater(worker);
  auto token = std::make_shared<int>(4);
  std::weak_ptr<int> fourth = token;
  worker->Post([&ran, token] { ran.push_back(*token); });
  token.reset();

  int messages = ovtest::RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(fourth.expired());
  // Three tasks, then the deleting one; no wake after it.
  EXPECT_EQ(messages, 4);
  EXPECT_FALSE(DispatchOne());
}

TEST(ThreadQueueWorker, OwningThreadIsTheConstructingThread) {
  ThreadQueueWorker worker;
  EXPECT_TRUE(worker.IsOwningThread());
  bool elsewhere = true;
  // Joining before the check makes the read of elsewhere well-ordered. It starts as true, so false
  // can only come from the thread.
  std::thread([&] { elsewhere = worker.IsOwningThread(); }).join();
  EXPECT_FALSE(elsewhere);
}

TEST(ThreadQueueWorker, PostsFromOtherThreadsRunOnTheOwnerInOrder) {
  ThreadQueueWorker worker;
  std::vector<int> ran;
  std::vector<DWORD> threads;
  for (int i = 0; i < 3; ++i) {
    // Each thread is joined before the next one starts, which fixes the posting order as 0, 1, 2.
    // The vectors need no lock, since the tasks run later on the owner.
    std::thread([&, i] {
      worker.Post([&, i] {
        ran.push_back(i);
        threads.push_back(GetCurrentThreadId());
      });
    }).join();
  }
  ovtest::RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(threads, std::vector<DWORD>(3, GetCurrentThreadId()));
}

// Refuses every window the calling thread tries to make.
LRESULT RefuseWindows(int code, WPARAM, LPARAM) {
  // For this hook code a nonzero result makes window creation fail, so the creating call returns
  // null.
  return code == HCBT_CREATEWND ? 1 : 0;
}

TEST(ThreadQueueWorker, WithoutItsWindowAWorkerPostsNothingAnywhere) {
  // Clears earlier messages, so that whatever the peek below finds was caused by this test.
  ovtest::RunUntilIdle();
  HHOOK hook = SetWindowsHookExW(WH_CBT, &RefuseWindows, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  auto* worker = new ThreadQueueWorker;
  // Removed as soon as the worker exists, so that other windows on this thread can be created
  // again.
  UnhookWindowsHookEx(hook);
  ASSERT_EQ(worker->window_handle(), nullptr);
  bool ran = false;
  worker->Post([&] { ran = true; });
  // A wake-up sent to no window would land on this thread as a thread
  // message (on the application thread: its own queue's wake-up).
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "message " << msg.message;
  EXPECT_FALSE(ran);
  delete worker;
}

TEST(ThreadQueueWorker, AWakeUpRefusedByAFullQueueIsRetriedByTheNextPost) {
  ovtest::RunUntilIdle();
  ThreadQueueWorker worker;
  // Fill this thread's message queue until the platform refuses more.
  constexpr UINT kFiller = WM_USER + 7;
  int filled = 0;
  // The bound ends the loop on a platform that never refuses a message; the assertion then reports
  // that.
  while (filled < 1000000 && PostThreadMessageW(GetCurrentThreadId(), kFiller, 0, 0))
    ++filled;
  ASSERT_LT(filled, 1000000) << "the queue has no limit to reach";
  std::vector<int> ran;
  worker.Post([&] { ran.push_back(1); });
  // Empty the queue again; the refused wake-up is not among the messages.
  int wakes = 0;
  MSG msg;
  // Messages are removed but not dispatched, so no task can run here and the count shows whether a
  // wake-up got through.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_APP_PROCESSWORKITEMS)
      ++wakes;
  }
  ASSERT_EQ(wakes, 0);
  // Task 1 is still pending, so this post does not find the queue empty. If the refused wake-up
  // counted as sent, no further one would follow and both tasks would stay stuck.
  worker.Post([&] { ran.push_back(2); });
  ovtest::RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace lumetra
