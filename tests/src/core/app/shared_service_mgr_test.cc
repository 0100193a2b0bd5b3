#include "src/core/app/shared_service_mgr.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/app_data.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/locale.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/noise_bytes.h"
#include "src/core/render/render_startup.h"
#include "src/core/render/system_fonts.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_config_updater.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/core/service/system_info.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

std::u16string SystemProperty(const char16_t* key) {
  std::u16string value;
  SharedServiceMgr::Instance().systemProperties->Get(key, value);
  return value;
}

TEST(SharedServiceMgr, SystemPropertiesAreWrittenInOrder) {
  ovtest::FreshProfile profile;
  // Made first, as a test before this one may have: the configuration's own
  // property is then not among those written here.
  PyrraxConfig::Instance();
  profile.OpenSettings();
  PropertyList all;
  ASSERT_TRUE(SharedServiceMgr::Instance().systemProperties->GetProperties(all));
  PropertyList expected = {
      {kSysClientVersion, u"1011005"},
      {kSysClientRevision, u"29501"},
      {kSysClientBrowser, u"ie"},
      {kSysBuildLocale, u"en-US"},
      {kSysLocale, GetLocale()},
      {kSysClientOs, u"win"},
      {kSysClientOsVersion, Utf8ToWideString(GetOsDisplayName())},
      {kSysSolidColorBackground, u"true"},
      {kSysConfigCookie, u"def_config"},  // the built-in configuration's
      // No Flash here: neither flash property exists.
      {kSysUsageProfile, u"new"},
  };
  EXPECT_EQ(all, expected);
  EXPECT_FALSE(GetOsDisplayName().empty());
}

TEST(SharedServiceMgr, SystemPropertiesAreToldInModeOne) {
  ovtest::FreshProfile profile;
  PyrraxConfig::Instance();
  Storage::Instance().Open();
  SharedServiceMgr& services = SharedServiceMgr::Instance();
  services.localConfig = std::make_unique<StoredPropertyGroup>(u"LocalConfig");
  services.systemProperties = std::make_unique<InMemoryPropertyGroup>();
  struct Modes : has_slots {
    void OnChange(PropertyGroup*, const std::u16string&, const std::u16string*,
                  PropertyGroup::ChangeMode mode) {
      modes.push_back(mode);
    }
    std::vector<PropertyGroup::ChangeMode> modes;
  } modes;
  services.systemProperties->propertyChanged.connect(&modes, &Modes::OnChange);
  EXPECT_TRUE(services.SetSystemProperties(false));
  EXPECT_EQ(modes.modes, std::vector<PropertyGroup::ChangeMode>(10, PropertyGroup::kChangeCopied));
}

