/*
 * Runs the configuration updater against a local HTTP server and checks what it asks for, applies,
 * caches and reports. The fixture points the service addresses at that server before building the
 * updater, and stops the updater's timer so that a check runs when a test calls it. Work is done
 * in tasks on the application thread, while the test thread waits until the updater is idle and
 * then reads the requests the server recorded. The active configuration and the statistics log are
 * shared by the whole program, so setup and teardown both put them back to a known state.
 */
#include "src/core/service/pyrrax_config_updater.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/app_data.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/system_time.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/shared_stats_log.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// Makes the heartbeat callable from a test, so that its decision can be checked without waiting
// for a timer.
class TestableUpdater : public PyrraxConfigUpdater {
 public:
  using PyrraxConfigUpdater::HeartbeatImpl;
};

// The bytes serve both as a service answer and as the content of a cache file. Equal arguments
// must give equal bytes, because a test compares the cached file with the result of a second call.
// The default duration is one day; with 0, a configuration is old as soon as its download time
// lies in the past.
std::string ConfigBytes(const std::string& cookie, int duration = 86400) {
  ClientConfig config;
  config.set_cookie(cookie);
  config.set_duration_seconds(duration);
  // This entry gives SiteScriptNamed something to find: the page it looks up is on the pics site,
  // and the pattern accepts any address.
  auto* scraper = config.add_scraper_config();
  scraper->set_url_sld("pics");
  scraper->set_url_regex(".*");
  scraper->set_script_url("https://static.pics.test/a.js");
  return config.SerializeAsString();
}

class PyrraxConfigUpdaterTest : public ::testing::Test {
 protected:
  // The overrides come before the updater is built, so that it cannot start a request to another
  // address.
  void SetUp() override {
    SetSettingOverride(u"Pyrrax", u"kServicePyrraxConfig",
                       Utf8ToWideString(server_.Url("/config")));
    SetSettingOverride(u"Pyrrax", u"kServiceSitePyrraxConfig",
                       Utf8ToWideString(server_.Url("/site-config")));
    SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", Utf8ToWideString(server_.Url("/log")));
    server_.Route("/log", TestHttpServer::Response::Text(""));
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      SharedStatsLog::Instance().Reset();
      // A configuration left in force by an earlier test would change whether the updater asks at
      // all and what it sends as is_upgrade_or_install.
      PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
      // Read here, on the application thread, so that ActivityLogFiles needs no access to AppData
      // and can run on the test thread.
      activityLogFolder_ = WideToUtf8String(AppData::Instance().GetActivityLogFolder());
      updater_ = new TestableUpdater;
      updater_->StopTimer();  // the test runs the checks itself
    });
  }
  // Waits for a request in progress before deleting the updater, so that its end cannot reach a
  // destroyed object. The overrides are cleared last, when no updater is left to use them.
  void TearDown() override {
    WaitOnApp([this] { return !updater_->busy(); });
    ovtest::RunOnAppThread([this] {
      delete updater_;
      PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
      SharedStatsLog::Instance().Reset();
    });
    ClearSettingOverrides();
  }

  static void WaitOnApp(const std::function<bool()>& done) { ovtest::WaitOnAppThread(done); }
  // Application thread.
  static std::u16string Stored(const std::u16string& key) {
    // A missing key comes back as a marker text, which keeps it apart from a key stored with an
    // empty value.
    std::u16string value;
    return Storage::Instance().Get(Storage::kPrefs, u"PyrraxConfig", key, value) ? value
                                                                                  : u"(absent)";
  }
  // Looks up a page that the entry from ConfigBytes matches. With that configuration in force, the
  // result shows whether it may name site scripts, which depends on how it was downloaded.
  static bool SiteScriptNamed() {
    std::string pattern;
    std::u16string script;
    return PyrraxConfig::Instance().FindScraperScript(u"https://www.pics.test/x", pattern,
                                                      script);
  }
  // Any thread.
  std::vector<std::filesystem::path> ActivityLogFiles() const {
    std::vector<std::filesystem::path> found;
    // The order of directory entries is unspecified, so callers should rely on the count or on a
    // folder with a single file.
    for (const auto& entry : std::filesystem::directory_iterator(activityLogFolder_))
      found.push_back(entry.path());
    return found;
  }
  // Runs one configuration request to its end.
  void RunRequest(const std::function<void()>& start) {
    // The task has finished when this call returns, so busy() already tells whether it started a
    // request. If it did not, the wait below ends at once.
    ovtest::RunOnAppThread(start);
    WaitOnApp([this] { return !updater_->busy(); });
  }

  ovtest::FreshProfile profile_;
  TestHttpServer server_;
  // Owned by the fixture. A raw pointer lets TearDown delete it on the application thread, where
  // it was created, instead of on the thread that destroys the fixture.
  TestableUpdater* updater_ = nullptr;
  std::filesystem::path activityLogFolder_;
};

