// The main of every test program: Google Test's, plus a clean start for
// each test.

#include <gtest/gtest.h>

#include <string>

#include "platform/browser/connection_guard.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/crypto_library.h"
#include "src/core/app/settings_override.h"
#include "src/core/layout/default_layout_sheet.h"

namespace {

// A test that brought up the application queue leaves its thread named for
// the rest of the process. Each test starts with none named, so core classes
// used on their own on the test thread pass their checks as they would alone;
// the queue names its thread again as soon as a test uses it.
//
// The maker's configuration, log and ad services and the welcome page
// start each test at a loopback port where nothing listens, so updaters a
// test sets off fail at once instead of reaching out; tests that talk to
// them point these settings at their own server.
class ApplicationThreadReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    lumetra::SetApplicationThread(0);
    for (const char16_t* service : {u"kServicePyrraxConfig", u"kServicePyrraxLog",
                                    u"kServicePyrraxAds", u"kServiceSitePyrraxConfig",
                                    u"kServiceWelcomePage"})
      lumetra::SetSettingOverride(u"Pyrrax", service,
                                  std::u16string(u"http://127.0.0.1:9/") + service);
  }
};

// Nothing a test runs may connect outside this machine: such a connection
// is refused and fails the test.
void RefuseOutsideConnection(const std::string& address) {
  ADD_FAILURE() << "a connection to " << address
                << " was attempted; tests reach only loopback servers";
}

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
  ovp::KeepConnectionsLocal(&RefuseOutsideConnection);
  // The crypto library loads before any test's Mesa: loaded after it, the
  // leak checker's map of the process misses Mesa's frames, and the leak
  // Mesa's software driver is suppressed for shows as an unknown module's.
  lumetra::Crypto();
  // Layouts start at the installation's default style sheet: tests never
  // ask the maker's layout service.
  orvella_layout::UseBuiltInWebStyleSheet(false);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ApplicationThreadReset);
  return RUN_ALL_TESTS();
}