TEST(SharedServiceMgr, UsageProfileFollowsTheWelcomeRowAndTheVersion) {
  struct Case {
    const char16_t* welcome;  // null: no row
    bool version_changed;
    const char16_t* profile;
  } cases[] = {
      {nullptr, false, u"new"},   {nullptr, true, u"new"},        {u"true", false, u"repeat"},
      {u"true", true, u"upgrade"}, {u"TRUE", true, u"repeat"},    {u"", true, u"repeat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.welcome ? WideToUtf8String(c.welcome) : "none") << " "
                                    << c.version_changed);
    ovtest::FreshProfile profile;
    Storage::Instance().Open();
    if (c.welcome) {
      ASSERT_TRUE(
          Storage::Instance().Set(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate", c.welcome));
    }
    ASSERT_TRUE(SharedServiceMgr::Instance().CreatePropertyGroups(c.version_changed));
    EXPECT_EQ(SystemProperty(kSysUsageProfile), c.profile);
  }
}

// Start-up runs once per process, so each of these runs in a process of its
// own. Failures are printed and make the process exit with 1.
class Checks {
 public:
  void Expect(bool condition, const std::string& what) {
    if (!condition)
      failures_ << "FAILED: " << what << "\n";
  }
  template <typename T>
  void ExpectEq(const T& actual, const T& expected, const std::string& what) {
    if (!(actual == expected)) {
      std::ostringstream out;
      out << what << ": got " << Describe(actual) << ", expected " << Describe(expected);
      Expect(false, out.str());
    }
  }
  [[noreturn]] void Exit() {
    std::string text = failures_.str();
    fputs(text.c_str(), stderr);
    fflush(stderr);
    // Quick exit: the application thread is still running.
    _exit(text.empty() ? 0 : 1);
  }

 private:
  static std::string Describe(bool b) { return b ? "true" : "false"; }
  static std::string Describe(int i) { return std::to_string(i); }
  static std::string Describe(const std::u16string& s) { return "\"" + WideToUtf8String(s) + "\""; }
  static std::string Describe(const std::string& s) { return "\"" + s + "\""; }
  static std::string Describe(const std::vector<std::string>& v) {
    std::string out = "[";
    for (const std::string& s : v)
      out += s + ", ";
    return out + "]";
  }
  std::ostringstream failures_;
};

// Runs |scenario| in a child process (the test program run again for this
// test only); the scenario exits 0 when all its checks held.
void RunInOwnProcess(void (*scenario)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// A cross-thread wait of a scenario. Past it the process ends at once:
// whatever the other thread still holds lives on this thread's stack.
constexpr std::chrono::seconds kWaitLimit{60};

template <typename Ready>
void WaitOrExit(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Ready ready,
                const char* what) {
  if (!cv.wait_for(lock, kWaitLimit, ready)) {
    fprintf(stderr, "FAILED: timed out waiting until %s\n", what);
    _exit(1);
  }
}

// Runs |task| on the application thread and waits until it has run.
void RunOnApplicationThread(const std::function<void()>& task) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  ThreadQueueIE::Instance()->Post([&] {
    task();
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m);
  WaitOrExit(lock, cv, [&] { return done; }, "a task ran on the application thread");
}

std::thread::id ApplicationThreadId() {
  std::thread::id id;
  RunOnApplicationThread([&] { id = std::this_thread::get_id(); });
  return id;
}

// What every start-up leaves behind, whatever the stored version: the
// groups with their defaults, the settings file, and services that answer.
void ExpectServicesUp(Checks& checks) {
  SharedServiceMgr& services = SharedServiceMgr::Instance();
  checks.Expect(services.localConfig && services.systemProperties, "both groups exist");
  if (services.localConfig) {
    std::u16string speed;
    services.localConfig->Get(kPrefSlideshowSpeed, speed);
    checks.ExpectEq(speed, std::u16string(u"2.618"), "the preference defaults are registered");
  }
  checks.Expect(Storage::Instance().IsOpen(), "the settings store is open");
  checks.Expect(std::filesystem::exists(
                    WideToUtf8String(AppData::Instance().GetProductFilePath(u"prefs.sqlite"))),
                "the settings file is made in the product folder");
  checks.Expect(!GetLocale().empty(), "the locale is fixed");
  checks.ExpectEq(SystemProperty(kSysLocale), GetLocale(), "sys.locale is that locale");
  checks.ExpectEq(LocalizationManager::Instance()->Lookup("core.close-this"), std::string("Close"),
                  "the strings are loaded");
  checks.Expect(SystemInfo::Instance().arch.cores >= 1, "the system facts are read");
  checks.ExpectEq(GetLayoutDefaultFontFamily(), GetDefaultFontFamily(), "layout font family");
  checks.Expect(IsFontFamilyInstalled(GetLayoutDefaultFontFamily()),
                "the layout font family is installed");
  checks.Expect(FontLibraryHandle() != nullptr, "FreeType is up");
  checks.Expect(!GetFallbackFontFamilies().empty(), "the fallback fonts are registered");
}

void TwoTabThreadsAtOnce() {
  Checks checks;
  ovtest::FreshProfile profile;
  ThreadQueueIE* queue = ThreadQueueIE::Instance();
  const std::thread::id app_thread = ApplicationThreadId();
  TakeStartupCalls();

  // Hold the application thread so both callers arrive before start-up runs.
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  queue->Post([&] {
    std::unique_lock<std::mutex> lock(m);
    holding = true;
    cv.notify_all();
    cv.wait_for(lock, kWaitLimit, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    WaitOrExit(lock, cv, [&] { return holding; }, "the application thread is held");
  }
  std::atomic<int> first_result{-1};
  std::thread first([&] { first_result = SharedServiceMgr::Instance().EnsureInitialized(); });
  // The first caller has posted the start-up task behind the held one.
  const auto posted_by = std::chrono::steady_clock::now() + kWaitLimit;
  while (queue->PendingCount() == 0) {
    if (std::chrono::steady_clock::now() > posted_by) {
      fputs("FAILED: the first caller never posted the start-up task\n", stderr);
      _exit(1);
    }
    std::this_thread::yield();
  }
  bool second_result = true;
  std::thread second([&] { second_result = SharedServiceMgr::Instance().EnsureInitialized(); });
  second.join();
  checks.ExpectEq(second_result, false, "a caller during start-up gets false at once");
  checks.ExpectEq(first_result.load(), -1, "the first caller is still waiting");
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  first.join();
  checks.ExpectEq(first_result.load(), 1, "the first caller waits and gets true");

  std::vector<std::thread::id> threads;
  const std::vector<std::string> calls = TakeStartupCalls(&threads);
  // A first run: the upgrade work runs between the fonts and the updaters.
  const std::vector<std::string> in_order = {
      "FillSystemArchInfo",
      "LocalizationManager::Init",
      "UIParts::Load",
      "BitmapLoader::Start",
      "EffectDefinition::RegisterBuiltins",
      "Storage::Open",
      "CheckInstalledVersion",
      "SetSystemProperties",
      "PyrraxConfig::Instance",
      "SelectRenderer",
      "InitFontLibrary",
      "RegisterFallbackFonts",
      "PyrraxWelcomeUpdater::Instance",
      "PyrraxWelcomeUpdater::Run",
      "PyrraxUninstallUpdater::Instance",
      "WriteUninstallReports",
      "PyrraxConfigUpdater::Instance",
      "RemoveObsoleteMediaFiles",
      "MigrateSettingsOnUpgrade",
      "PyrraxConfigUpdater::Run",
      "SharedStatsLogUpdater::Instance",
      "OrphanedLogUpdater::Instance",
      "SearchProviders::Instance",
      "LauncherManager::Instance",
      "LauncherManager::UpdateShortcuts",
  };
  checks.ExpectEq(calls, in_order, "start-up calls its services in order");
  checks.Expect(!threads.empty(), "start-up called its services");
  for (const std::thread::id& id : threads)
    checks.Expect(id == app_thread, "every step runs on the application thread");

  // Later callers get the answer at once; nothing runs again.
  checks.ExpectEq(SharedServiceMgr::Instance().EnsureInitialized(), true, "a later caller");
  checks.ExpectEq(TakeStartupCalls(), std::vector<std::string>{}, "start-up runs once");

  // The services live on the application thread; look at them there.
  RunOnApplicationThread([&] {
    ExpectServicesUp(checks);
    checks.ExpectEq(SystemProperty(kSysUsageProfile), std::u16string(u"new"), "first run is new");
    checks.ExpectEq(PyrraxWelcomeUpdater::Instance().installStatus, 1, "welcome gets status 1");
    // The version is recorded only once the service confirms it.
    std::u16string version;
    checks.ExpectEq(Storage::Instance().Get(Storage::kPrefs, u"Misc", u"Version", version), false,
                    "no version written by start-up");
  });
  checks.Exit();
}

TEST(SharedServiceMgrStartup, TwoTabThreadsAtOnceRunStartupOnceOnTheApplicationThread) {
  RunInOwnProcess(TwoTabThreadsAtOnce);
}

void OnTheApplicationThread() {
  Checks checks;
  ovtest::FreshProfile profile;
  // An unchanged version with a cached configuration: no upgrade work, so the
  // cache stays and the welcome report is not made.
  ASSERT_TRUE(GetBrowserStorage().Set("Version", "1.11.5.29501"));
  const std::string cached =
      WideToUtf8String(AppData::Instance().GetProductFilePath(u"px_config.pb"));
  // A configuration that applies, so start-up asks the service nothing.
  ClientConfig config;
  config.set_cookie("cached");
  { std::ofstream(cached, std::ios::binary) << config.SerializeAsString(); }
  ThreadQueueIE* queue = ThreadQueueIE::Instance();
  bool result = false;
  bool groups_inside = false;
  size_t pending_after = 99;
  RunOnApplicationThread([&] {
    result = SharedServiceMgr::Instance().EnsureInitialized();
    // Ran inline: done before the call returns, nothing posted.
    SharedServiceMgr& services = SharedServiceMgr::Instance();
    groups_inside = services.localConfig && services.systemProperties;
    pending_after = queue->PendingCount();
  });
  checks.ExpectEq(result, true, "inline start-up succeeds");
  checks.ExpectEq(groups_inside, true, "the groups exist when the call returns");
  checks.ExpectEq(static_cast<int>(pending_after), 0, "nothing was posted");
  // The services live on the application thread; look at them there.
  RunOnApplicationThread([&] {
    ExpectServicesUp(checks);
    checks.Expect(std::filesystem::exists(cached), "the cached configuration is kept");
    checks.ExpectEq(PyrraxWelcomeUpdater::Instance().installStatus, 0, "no welcome report");
    checks.ExpectEq(SystemProperty(kSysUsageProfile), std::u16string(u"new"),
                    "no welcome row yet: new");
  });
  checks.Exit();
}

TEST(SharedServiceMgrStartup, OnTheApplicationThreadItRunsInline) {
  RunInOwnProcess(OnTheApplicationThread);
}

void UpgradeAndShutdown() {
  Checks checks;
  ovtest::FreshProfile profile;
  // A 1.8.0 install with a cached configuration and an old effects row.
  ASSERT_TRUE(GetBrowserStorage().Set("Version", "1.8.0.1234"));
  Storage::Instance().Open();
  ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"LocalConfig", u"EffectsMode", u"2"));
  ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate", u"true"));
  const std::string cached =
      WideToUtf8String(AppData::Instance().GetProductFilePath(u"px_config.pb"));
  { std::ofstream(cached) << "old configuration"; }

  checks.ExpectEq(SharedServiceMgr::Instance().EnsureInitialized(), true, "start-up");
  // The services live on the application thread; look at them there.
  RunOnApplicationThread([&] {
    ExpectServicesUp(checks);
    checks.ExpectEq(PyrraxWelcomeUpdater::Instance().installStatus, 2, "welcome gets status 2");
    checks.Expect(!std::filesystem::exists(cached), "the cached configuration is deleted");
    std::u16string value;
    checks.Expect(!Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", u"EffectsMode", value),
                  "the migration removed EffectsMode");
    checks.ExpectEq(SystemProperty(kSysUsageProfile), std::u16string(u"upgrade"), "upgrade");
    TakeStartupCalls();

    GetNoiseBytes();
    SharedServiceMgr::Instance().Shutdown();
    const std::vector<std::string> calls = TakeStartupCalls();
    for (const char* updater : {"PyrraxConfigUpdater", "SharedStatsLogUpdater", "OrphanedLogUpdater"}) {
      const std::string stop = std::string(updater) + "::StopTimer";
      checks.Expect(std::find(calls.begin(), calls.end(), stop) != calls.end(),
                    "shutdown stops the timer of " + std::string(updater));
    }
    checks.Expect(!HasNoiseBytes(), "the noise bytes are freed");
    checks.Expect(GetNoiseBytes() != nullptr, "and made again on next use");

    // After shutdown nothing starts again; the old answer stays.
    checks.ExpectEq(SharedServiceMgr::Instance().EnsureInitialized(), true, "after shutdown");
    checks.ExpectEq(TakeStartupCalls(), std::vector<std::string>{}, "no second start-up");
    checks.Expect(SharedServiceMgr::Instance().localConfig != nullptr, "the groups stay");
    checks.Expect(Storage::Instance().IsOpen(), "the services stay");
  });
  checks.Exit();
}

TEST(SharedServiceMgrStartup, AnUpgradeRunsTheUpgradeWorkAndShutdownKeepsTheServices) {
  RunInOwnProcess(UpgradeAndShutdown);
}

// The process exits while the configuration updater is due: the handler
// below was registered before the start-up made the settings store, the
// data folders and the browser storage, so it runs after every static
// destructor of theirs, with the application thread still going. It lets
// the updater's heartbeat come due and checks that what the heartbeat and
// its answer use is still there.
struct ExitWhileDue {
  ovtest::ManualClock* clock = nullptr;
  std::mutex m;
  std::condition_variable cv;
  int config_requests = 0;
  std::u16string product_folder;
  // Where the heartbeat asks during exit: nothing listens there, so no
  // server of the test's (whose statics exit frees) is reached.
  std::u16string later_url;
};
ExitWhileDue* g_exit = nullptr;

void CheckAfterStaticDestructors() {
  ExitWhileDue& exit = *g_exit;
  Checks checks;
  // Past the answer's lifetime and the updater's wait between attempts.
  exit.clock->AdvanceSeconds(PyrraxConfigUpdater::kRetrySeconds +
                             2 * PyrraxConfigUpdater::kIntervalSeconds);
  // The heartbeat comes on the timer thread's post; each look is a turn of
  // the application thread.
  bool asked = false;
  const auto until = std::chrono::steady_clock::now() + kWaitLimit;
  while (!asked && std::chrono::steady_clock::now() < until) {
    RunOnApplicationThread(
        [&] { asked = PyrraxConfigUpdater::Instance().last_url() == exit.later_url; });
  }
  checks.Expect(asked, "the due updater asked the service again");
  RunOnApplicationThread([&] {
    checks.Expect(Storage::Instance().IsOpen(), "the settings store is still open");
    std::u16string stamp;
    checks.Expect(
        Storage::Instance().Get(Storage::kPrefs, u"PyrraxConfig", u"DownloadTimestamp", stamp) &&
            !stamp.empty(),
        "the updater's stored time is still read");
    checks.ExpectEq(AppData::Instance().GetProductFolder(), exit.product_folder,
                    "the product folder is the same");
    std::string id;
    checks.Expect(GetBrowserStorage().Get("InstanceId", id) && !id.empty(),
                  "the browser storage still holds the installation id");
  });
  checks.Exit();
}

void ExitWithAnUpdaterDue() {
  static ExitWhileDue exit;
  g_exit = &exit;
  std::atexit(&CheckAfterStaticDestructors);
  ovtest::ManualClock clock;
  exit.clock = &clock;
  ovtest::FreshProfile profile;
  ovtest::TestHttpServer server;
  ClientConfig config;
  config.set_cookie("short-lived");
  config.set_duration_seconds(1);
  const std::string answer = config.SerializeAsString();
  server.Route("/config", [&](const ovtest::TestHttpServer::Request&) {
    {
      std::lock_guard<std::mutex> lock(exit.m);
      ++exit.config_requests;
    }
    exit.cv.notify_all();
    return ovtest::TestHttpServer::Response::Text(answer, "binary/octet-stream");
  });
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxConfig", Utf8ToWideString(server.Url("/config")));
  if (!SharedServiceMgr::Instance().EnsureInitialized()) {
    fputs("FAILED: start-up\n", stderr);
    _exit(1);
  }
  {
    std::unique_lock<std::mutex> lock(exit.m);
    WaitOrExit(lock, exit.cv, [&] { return exit.config_requests >= 1; },
               "start-up asked for the configuration");
  }
  // The answer is applied on the application thread once its transfer ends.
  struct Applied : has_slots {
    ExitWhileDue* exit = nullptr;
    bool done = false;
    void Check() {
      if (PyrraxConfig::Instance().is_default_current())
        return;
      {
        std::lock_guard<std::mutex> lock(exit->m);
        done = true;
      }
      exit->cv.notify_all();
    }
  } applied;
  applied.exit = &exit;
  RunOnApplicationThread([&] {
    PyrraxConfig::Instance().changed.connect(&applied, &Applied::Check);
    applied.Check();
  });
  {
    std::unique_lock<std::mutex> lock(exit.m);
    WaitOrExit(lock, exit.cv, [&] { return applied.done; }, "the configuration's answer applied");
  }
  RunOnApplicationThread([&] {
    applied.disconnect_all();
    exit.product_folder = AppData::Instance().GetProductFolder();
  });
  server.Stop();
  exit.later_url = Utf8ToWideString(ovtest::TestHttpServer::ClosedUrl("/config-later"));
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxConfig", exit.later_url);
  std::exit(0);
}

TEST(SharedServiceMgrStartup, ExitingWhileAnUpdaterIsDueLeavesItsServicesInPlace) {
  RunInOwnProcess(ExitWithAnUpdaterDue);
}

}  // namespace
}  // namespace lumetra