// Follows one good answer all the way: the request sent, the configuration in force, the stored
// download details, the cache file, and then the upload of the event that the download caused.
TEST_F(PyrraxConfigUpdaterTest, AFreshInstallAsksAppliesCachesAndReports) {
  server_.Route("/config", TestHttpServer::Response::Text(ConfigBytes("svc")));
  double before = 0;
  RunRequest([&] {
    // Taken before the request starts, so the stored download time can be equal to it or later,
    // but not earlier.
    before = GetSystemTimeSeconds();
    updater_->RunOnce();
    EXPECT_TRUE(updater_->busy()) << "no cache: it asks at once";
  });
  const auto asked = server_.RequestsFor("/config");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].Header("Content-Type"), "binary/octet-stream");
  EXPECT_EQ(asked[0].Header("Connection"), "close");
  ClientConfigRequest request;
  ASSERT_TRUE(request.ParseFromString(asked[0].body));
  EXPECT_TRUE(request.has_is_upgrade_or_install());
  EXPECT_TRUE(request.is_upgrade_or_install()) << "the built-in default was in force";
  EXPECT_FALSE(request.has_current_download_partner_config());
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(request.client_info().instance_id(), WideToUtf8String(GetInstanceId()));
    PyrraxConfig& config = PyrraxConfig::Instance();
    EXPECT_FALSE(config.is_default_current());
    EXPECT_EQ(config.GetCookie(), u"svc");
    EXPECT_FALSE(SiteScriptNamed()) << "an answer over plain http names no site script";
    double stored = 0;
    // An ASSERT in a lambda leaves just the lambda, so the checks after this task still run when
    // it fails.
    ASSERT_TRUE(WStringToDouble(Stored(u"DownloadTimestamp"), stored));
    EXPECT_GE(stored, before);
    // The test server speaks plain http, hence 0. A later start reads this value back when it
    // applies the cached copy.
    EXPECT_EQ(Stored(u"DownloadOverHttps"), u"0");
    std::ifstream cached(WideToUtf8String(updater_->cachedConfigPath), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cached)), {});
    EXPECT_EQ(bytes, ConfigBytes("svc")) << "the answer as received";
  });
  // The configuration event reaches the log service, and its file goes.
  WaitOnApp([&] { return server_.RequestsFor("/log").size() == 1 && ActivityLogFiles().empty(); });
  UserActivityLog event;
  ASSERT_TRUE(event.ParseFromString(server_.RequestsFor("/log")[0].body));
  EXPECT_TRUE(event.get_config_event().has_timestamp());
  EXPECT_EQ(event.client_info().config_cookie(), "svc");
  ovtest::RunOnAppThread([] {
    // Each service has its own row, in the order of first use: the configuration request, then the
    // upload of the event.
    const auto& monitored = SharedStatsLog::Instance().log().service_monitoring_events();
    ASSERT_EQ(monitored.size(), 2);
    EXPECT_EQ(monitored[0].service_name(), kServicePyrraxConfig);
    EXPECT_EQ(monitored[0].num_success_responses(), 1);
    EXPECT_EQ(monitored[1].service_name(), kServicePyrraxLog);
    EXPECT_EQ(monitored[1].num_success_responses(), 1);
  });
}

