#include "src/core/app/shared_service_mgr.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/app_data.h"
#include "src/core/app/locale.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/layout/default_font_family.h"
#include "src/core/render/render_startup.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/core/service/system_info.h"
#include "src/ie/browser_storage.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

std::u16string SystemProperty(const char16_t* key) {
  std::u16string value;
  SharedServiceMgr::Instance().systemProperties->Get(key, value);
  return value;
}

TEST(SharedServiceMgr, SystemPropertiesAreWrittenInOrder) {
  ovtest::FreshProfile profile;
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
      {kSysConfigCookie, u""},
      // No Flash here: neither flash property exists.
      {kSysUsageProfile, u"new"},
  };
  EXPECT_EQ(all, expected);
  EXPECT_FALSE(GetOsDisplayName().empty());
}

TEST(SharedServiceMgr, SystemPropertiesAreToldInModeOne) {
  ovtest::FreshProfile profile;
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

// The calls of the stand-in services, in the order start-up makes them:
// the steps before the upgrade work, the upgrade work, and the rest.
const std::vector<std::string> kEarlySteps = {
    "FillSystemArchInfo",
    "UIParts::Load",
    "BitmapLoader::Start",
    "EffectDefinition::RegisterBuiltins",
    "PyrraxConfig::Instance",
    "SelectRenderer",
    "InitFontLibrary",
    "RegisterFallbackFonts",
};
const std::vector<std::string> kUpgradeSteps = {
    "PyrraxWelcomeUpdater::Instance", "PyrraxWelcomeUpdater::Run",
    "PyrraxUninstallUpdater::Instance", "WriteUninstallReports",
    "PyrraxConfigUpdater::Instance",  // for the cached configuration's path
};
const std::vector<std::string> kLateSteps = {
    "PyrraxConfigUpdater::Run",      "SharedStatsLogUpdater::Instance",
    "OrphanedLogUpdater::Instance",  "SearchProviders::Instance",
    "LauncherManager::Instance",     "LauncherManager::UpdateShortcuts",
};

std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}
const std::vector<std::string> kFirstRunCalls = Steps({kEarlySteps, kUpgradeSteps, kLateSteps});
const std::vector<std::string> kSameVersionCalls =
    Steps({kEarlySteps, {"PyrraxConfigUpdater::Instance"}, kLateSteps});

// Only the stand-ins' names: the real services do not note their calls.
std::vector<std::string> StandInCalls(const std::vector<std::string>& calls,
                                      std::vector<std::thread::id>* threads = nullptr) {
  std::vector<std::string> known;
  std::vector<std::thread::id> known_threads;
  for (size_t i = 0; i < calls.size(); ++i) {
    for (const std::string& name : kFirstRunCalls) {
      if (calls[i] == name) {
        known.push_back(calls[i]);
        if (threads)
          known_threads.push_back((*threads)[i]);
      }
    }
  }
  if (threads)
    *threads = known_threads;
  return known;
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
  cv.wait(lock, [&] { return done; });
}

std::thread::id ApplicationThreadId() {
  std::thread::id id;
  RunOnApplicationThread([&] { id = std::this_thread::get_id(); });
  return id;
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
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return holding; });
  }
  std::atomic<int> first_result{-1};
  std::thread first([&] { first_result = SharedServiceMgr::Instance().EnsureInitialized(); });
  // The first caller has posted the start-up task behind the held one.
  while (queue->PendingCount() == 0)
    std::this_thread::yield();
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
  std::vector<std::string> calls = StandInCalls(TakeStartupCalls(&threads), &threads);
  checks.ExpectEq(calls, kFirstRunCalls, "start-up order");
  for (const std::thread::id& id : threads)
    checks.Expect(id == app_thread, "every step runs on the application thread");

  // Later callers get the answer at once; nothing runs again.
  checks.ExpectEq(SharedServiceMgr::Instance().EnsureInitialized(), true, "a later caller");
  checks.ExpectEq(TakeStartupCalls(), std::vector<std::string>{}, "start-up runs once");

  // What the real steps left behind, read where the services live.
  RunOnApplicationThread([&] {
    SharedServiceMgr& services = SharedServiceMgr::Instance();
    checks.Expect(Storage::Instance().IsOpen(), "the settings store is open");
    checks.Expect(services.localConfig && services.systemProperties, "both groups exist");
    checks.ExpectEq(SystemProperty(kSysUsageProfile), std::u16string(u"new"),
                    "first run is new");
    checks.ExpectEq(PyrraxWelcomeUpdater::Instance().installStatus, 1, "welcome gets status 1");
    checks.ExpectEq(orvella_layout::DefaultFontFamily == "Lucida Sans Unicode", true,
                    "layout font family");
    checks.Expect(FontLibraryHandle() != nullptr, "FreeType is up");
    // The version is recorded only once the service confirms it.
    std::u16string version;
    checks.ExpectEq(Storage::Instance().Get(Storage::kPrefs, u"Misc", u"Version", version),
                    false, "no version written by start-up");
  });
  checks.Exit();
}

