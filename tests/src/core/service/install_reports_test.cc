/*
 * Runs the install ping, the welcome page and the stored uninstall reports against a local HTTP
 * server. Setting overrides point the log service and the welcome page at that server, and a
 * manual clock stands in for real time. Updaters are created, started and deleted on the app
 * thread, while the test thread waits for them to stop being busy. Results are then read from the
 * requests the server received, from the pages opened and from Storage.
 */
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/core/app/client_version.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/installed_version.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/storage.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_uninstall_updater.h"
#include "src/core/service/pyrrax_welcome_updater.h"
#include "src/core/service/shared_stats_log.h"
#include "src/core/service/uninstall_reports.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// The overrides and the shared log outlive a test, so TearDown puts both back.
class InstallReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", Utf8ToWideString(server_.Url("/log")));
    // The template ends in the install type, so the opened address tells which one was filled in:
    // "?t=i" for a fresh install, "?t=u" for an update.
    SetSettingOverride(u"Pyrrax", u"kServiceWelcomePage",
                       Utf8ToWideString(server_.Url("/welcome")) + u"?t={ovInstallType}");
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      SharedStatsLog::Instance().Reset();
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThread([] { SharedStatsLog::Instance().Reset(); });
    ClearSettingOverrides();
  }
  static void WaitOnApp(const std::function<bool()>& done) { ovtest::WaitOnAppThread(done); }
  // Returns "(absent)" for a missing key, which keeps it apart from a key stored with an empty
  // value. Call it on the app thread, as the tests do.
  static std::u16string Get(Storage::Table table, const std::u16string& group,
                            const std::u16string& key) {
    std::u16string value;
    return Storage::Instance().Get(table, group, key, value) ? value : u"(absent)";
  }
  // Moves the clock, lets the timer thread finish what has come due, then drains the app queue.
  // The order matters: flushing before the timer thread is idle could miss a callback it has yet
  // to post. The second flush gives work queued during the first its turn.
  void Advance(double seconds) {
    clock_.AdvanceSeconds(seconds);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  // One start-up's run of a fresh updater; the pages it opened.
  std::vector<std::u16string> Start(int32_t status) {
    // Filled through a reference held by the updater's callback, so the updater has to be gone
    // before this returns.
    std::vector<std::u16string> opened;
    PyrraxWelcomeUpdater* updater = nullptr;
    ovtest::RunOnAppThread([&] {
      updater = new PyrraxWelcomeUpdater;
      // Status and callback are set before RunOnce, which acts on them. The tests pass 1 for a
      // fresh install and 2 for an update.
      updater->installStatus = status;
      updater->openWelcomePage = [&opened](const std::u16string& url) { opened.push_back(url); };
      updater->RunOnce();
    });
    // The ping is finished before the clock moves; the page opens once the welcome delay has
    // passed.
    WaitOnApp([&] { return !updater->busy(); });
    Advance(PyrraxWelcomeUpdater::kWelcomeDelaySeconds);
    ovtest::RunOnAppThread([&] { delete updater; });
    return opened;
  }

  ovtest::FreshProfile profile_;
  // In seconds. Storage keeps milliseconds, so a stamp taken at the start reads 1000000000000.
  ovtest::ManualClock clock_{1.0e9};
  TestHttpServer server_;
};

