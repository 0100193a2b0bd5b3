#include "src/core/app/application_thread.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/sync.h"

namespace lumetra {
namespace {

// Stands for any function that belongs on the application thread.
void ApplicationThreadOnlyWork() {
  DCHECK_ON_APPLICATION_THREAD();
}

DWORD IdOfAnotherThread() {
  DWORD id = 0;
  std::thread([&] { id = GetCurrentThreadId(); }).join();
  return id;
}

// Names no application thread again when the test ends.
class ApplicationThread : public ::testing::Test {
 protected:
  ~ApplicationThread() override { SetApplicationThread(0); }
};
using ApplicationThreadDeathTest = ApplicationThread;

TEST_F(ApplicationThread, ChecksPassAnywhereWhileNoThreadIsNamed) {
  ASSERT_EQ(ApplicationThreadId(), 0u);
  ApplicationThreadOnlyWork();
  std::thread([] { ApplicationThreadOnlyWork(); }).join();
}

TEST_F(ApplicationThread, ChecksPassOnTheNamedThread) {
  SetApplicationThread(GetCurrentThreadId());
  EXPECT_EQ(ApplicationThreadId(), GetCurrentThreadId());
  ApplicationThreadOnlyWork();
  // A thread named from elsewhere passes its own checks too.
  std::thread([] {
    SetApplicationThread(GetCurrentThreadId());
    ApplicationThreadOnlyWork();
  }).join();
}

TEST_F(ApplicationThreadDeathTest, ACheckOffTheNamedThreadAbortsNamingTheFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DWORD other = IdOfAnotherThread();
  ASSERT_NE(other, GetCurrentThreadId());
  if (OV_DCHECK_IS_ON()) {
    EXPECT_DEATH(
        {
          SetApplicationThread(other);
          ApplicationThreadOnlyWork();
        },
        "DCHECK_ON_APPLICATION_THREAD failed in .*ApplicationThreadOnlyWork");
  } else {
    // Release builds compile the check away.
    SetApplicationThread(other);
    ApplicationThreadOnlyWork();
  }
}

}  // namespace
}  // namespace lumetra
