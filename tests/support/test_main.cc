// The main of every test program: Google Test's, plus a clean start for
// each test.

#include <gtest/gtest.h>

#include "src/core/app/application_thread.h"
#include "src/core/layout/default_layout_sheet.h"

namespace {

// A test that brought up the application queue leaves its thread named for
// the rest of the process. Each test starts with none named, so core classes
// used on their own on the test thread pass their checks as they would alone;
// the queue names its thread again as soon as a test uses it.
class ApplicationThreadReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { lumetra::SetApplicationThread(0); }
};

}  // namespace

// Mesa's software driver keeps the message of a program that failed to
// compile and never frees it; nothing of ours can release it. fontconfig now
// and then reports a pattern of its own matching code when a test ends while
// the application thread is still in its first font lookup (every pattern we
// make is destroyed; the report shows only fontconfig's frames).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libfontconfig.so\n";
}

// The leak checker's record of dynamically loaded libraries' thread-local
// blocks goes wrong for Mesa's (loaded by GLX after our threads started): its
// tracer then reads a bogus range and crashes at exit. Without that record,
// those blocks are simply not scanned; everything of ours is in static TLS.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Layouts start at the installation's default style sheet: tests never
  // ask the maker's layout service.
  orvella_layout::UseBuiltInWebStyleSheet(false);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationThreadReset);
  return RUN_ALL_TESTS();
}