// The good case: the service answers with a partner id, and everything a successful first start
// leaves behind is checked.
TEST_F(InstallReportsTest, AFreshInstallPingsStampsAndWelcomes) {
  UserActivityLogResponse answer;
  answer.mutable_install_response()->set_partner_id("partner00042");
  server_.Route("/log", TestHttpServer::Response::Text(answer.SerializeAsString()));
  const auto opened = Start(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Utf8ToWideString(server_.Url("/welcome")) + u"?t=i");
  const auto pings = server_.RequestsFor("/log");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].Header("Content-Type"), "binary/octet-stream");
  EXPECT_EQ(pings[0].Header("Connection"), "close");
  UserActivityLog ping;
  ASSERT_TRUE(ping.ParseFromString(pings[0].body));
  EXPECT_EQ(ping.install_event().install_mode(), UserActivityLog::OrvellaInstallEvent::kFreshInstall);
  EXPECT_TRUE(ping.client_info().has_instance_id());
  ovtest::RunOnAppThread([] {
    EXPECT_EQ(Get(Storage::kStats, u"StatsV2", u"InstallTimestamp"), u"1000000000000");
    EXPECT_EQ(Get(Storage::kStats, u"StatsV2", u"LastUpdateTimestamp"), u"1000000000000");
    EXPECT_EQ(Get(Storage::kStats, u"StatsV2", u"IsFirstLaunchSinceUpgrade"), u"1");
    EXPECT_EQ(Get(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate"), u"true");
    // Taken from the server's answer, not from a built-in value.
    EXPECT_EQ(Get(Storage::kPrefs, u"DownloadPartner", u"dlpId"), u"partner00042");
    EXPECT_EQ(GetStoredVersion(), Utf8ToWideString(kClientVersion));
  });
}

// Two starts as an update while the service answers 503. The page is shown once, but the ping goes
// out both times because the stored version does not move up to the current one.
TEST_F(InstallReportsTest, WithTheServiceDownThePingRepeatsButTheWelcomeDoesNot) {
  server_.Route("/log", TestHttpServer::Response::Status(503));
  EXPECT_EQ(Start(2).size(), 1u);
  clock_.AdvanceSeconds(3600);
  EXPECT_TRUE(Start(2).empty()) << "the second start shows no page";
  EXPECT_EQ(server_.RequestsFor("/log").size(), 2u);
  ovtest::RunOnAppThread([] {
    EXPECT_EQ(Get(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate"), u"false");
    // The first start stamped this at 1.0e9 seconds. The second ran over an hour later, so a stamp
    // written again would show a larger number.
    EXPECT_EQ(Get(Storage::kStats, u"StatsV2", u"LastUpdateTimestamp"), u"1000000000000")
        << "no timestamps on a retry";
    EXPECT_EQ(Get(Storage::kPrefs, u"DownloadPartner", u"dlpId"), u"000000000001");
    EXPECT_NE(GetStoredVersion(), Utf8ToWideString(kClientVersion));
  });
  // The second request: the retry still reports an update.
  UserActivityLog ping;
  ASSERT_TRUE(ping.ParseFromString(server_.RequestsFor("/log")[1].body));
  EXPECT_EQ(ping.install_event().install_mode(),
            UserActivityLog::OrvellaInstallEvent::kUpdateInstall);
}

// Covers two answers that yield no partner id: a valid message with an empty one, and bytes that
// do not parse. Both end in the fallback id, yet neither holds back the welcome page.
TEST_F(InstallReportsTest, AnUpgradeKeepsTheInstallTimeAndAnswersWithoutPartnerFallBack) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"an empty partner id",
       [] {
         UserActivityLogResponse r;
         r.mutable_install_response()->set_partner_id("");
         return r.SerializeAsString();
       }()},
      {"not a response", "\xff\xff\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Route("/log", TestHttpServer::Response::Text(c.body));
    ovtest::RunOnAppThread([] {
      // 5 is a value this clock cannot produce, so finding it afterwards proves that the install
      // time was left alone. The partner id is seeded again because the previous round replaced
      // it.
      Storage::Instance().Set(Storage::kStats, u"StatsV2", u"InstallTimestamp", u"5");
      Storage::Instance().Set(Storage::kPrefs, u"DownloadPartner", u"dlpId", u"partner00042");
    });
    clock_.AdvanceSeconds(10);
    const auto opened = Start(2);
    ovtest::RunOnAppThread([&] {
      EXPECT_EQ(Get(Storage::kStats, u"StatsV2", u"InstallTimestamp"), u"5");
      EXPECT_NE(Get(Storage::kStats, u"StatsV2", u"LastUpdateTimestamp"), u"(absent)");
      EXPECT_EQ(Get(Storage::kPrefs, u"DownloadPartner", u"dlpId"), u"000000000001");
      EXPECT_EQ(Get(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate"), u"true");
    });
    ASSERT_EQ(opened.size(), 1u);
    // The last four characters are the query, "?t=u".
    EXPECT_EQ(opened[0].substr(opened[0].size() - 4), u"?t=u");
  }
}

// The stored text is compared with case in mind: "TRUE" does not count as "true".
TEST_F(InstallReportsTest, AWelcomeSettingOtherThanExactlyTrueShowsNoPage) {
  server_.Route("/log", TestHttpServer::Response::Status(500));
  ovtest::RunOnAppThread([] {
    Storage::Instance().Set(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate", u"TRUE");
  });
  // Start has already moved the clock past the welcome delay, so an empty list means no page and
  // not one still to come.
  EXPECT_TRUE(Start(2).empty());
  EXPECT_EQ(server_.RequestsFor("/log").size(), 1u) << "the ping goes anyway";
}

// Checks the two report files against each other, then sends one of them twice through separate
// updaters.
TEST_F(InstallReportsTest, TheStoredReportsDifferOnlyInTheirMode) {
  server_.Route("/log", TestHttpServer::Response::Text(""));
  ovtest::RunOnAppThread([] {
    WriteUninstallReports();
    UserActivityLog disable, uninstall;
    ASSERT_TRUE(LoadMessageFromFile(disable, UninstallReportPath(kReportDisable)));
    ASSERT_TRUE(LoadMessageFromFile(uninstall, UninstallReportPath(kReportUninstall)));
    EXPECT_EQ(disable.install_event().install_mode(), UserActivityLog::OrvellaInstallEvent::kDisable);
    EXPECT_EQ(uninstall.install_event().install_mode(),
              UserActivityLog::OrvellaInstallEvent::kUninstall);
    // With the mode made equal, identical bytes show that nothing else in the two reports differs.
    uninstall.mutable_install_event()->set_install_mode(
        UserActivityLog::OrvellaInstallEvent::kDisable);
    EXPECT_EQ(disable.SerializeAsString(), uninstall.SerializeAsString());
    // A kind without a report has an empty path.
    EXPECT_TRUE(UninstallReportPath(5).empty());
  });
  PyrraxUninstallUpdater* updater = nullptr;
  // The unknown kind in the middle must finish without a request, and the repeat shows that
  // sending does not use the report up.
  for (int32_t kind : {kReportUninstall, 7, kReportUninstall}) {
    ovtest::RunOnAppThread([&] {
      updater = new PyrraxUninstallUpdater;
      updater->kind = kind;
      updater->RunOnce();
    });
    WaitOnApp([&] { return !updater->busy(); });
    ovtest::RunOnAppThread([&] { delete updater; });
  }
  const auto sent = server_.RequestsFor("/log");
  ASSERT_EQ(sent.size(), 2u) << "the report stays and goes again; kind 7 sends nothing";
  std::string stored;
  ovtest::RunOnAppThread([&] {
    MessageBytes bytes;
    UserActivityLog log;
    // Read after both uploads, so loading it also proves that the file is still there.
    ASSERT_TRUE(LoadMessageFromFile(log, UninstallReportPath(kReportUninstall)));
    stored = log.SerializeAsString();
  });
  EXPECT_EQ(sent[0].body, stored) << "sent unchanged";
  EXPECT_EQ(sent[0].Header("Content-Type"), "binary/octet-stream");
}

}  // namespace
}  // namespace lumetra
