#include "tests/support/wait_deadline.h"

#include <chrono>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "tests/support/manual_clock.h"

namespace ovtest {
namespace {

TEST(WaitDeadline, AWaitThatEndsInTimeFailsNothing) {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread setter([e] { SetEvent(e); });
  EXPECT_TRUE(WaitFor(e, "the setter"));
  setter.join();
  CloseHandle(e);
}

// The point of the deadline: a manual clock that never moves holds the
// platform's own time-outs, but not this one.
TEST(WaitDeadline, AWaitThatNeverEndsFailsAndIsReleasedOnAStillClock) {
  ManualClock clock;
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool expired = false;
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
      {
        WaitDeadline deadline("the event nobody sets", never, std::chrono::milliseconds(20));
        EXPECT_EQ(WaitForSingleObject(never, INFINITE), WAIT_OBJECT_0);
        expired = deadline.expired();
      },
      "gave up waiting for the event nobody sets");
  EXPECT_TRUE(expired);
  CloseHandle(never);
}

}  // namespace
}  // namespace ovtest
