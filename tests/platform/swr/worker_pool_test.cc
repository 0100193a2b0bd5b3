#include "platform/swr/worker_pool.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace swr {
namespace {

TEST(WorkerPool, RunsEveryPartOnceAndReturnsWhenAllAreDone) {
  WorkerPool& pool = WorkerPool::Shared();
  for (int parts : {0, 1, 2, 7, 64, 1000}) {
    SCOPED_TRACE(parts);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
    pool.Run(parts, [&](int part) { runs[static_cast<size_t>(part)].fetch_add(1); });
    for (const std::atomic<int>& r : runs)
      EXPECT_EQ(r.load(), 1);
  }
}

TEST(WorkerPool, PartsWriteWhatTheCallerThenReads) {
  // Plain writes, read after Run without atomics: Run's return orders them.
  std::vector<int> values(4096);
  for (int round = 0; round < 50; ++round) {
    WorkerPool::Shared().Run(static_cast<int>(values.size()),
                             [&](int part) { values[static_cast<size_t>(part)] = part * round; });
    for (size_t i = 0; i < values.size(); ++i)
      ASSERT_EQ(values[i], static_cast<int>(i) * round);
  }
}

TEST(WorkerPool, ACallerWaitingLongOnOtherThreadsPartsReturnsOnceTheyAreDone) {
  // Parts the caller takes end at once; the others hold their thread well
  // past the caller's spin, as a thread the system has put aside does, so
  // the caller sleeps until the last is counted.
  const std::thread::id caller = std::this_thread::get_id();
  const int parts = 4 * WorkerPool::Shared().size();
  for (int round = 0; round < 3; ++round) {
    std::vector<int> done(static_cast<size_t>(parts), 0);
    std::atomic<int> held{0};
    WorkerPool::Shared().Run(parts, [&](int part) {
      if (std::this_thread::get_id() != caller) {
        held.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
        while (std::chrono::steady_clock::now() < until) {
        }
      } else {
        // Leaves parts for the other threads to take.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (held.load() == 0 && std::chrono::steady_clock::now() < until) {
        }
      }
      done[static_cast<size_t>(part)] = 1;
    });
    for (int d : done)
      ASSERT_EQ(d, 1);
    if (WorkerPool::Shared().size() > 1 && held.load() == 0)
      GTEST_SKIP() << "no other thread took a part";
  }
}

TEST(WorkerPool, CallsFromSeveralThreadsAndFromTasksAllFinish) {
  constexpr int kCallers = 4;
  constexpr int kParts = 32;
  std::atomic<int> runs{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        WorkerPool::Shared().Run(kParts, [&](int) {
          // A task that runs a job of its own runs it in place.
          WorkerPool::Shared().Run(2, [&](int) { runs.fetch_add(1); });
        });
      }
    });
  }
  for (std::thread& t : callers)
    t.join();
  EXPECT_EQ(runs.load(), kCallers * 20 * kParts * 2);
}

}  // namespace
}  // namespace swr