TEST(SharedServiceMgrStartup, TwoTabThreadsAtOnceRunStartupOnceOnTheApplicationThread) {
  RunInOwnProcess(TwoTabThreadsAtOnce);
}

void OnTheApplicationThread() {
  Checks checks;
  ovtest::FreshProfile profile;
  // An unchanged version: no upgrade work.
  ASSERT_TRUE(GetBrowserStorage().Set("Version", "1.11.5.29501"));
  ThreadQueueIE* queue = ThreadQueueIE::Instance();
  TakeStartupCalls();
  bool result = false;
  size_t pending_after = 99;
  std::vector<std::string> calls_inside;
  RunOnApplicationThread([&] {
    result = SharedServiceMgr::Instance().EnsureInitialized();
    // Ran inline: the steps are done before the call returns, nothing posted.
    calls_inside = StandInCalls(TakeStartupCalls());
    pending_after = queue->PendingCount();
  });
  checks.ExpectEq(result, true, "inline start-up succeeds");
  checks.ExpectEq(calls_inside, kSameVersionCalls, "steps of an unchanged version");
  checks.ExpectEq(static_cast<int>(pending_after), 0, "nothing was posted");
  std::u16string profile_name;
  RunOnApplicationThread([&] { profile_name = SystemProperty(kSysUsageProfile); });
  checks.ExpectEq(profile_name, std::u16string(u"new"), "no welcome row yet: new");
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
  // The services live on the application thread; look at them and shut them
  // down there.
  RunOnApplicationThread([&] {
    checks.ExpectEq(PyrraxWelcomeUpdater::Instance().installStatus, 2, "welcome gets status 2");
    checks.Expect(!std::filesystem::exists(cached), "the cached configuration is deleted");
    std::u16string value;
    checks.Expect(
        !Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", u"EffectsMode", value),
        "the migration removed EffectsMode");
    checks.ExpectEq(SystemProperty(kSysUsageProfile), std::u16string(u"upgrade"), "upgrade");
    TakeStartupCalls();

    GetDitherNoise();
    SharedServiceMgr::Instance().Shutdown();
    checks.ExpectEq(TakeStartupCalls(),
                    std::vector<std::string>{"PyrraxConfigUpdater::StopTimer",
                                             "SharedStatsLogUpdater::StopTimer",
                                             "OrphanedLogUpdater::StopTimer", "FreeDitherNoise",
                                             "ReleaseCachedDirect3D"},
                    "shutdown order");
    checks.Expect(!HasDitherNoise(), "the dither table is freed");
    checks.Expect(GetDitherNoise() != nullptr, "and built again on next use");

    // After shutdown nothing starts again; the old answer stays.
    checks.ExpectEq(SharedServiceMgr::Instance().EnsureInitialized(), true, "after shutdown");
    checks.ExpectEq(TakeStartupCalls(), std::vector<std::string>{}, "no second start-up");
    checks.Expect(SharedServiceMgr::Instance().localConfig != nullptr, "the groups stay");
  });
  checks.Exit();
}

TEST(SharedServiceMgrStartup, AnUpgradeRunsTheUpgradeWorkAndShutdownKeepsTheServices) {
  RunInOwnProcess(UpgradeAndShutdown);
}

}  // namespace
}  // namespace lumetra