// None of these answers may replace the default, write the cache or set a download time. The
// counts do not follow whether the content was usable: a body that is no configuration or lacks a
// cookie still counts as a success of the service, while an empty body counts as an error, like
// the status 500.
TEST_F(PyrraxConfigUpdaterTest, ABadAnswerChangesNothingStored) {
  struct Case {
    const char* what;
    TestHttpServer::Response answer;
    int successes;
    int errors;
  } cases[] = {
      {"not a configuration", TestHttpServer::Response::Text("\x0a\x03garbage"), 1, 0},
      {"no cookie", TestHttpServer::Response::Text(std::string("\x10\x05", 2)), 1, 0},
      {"empty", TestHttpServer::Response::Text(""), 0, 1},
      {"server error", TestHttpServer::Response::Status(500, "x"), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Route("/config", c.answer);
    RunRequest([&] {
      // Reset in the same task that starts the request, so that the counts of one case do not add
      // to those of the next.
      SharedStatsLog::Instance().Reset();
      updater_->RequestConfig();
    });
    ovtest::RunOnAppThread([&] {
      EXPECT_TRUE(PyrraxConfig::Instance().is_default_current());
      EXPECT_EQ(Stored(u"DownloadTimestamp"), u"(absent)");
      EXPECT_FALSE(IsFile(updater_->cachedConfigPath));
      const auto& monitored = SharedStatsLog::Instance().log().service_monitoring_events();
      ASSERT_EQ(monitored.size(), 1);
      EXPECT_EQ(monitored[0].num_success_responses(), c.successes);
      // A failure goes to one counter or the other depending on whether the machine has a network
      // connection, so the sum is checked to make the result the same on both.
      EXPECT_EQ(monitored[0].num_error_responses() + monitored[0].num_no_network_failures(),
                c.errors);
    });
  }
  EXPECT_TRUE(server_.RequestsFor("/log").empty()) << "no configuration event";
}

// A usable cache saves the request at start. The stored DownloadOverHttps value decides whether it
// may name site scripts, not the file's content: the same bytes give a script with 1 and none with
// 0.
TEST_F(PyrraxConfigUpdaterTest, TheCacheIsAppliedAtStartWithTheTrustItWasDownloadedWith) {
  // A request that should not have been made would fail and change nothing, but it would still
  // show in the server's list, which the last check counts.
  server_.Route("/config", TestHttpServer::Response::Status(500));
  for (const char16_t* secure : {u"1", u"0"}) {
    SCOPED_TRACE(WideToUtf8String(secure));
    ovtest::RunOnAppThread([&] {
      const std::string bytes = ConfigBytes("cached");
      ASSERT_TRUE(WriteMessageFile(updater_->cachedConfigPath, MessageBytes(bytes.begin(), bytes.end())));
      Storage::Instance().Set(Storage::kPrefs, u"PyrraxConfig", u"DownloadOverHttps", secure);
      updater_->RunOnce();
      EXPECT_FALSE(updater_->busy()) << "the cache applied: nothing asked";
      EXPECT_EQ(PyrraxConfig::Instance().GetCookie(), u"cached");
      // One side is a string object so that the text is compared; two plain pointers would compare
      // as addresses.
      EXPECT_EQ(SiteScriptNamed(), secure == std::u16string(u"1"));
      // The next pass has to start from the default again, or its cookie check could pass on what
      // this pass applied.
      PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
    });
  }
  // A cache that does not parse is asked past, and stays until a download
  // replaces it; the request still counts as an install.
  ovtest::RunOnAppThread([&] {
    ASSERT_TRUE(WriteMessageFile(updater_->cachedConfigPath, MessageBytes{'x', 'y'}));
  });
  RunRequest([&] {
    updater_->RunOnce();
    EXPECT_TRUE(updater_->busy());
  });
  ClientConfigRequest request;
  ASSERT_TRUE(request.ParseFromString(server_.RequestsFor("/config").back().body));
  EXPECT_TRUE(request.is_upgrade_or_install());
  // One request in the whole test: the two starts with a usable cache sent none.
  EXPECT_TRUE(server_.Requests().size() == 1u);
}

// With the built-in default in force, or without a readable download time, the heartbeat asks even
// one second after the last attempt. Otherwise the configuration must have outlived its duration
// and the last attempt must be long enough ago: at an age of 5 seconds and a duration of 0, it
// asks 601 seconds after the last attempt but not after 300.
TEST_F(PyrraxConfigUpdaterTest, TheHeartbeatAsksWhileTheConfigurationIsDefaultOrOld) {
  server_.Route("/config", TestHttpServer::Response::Status(500));
  struct Case {
    const char* what;
    bool service_config;     // else the built-in default is in force
    int duration;            // of the service configuration
    const char16_t* stored;  // download time; nullptr: seconds before now below
    // A negative value puts the download in the future: -1000 stores now + 1000, which gives an
    // age below even a duration of 0.
    double downloaded_ago;
    double attempted_ago;
    bool asks;
  } cases[] = {
      {"the built-in default", false, 0, nullptr, 0, 1, true},
      {"no download time", true, 86400, u"", 0, 1, true},
      {"a download time that is not a number", true, 86400, u"abc", 0, 1, true},
      {"fresh", true, 86400, nullptr, 100, 1000, false},
      {"a download time in the future", true, 0, nullptr, -1000, 1000, false},
      {"old, asked 10 minutes ago", true, 0, nullptr, 5, 601, true},
      {"old, asked 5 minutes ago", true, 0, nullptr, 5, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server's list grows from case to case, so the check below compares with the count at the
    // start of this one.
    const size_t before = server_.RequestsFor("/config").size();
    RunRequest([&] {
      // One clock reading serves both the download time and the last attempt, so the two ages
      // match the table exactly.
      const double now = GetSystemTimeSeconds();
      if (c.service_config) {
        const std::string bytes = ConfigBytes("svc", c.duration);
        ASSERT_TRUE(PyrraxConfig::Instance().Deserialize(
            std::vector<uint8_t>(bytes.begin(), bytes.end()), false,
            PyrraxConfig::Origin::kOther));
      }
      std::u16string stored;
      if (c.stored)
        stored = c.stored;
      else
        DoubleToWString(now - c.downloaded_ago, stored);
      // An empty text stands for a missing key, which Remove produces; storing the empty text
      // would test something else. The null check comes first because a null pointer must not be
      // dereferenced.
      if (c.stored && !*c.stored)
        Storage::Instance().Remove(Storage::kPrefs, u"PyrraxConfig", u"DownloadTimestamp");
      else
        Storage::Instance().Set(Storage::kPrefs, u"PyrraxConfig", u"DownloadTimestamp", stored);
      // Overwrites what an earlier case left behind, so the time since the last attempt comes from
      // the table alone.
      updater_->lastAttempt = now - c.attempted_ago;
      updater_->HeartbeatImpl();
      // Read inside the task, because RunRequest returns only after busy() has become false again.
      EXPECT_EQ(updater_->busy(), c.asks);
    });
    EXPECT_EQ(server_.RequestsFor("/config").size(), before + (c.asks ? 1 : 0));
    ovtest::RunOnAppThread(
        [] { PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn); });
  }
}

// Changing the site preference is enough to start a request, and the new value decides the address
// it goes to. Both addresses answer 500, so no download can write the cache again, and the missing
// file shows that the change itself deleted it.
TEST_F(PyrraxConfigUpdaterTest, TheSitePreferenceSendsRequestsToTheSiteService) {
  server_.Route("/config", TestHttpServer::Response::Status(500));
  server_.Route("/site-config", TestHttpServer::Response::Status(500));
  ovtest::RunOnAppThread([&] {
    ASSERT_TRUE(WriteMessageFile(updater_->cachedConfigPath, MessageBytes{'x'}));
  });
  RunRequest([] {
    SharedServiceMgr::Instance().localConfig->Set(kPrefEnvSite, u"beta",
                                                  PropertyGroup::ChangeMode(1));
  });
  ovtest::RunOnAppThread([&] { EXPECT_FALSE(IsFile(updater_->cachedConfigPath)); });
  EXPECT_EQ(server_.RequestsFor("/site-config").size(), 1u);
  RunRequest([] {
    SharedServiceMgr::Instance().localConfig->Set(kPrefWallTilt, u"30",
                                                  PropertyGroup::ChangeMode(1));
    SharedServiceMgr::Instance().localConfig->Remove(kPrefEnvSite, PropertyGroup::ChangeMode(1));
  });
  EXPECT_EQ(server_.RequestsFor("/config").size(), 1u) << "other keys ask nothing";
  ovtest::RunOnAppThread([] {
    const auto& monitored = SharedStatsLog::Instance().log().service_monitoring_events();
    ASSERT_EQ(monitored.size(), 1);
    EXPECT_EQ(monitored[0].service_name(), kServicePyrraxConfig) << "both counted as one";
  });
}

// The event is kept in a file until the log service accepts it, so a 503 must leave that file in
// place or the event would be lost.
TEST_F(PyrraxConfigUpdaterTest, AConfigurationEventTheServiceRefusedStaysOnDisk) {
  server_.Route("/config", TestHttpServer::Response::Text(ConfigBytes("svc")));
  server_.Route("/log", TestHttpServer::Response::Status(503));
  RunRequest([&] { updater_->RequestConfig(); });
  // RunRequest waits for the updater alone, so the upload of the event needs a wait of its own.
  WaitOnApp([&] { return server_.RequestsFor("/log").size() == 1; });
  ovtest::RunOnAppThread([] {});
  // The refusal is handled on the application thread; wait for its count.
  WaitOnApp([] {
    const auto& monitored = SharedStatsLog::Instance().log().service_monitoring_events();
    // The size is tested first because the second row does not exist until the log request has
    // been recorded.
    return monitored.size() == 2 && monitored[1].num_error_responses() +
                                            monitored[1].num_no_network_failures() == 1;
  });
  const auto files = ActivityLogFiles();
  ASSERT_EQ(files.size(), 1u);
  // A result of 0 from rfind with start position 0 means that the name begins with this prefix;
  // the rest of the name is left open.
  EXPECT_EQ(files[0].filename().string().rfind("config_event_log.pb.", 0), 0u);
  UserActivityLog kept;
  ASSERT_TRUE(LoadMessageFromFile(kept, Utf8ToWideString(files[0].string())));
  EXPECT_TRUE(kept.has_get_config_event());
}

TEST(DoubleText, ReadsBackExactly) {
  for (double value : {0.0, 1.0e9, 1766822400.123456, -5.5}) {
    std::u16string text;
    ASSERT_TRUE(DoubleToWString(value, text));
    double back = 0;
    ASSERT_TRUE(WStringToDouble(text, back));
    EXPECT_EQ(back, value);
  }
  double value = 0;
  for (const char16_t* bad : {u"", u"abc", u"1.5x", u" 1"})
    EXPECT_FALSE(WStringToDouble(bad, value));
  std::u16string text;
  // Large whole numbers are written as plain digits, not in exponent form such as 1e+09.
  DoubleToWString(1.0e9, text);
  EXPECT_EQ(text, u"1000000000");
}

}  // namespace
}  // namespace lumetra
