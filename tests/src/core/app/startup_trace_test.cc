#include "src/core/app/startup_trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace lumetra {
namespace {

TEST(StartupTrace, TakesTheCallsInOrderWithTheirThreadsAndClears) {
  TakeStartupCalls();
  NoteStartupCall("First");
  std::thread::id other;
  std::thread([&] {
    other = std::this_thread::get_id();
    NoteStartupCall("Second");
  }).join();
  std::vector<std::thread::id> threads;
  EXPECT_EQ(TakeStartupCalls(&threads), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(threads, (std::vector<std::thread::id>{std::this_thread::get_id(), other}));
  EXPECT_TRUE(TakeStartupCalls().empty());
}

// A thread that goes on noting calls while the process ends, as the
// application thread's updaters do when the program exits under them.
void ExitWhileAThreadNotes() {
  static std::atomic<bool> started{false};
  std::thread([] {
    for (int i = 1;; ++i) {
      NoteStartupCall("Heartbeat");
      started.store(true);
      // Bounded, yet the record keeps storage of its own to write into.
      if (i % 1000 == 0)
        TakeStartupCalls();
    }
  }).detach();
  while (!started.load())
    std::this_thread::yield();
  std::exit(0);
}

// The sanitizers make the child's exit status tell when the record is torn
// down under the thread.
TEST(StartupTrace, TheProcessMayEndWhileAThreadNotesCalls) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileAThreadNotes(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumetra
