/*
 * Tests how activity logs leave the machine: the shared log, the log of one session, and files
 * left in the activity log folder. The first two are written to a gzip file there and emptied in
 * memory, then posted to a local test server; the file goes once the service takes it and stays
 * when the service refuses. The orphaned log updater sends such leftovers one at a time. Updaters
 * live on the app thread, and the test thread waits until they are no longer busy before it looks
 * at requests and files.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/core/app/app_data.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/storage.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"
#include "src/core/service/orphaned_log_updater.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/shared_stats_log.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/stats_log.h"
#include "src/core/service/stats_log_updater.h"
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
namespace fs = std::filesystem;

// Makes the heartbeat callable, so a test can trigger one directly instead of waiting for the
// timer.
class TestableSharedUpdater : public SharedStatsLogUpdater {
 public:
  using SharedStatsLogUpdater::HeartbeatImpl;
};

// What OpenSessions reports to the orphaned log updater. It is shared by the whole process, so a
// test sets it before use.
int32_t openSessions = 0;
int32_t OpenSessions() {
  return openSessions;
}

// By default the server accepts uploads with an empty answer; tests of refusals replace the route.
class LogUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", Utf8ToWideString(server_.Url("/log")));
    server_.Route("/log", TestHttpServer::Response::Text(""));
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      SharedStatsLog::Instance().Reset();
      PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogEverything);
      // Asked for after the profile is open, so that it is this test's own folder.
      folder_ = WideToUtf8String(AppData::Instance().GetActivityLogFolder());
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThread([] {
      SharedStatsLog::Instance().Reset();
      // The configuration is a singleton: limits set through UseLimits would otherwise carry over
      // into the next test.
      PyrraxConfig::Instance().UseConfig(ClientConfig(), PyrraxConfig::Origin::kBuiltIn);
    });
    // The callback is held statically, so deleting the updater does not remove it.
    OrphanedLogUpdater::SetOpenSessionCount(nullptr);
    ClearSettingOverrides();
  }
  static void WaitOnApp(const std::function<bool()>& done) { ovtest::WaitOnAppThread(done); }
  static void ExpectLogUploadHeaders(const TestHttpServer::Request& request) {
    EXPECT_EQ(request.Header("Content-Encoding"), "gzip");
    EXPECT_EQ(request.Header("Content-Type"), "binary/octet-stream");
    EXPECT_EQ(request.Header("Connection"), "close");
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    // Binary mode keeps gzip bytes from being altered.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // Puts a configuration in force that holds a cookie and the two limits. Call it on the app
  // thread, as the tests do.
  static void UseLimits(int max_events, int max_delay) {
    ClientConfig config;
    config.set_cookie("limits");
    config.mutable_log_buffering_params()->set_max_events(max_events);
    config.mutable_log_buffering_params()->set_max_delay_seconds(max_delay);
    PyrraxConfig::Instance().UseConfig(config, PyrraxConfig::Origin::kOther);
  }

  ovtest::FreshProfile profile_;
  TestHttpServer server_;
  fs::path folder_;
};

TEST_F(LogUploadTest, TheSharedLogGoesGzippedAndIsEmptiedOnceSent) {
  TestableSharedUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    updater = new TestableSharedUpdater;
    // With the timer stopped, the single RunOnce below is the one thing that can send.
    updater->StopTimer();
    std::u16string start;
    // Creating the updater is enough to have a start time for the period in Storage.
    EXPECT_TRUE(Storage::Instance().Get(Storage::kStats, u"StatsV2", u"StatPeriodStartTime", start));
    SharedStatsLog::Instance().RecordScriptEvent(u"name", u"text");
    SharedStatsLog::Instance().RecordFeatureUse(UserActivityLog::RepeatUsageStatusEvent::kFeatureStar);
    updater->RunOnce();
    // These checks run in the same app-thread call as RunOnce, before the upload is done: the log
    // is emptied when the file is written, not when the service answers.
    EXPECT_TRUE(updater->busy());
    EXPECT_EQ(SharedStatsLog::Instance().pending_count(), 0) << "the events live in the file now";
    EXPECT_EQ(SharedStatsLog::Instance().log().javascript_stats_events_size(), 0);
  });
  WaitOnApp([&] { return !updater->busy(); });
  const auto requests = server_.RequestsFor("/log");
  ASSERT_EQ(requests.size(), 1u);
  ExpectLogUploadHeaders(requests[0]);
  // The test server undoes the gzip encoding, as the service does.
  UserActivityLog sent;
  ASSERT_TRUE(sent.ParseFromString(requests[0].body));
  EXPECT_EQ(sent.javascript_stats_events(0).message_name(), "name");
  ASSERT_EQ(sent.repeat_usage_status_events_size(), 1);
  EXPECT_EQ(sent.repeat_usage_status_events(0).num_uses(), 1);
  EXPECT_TRUE(sent.client_info().has_instance_id());
  EXPECT_TRUE(Files().empty()) << "the service took it";
  ovtest::RunOnAppThread([&] { delete updater; });
}

// The counterpart to the test above: after a 500 the events exist just in the file, so that file
// must survive and be readable.
TEST_F(LogUploadTest, ARefusedSharedLogStaysOnDisk) {
  server_.Route("/log", TestHttpServer::Response::Status(500));
  SharedStatsLogUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    updater = new SharedStatsLogUpdater;
    updater->StopTimer();
    SharedStatsLog::Instance().RecordScriptEvent(u"kept", u"");
    updater->RunOnce();
  });
  WaitOnApp([&] { return !updater->busy(); });
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  // What follows the prefix is not fixed, so the start of the name is all that is compared.
  EXPECT_EQ(files[0].rfind("ua_log_shared.pb.", 0), 0u);
  UserActivityLog kept;
  ASSERT_TRUE(LoadGzipMessageFromFile(kept, Utf8ToWideString((folder_ / files[0]).string())));
  EXPECT_EQ(kept.javascript_stats_events(0).message_name(), "kept");
  ovtest::RunOnAppThread([&] {
    // The updater lets go of the path although the file is still there.
    EXPECT_TRUE(updater->current_path().empty());
    delete updater;
  });
}

TEST_F(LogUploadTest, TheSessionLogGoesWhenFullOrFlushedAndIsClearedOnceSent) {
  StatsLog* log = nullptr;
  StatsLogUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    // At most 3 events or 300 seconds. Three clicks reach the limit without passing it, so the
    // first RunOnce sends nothing; the fourth makes the second one send.
    UseLimits(3, 300);
    log = new StatsLog;
    updater = new StatsLogUpdater(log);
    for (int i = 0; i < 3; ++i)
      log->LogButtonClick(kButtonMetadataStar);
    updater->RunOnce();
    EXPECT_FALSE(updater->busy()) << "3 events are not more than max_events";
    log->LogButtonClick(0);
    updater->RunOnce();
    EXPECT_TRUE(updater->busy());
    EXPECT_EQ(log->EventCount(), 0) << "the events live in the file now";
    EXPECT_EQ(log->log().button_click_events_size(), 0);
    EXPECT_FALSE(updater->current_path().empty());
  });
  WaitOnApp([&] { return !updater->busy(); });
  auto requests = server_.RequestsFor("/log");
  ASSERT_EQ(requests.size(), 1u);
  ExpectLogUploadHeaders(requests[0]);
  UserActivityLog sent;
  ASSERT_TRUE(sent.ParseFromString(requests[0].body));
  // The three star clicks and the one with id 0, which comes last and is stored by its name.
  ASSERT_EQ(sent.button_click_events_size(), 4);
  EXPECT_EQ(sent.button_click_events(3).name(), "kButtonUpperNavClose");
  EXPECT_TRUE(sent.client_info().has_instance_id());
  EXPECT_EQ(sent.session_event().id().size(), 16u);
  EXPECT_TRUE(Files().empty()) << "the service took it";

  // A flush sends whatever the log holds; the session event went already.
  ovtest::RunOnAppThread([&] {
    // A single event is far below the limit of 3, so it is the flush that sends it.
    log->LogButtonClick(1);
    updater->flush_requested = true;
    updater->RunOnce();
    EXPECT_FALSE(updater->flush_requested);
  });
  WaitOnApp([&] { return !updater->busy(); });
  requests = server_.RequestsFor("/log");
  ASSERT_EQ(requests.size(), 2u);
  // Parsing clears the message first, so nothing from the first upload lingers in `sent`.
  ASSERT_TRUE(sent.ParseFromString(requests[1].body));
  EXPECT_EQ(sent.button_click_events_size(), 1);
  EXPECT_FALSE(sent.has_session_event());
  // One upload for passing the limit and one for the flush; the run that sent nothing is not
  // counted.
  EXPECT_EQ(updater->uploads_started(), 2);
  ovtest::RunOnAppThread([&] {
    // The updater was given a pointer to the log, so it goes first.
    delete updater;
    delete log;
  });
}

// A flush asked for during an upload is not kept for later. The request flag is cleared, no second
// upload starts, and the new event stays in memory.
TEST_F(LogUploadTest, ARefusedSessionLogStaysOnDiskAndABusyUpdaterDropsTheFlush) {
  server_.Route("/log", TestHttpServer::Response::Status(500));
  StatsLog* log = nullptr;
  StatsLogUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    log = new StatsLog;
    updater = new StatsLogUpdater(log);
    log->LogButtonClick(kButtonMetadataStar);
    updater->flush_requested = true;
    updater->RunOnce();
    ASSERT_TRUE(updater->busy());
    // Recorded after the first event went into the file, so it must appear in the log's count and
    // not in the file.
    log->LogButtonClick(0);
    updater->flush_requested = true;
    updater->RunOnce();
    EXPECT_FALSE(updater->flush_requested) << "cleared even when nothing was sent";
    EXPECT_EQ(updater->uploads_started(), 1);
    EXPECT_EQ(log->EventCount(), 1) << "the later event waits for the next upload";
  });
  WaitOnApp([&] { return !updater->busy(); });
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("ua_log.pb.", 0), 0u);
  UserActivityLog kept;
  ASSERT_TRUE(LoadGzipMessageFromFile(kept, Utf8ToWideString((folder_ / files[0]).string())));
  // Just the first click: the one made while the updater was busy did not slip into the file.
  ASSERT_EQ(kept.button_click_events_size(), 1);
  EXPECT_EQ(kept.button_click_events(0).name(), "kButtonMetadataStar");
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(updater->current_path().empty());
    delete updater;
    delete log;
  });
}

// Walks both limits at their edges, with 2000 events and 300 seconds allowed. 2001 events go at
// once and a single event goes after 301 seconds, but 2000 events at 299 seconds stay. An empty
// log is not sent however old it is.
TEST_F(LogUploadTest, TheSharedHeartbeatSendsPastTheLimits) {
  ovtest::ManualClock clock(1.0e9);
  struct Case {
    const char* what;
    int events;
    double age;
    bool sends;
  } cases[] = {
      {"nothing pending", 0, 1000, false},
      {"more than max events", 2001, 0, true},
      {"max events, 299 s old", 2000, 299, false},
      {"one event, 301 s old", 1, 301, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestableSharedUpdater* updater = nullptr;
    ovtest::RunOnAppThread([&] {
      UseLimits(2000, 300);
      updater = new TestableSharedUpdater;
      updater->StopTimer();
      // Drops what an earlier case left unsent, such as the 2000 events of the third one, which
      // would spoil the next count.
      SharedStatsLog::Instance().Reset();
      for (int i = 0; i < c.events; ++i)
        SharedStatsLog::Instance().RecordScriptEvent(u"e", u"");
    });
    // Moved between recording and the heartbeat, which is what gives the events their age.
    clock.AdvanceSeconds(c.age);
    ovtest::RunOnAppThread([&] {
      updater->HeartbeatImpl();
      EXPECT_EQ(updater->busy(), c.sends);
    });
    WaitOnApp([&] { return !updater->busy(); });
    ovtest::RunOnAppThread([&] { delete updater; });
  }
  // Two of the four cases send.
  EXPECT_EQ(server_.RequestsFor("/log").size(), 2u);
}

// Four leftovers cover the kinds of file: two gzip logs, one uncompressed configuration event and
// one empty file.
TEST_F(LogUploadTest, OrphanedLogsGoOnePerMinuteAndNotWhileAWallIsOpen) {
  ovtest::ManualClock clock(1.0e9);
  UserActivityLog log;
  log.mutable_client_info()->set_config_cookie("orphan");
  MessageBytes gz;
  ASSERT_TRUE(SerializeGzipMessage(log, gz));
  WriteFile("ua_log.pb.1", std::string(gz.begin(), gz.end()));
  WriteFile("br_log.pb.2", std::string(gz.begin(), gz.end()));
  WriteFile("config_event_log.pb.3", log.SerializeAsString());
  WriteFile("empty.pb.4", "");
  openSessions = 1;
  // Set before the updater is created, so it sees the open session from the start.
  OrphanedLogUpdater::SetOpenSessionCount(&OpenSessions);
  OrphanedLogUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] { updater = new OrphanedLogUpdater; });
  // Like a plain clock step, but it also waits for an upload that the step started, so the files
  // can be counted right after.
  auto advance = [&](double seconds) {
    clock.AdvanceSeconds(seconds);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    WaitOnApp([&] { return !updater->busy(); });
  };
  advance(60);
  EXPECT_TRUE(server_.Requests().empty()) << "a wall is open";
  EXPECT_EQ(Files().size(), 4u);
  openSessions = 0;
  // Steps to just before and then onto each minute. In minute 1 there are still 4 files after 59.9
  // seconds and 3 after the last 0.1; in minute 4 it goes from 1 to 0.
  for (size_t minute = 1; minute <= 4; ++minute) {
    SCOPED_TRACE(minute);
    advance(59.9);
    EXPECT_EQ(Files().size(), 5 - minute);
    advance(0.1);
    EXPECT_EQ(Files().size(), 4 - minute) << "one file per minute";
  }
  // The empty file went without a request; the uncompressed configuration
  // event without the encoding header.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  int plain = 0;
  for (const auto& request : requests) {
    // Counts requests without the encoding header. The server has already unpacked the others, so
    // every body parses the same way.
    plain += request.HasHeader("Content-Encoding") ? 0 : 1;
    UserActivityLog sent;
    ASSERT_TRUE(sent.ParseFromString(request.body));
    EXPECT_EQ(sent.client_info().config_cookie(), "orphan") << "sent as stored";
  }
  EXPECT_EQ(plain, 1);
  // Starts as true, so the false expected below has to come from the updater.
  bool timer = true;
  // One more minute with nothing left to send, after which the timer is no longer running.
  advance(60);
  ovtest::RunOnAppThread([&] { timer = updater->timer_running(); });
  EXPECT_FALSE(timer) << "the list is done";
  ovtest::RunOnAppThread([&] { delete updater; });
}

// A 400 deletes the file just as success does, whereas a 500 keeps it.
TEST_F(LogUploadTest, AnOrphanedLogRejectedAsBadIsDeleted) {
  struct Case {
    int status;
    bool kept;
  } cases[] = {{400, false}, {500, true}, {200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Clears what the previous case left, since the 500 case keeps its file and would throw off
    // the count.
    for (const auto& entry : fs::directory_iterator(folder_))
      fs::remove(entry.path());
    UserActivityLog log;
    log.mutable_client_info()->set_config_cookie("c");
    MessageBytes gz;
    ASSERT_TRUE(SerializeGzipMessage(log, gz));
    WriteFile("ua_log.pb.7", std::string(gz.begin(), gz.end()));
    server_.Route("/log", c.status == 200 ? TestHttpServer::Response::Text("")
                                          : TestHttpServer::Response::Status(c.status));
    OrphanedLogUpdater* updater = nullptr;
    ovtest::RunOnAppThread([&] {
      updater = new OrphanedLogUpdater;
      // The file is sent by the direct call below, without the timer stepping in.
      updater->StopTimer();
      updater->SendOrphanedLog(Utf8ToWideString((folder_ / "ua_log.pb.7").string()));
    });
    WaitOnApp([&] { return !updater->busy(); });
    EXPECT_EQ(Files().size(), c.kept ? 1u : 0u);
    ovtest::RunOnAppThread([&] { delete updater; });
  }
}

}  // namespace
}  // namespace lumetra
