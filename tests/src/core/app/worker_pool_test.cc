/*
 * Checks how posted tasks are run: in order and singly on one thread, side by side on two, and
 * away from the calling thread in the pools of the process. It also covers detached threads,
 * including a start that is refused. Tasks report through locals captured by reference or through
 * a passed pointer, so each test waits for its tasks before it reads the results.
 */
#include "src/core/app/worker_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/apartment.h"
#include "platform/win32/sync.h"
#include "src/core/app/thread_trampoline.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

TEST(WorkerPool, OneThreadRunsTasksInOrderOneAtATime) {
  WorkerPool pool(1);
  std::mutex mutex;
  std::vector<int> ran;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  for (int i = 0; i < 10; ++i) {
    pool.Post([&, i] {
      int now = ++running;
      // The highest number of tasks seen inside the body at once. The yield further down gives a
      // second thread, if there were one, the chance to push it to 2.
      most = std::max(most.load(), now);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(i);
      }
      std::this_thread::yield();
      --running;
    });
  }
  // Has to come before the reads below, which would otherwise race with tasks still running.
  ovtest::FlushPool(&pool);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(most.load(), 1);
}

TEST(WorkerPool, TwoThreadsRunTasksAtTheSameTime) {
  // The first task can only finish once the second has started beside it.
  WorkerPool pool(2);
  std::mutex mutex;
  std::condition_variable cv;
  bool second_started = false;
  bool first_saw_second = false;
  int finished = 0;
  // Waiting releases the mutex, which lets the second task take it and set the flag. On a single
  // thread this wait would run to its deadline and leave first_saw_second false.
  pool.Post([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // A guard against hanging, not a timing: the answer comes at once.
    first_saw_second = cv.wait_for(lock, ovtest::kWaitDeadline, [&] { return second_started; });
    ++finished;
    cv.notify_all();
  });
  pool.Post([&] {
    std::lock_guard<std::mutex> lock(mutex);
    second_started = true;
    ++finished;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  // Both tasks must be counted before the flag is read, whichever of them ends last.
  ASSERT_TRUE(cv.wait_for(lock, ovtest::kWaitDeadline, [&] { return finished == 2; }));
  EXPECT_TRUE(first_saw_second);
}

TEST(WorkerPool, ProcessPoolsAreMadeOnceAndRunOffTheCaller) {
  EXPECT_EQ(GetStoreWorkerPool(), GetStoreWorkerPool());
  EXPECT_EQ(GetLayoutWorkerPool(), GetLayoutWorkerPool());
  // Feed and store work have separate pools, so tasks of one do not queue behind the other.
  EXPECT_NE(GetFeedWorkerPool(), GetStoreWorkerPool());
  DWORD ran_on = 0;
  ovp::ApartmentKind apartment = ovp::ApartmentKind::kNone;
  GetStoreWorkerPool()->Post([&] {
    ran_on = GetCurrentThreadId();
    apartment = ovp::CurrentApartmentKind();
  });
  ovtest::FlushPool(GetStoreWorkerPool());
  // Pool threads run in a single-threaded COM apartment, which matters for COM objects created by
  // a task.
  EXPECT_EQ(apartment, ovp::ApartmentKind::kSingleThreaded);
  EXPECT_NE(ran_on, 0u);
  EXPECT_NE(ran_on, GetCurrentThreadId());
}

TEST(StartDetachedThread, RunsTheFunctionWithItsArgumentOnANewThread) {
  struct Call {
    HANDLE done;
    DWORD thread = 0;
    int value = 0;
    ovp::ApartmentKind apartment = ovp::ApartmentKind::kNone;
  } call{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  const bool started = StartDetachedThread(
      [](void* arg) {
        auto* c = static_cast<Call*>(arg);
        c->thread = GetCurrentThreadId();
        c->value = 42;
        c->apartment = ovp::CurrentApartmentKind();
        // Signaled last: the test reads the fields as soon as the wait returns, so they must all
        // be written by then.
        SetEvent(c->done);
      },
      &call);
  ASSERT_TRUE(started);
  ASSERT_TRUE(ovtest::WaitFor(call.done, "the detached thread"));
  EXPECT_EQ(call.value, 42);
  EXPECT_EQ(call.apartment, ovp::ApartmentKind::kSingleThreaded);
  EXPECT_NE(call.thread, GetCurrentThreadId());
  CloseHandle(call.done);
}

TEST(StartDetachedThread, ARefusedStartSaysSoAndRunsNothing) {
  // Static, because a lambda that converts to a plain function pointer cannot capture a local.
  static std::atomic<int> runs{0};
  RefuseThreadStartsForTesting(1);
  EXPECT_FALSE(StartDetachedThread([](void*) { ++runs; }, nullptr));
  // Only as many starts as asked for are refused.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(StartDetachedThread([](void* event) { SetEvent(static_cast<HANDLE>(event)); }, done));
  ASSERT_TRUE(ovtest::WaitFor(done, "the second thread"));
  CloseHandle(done);
  // Read after the second thread has finished, which gives a wrongly started first one some time
  // to show.
  EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace lumetra
