/*
 * Checks how an updater posts to a service, sorts answers into success and failure, behaves when
 * deleted with requests open, and beats on a timer. A NotingUpdater turns each handler call into a
 * line of text, and the tests create, post and delete it on the application thread, then wait
 * until it is idle or destroyed. The HTTP tests use a local server that can delay or hold answers;
 * the heartbeat tests replace real time with a manual clock.
 */
#include "src/core/service/base_updater.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/manual_clock.h"
#include "tests/support/network_turn.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// An updater that posts what it is told to and notes its outcomes.
class NotingUpdater : public BaseUpdater {
 public:
  // An interval of 0 leaves the heartbeat off; with a positive one the timer runs from
  // construction on.
  NotingUpdater(bool empty_response_ok, float interval, std::atomic<bool>* destroyed = nullptr)
      : BaseUpdater(empty_response_ok, interval), destroyed_(destroyed) {}
  // The flag lies outside the object, so a test can still read it after the updater is gone.
  ~NotingUpdater() override {
    if (destroyed_)
      *destroyed_ = true;
  }

  bool Post(const std::vector<uint8_t>& body, const Headers& headers = {}) {
    return PostToService(kServicePyrraxLog, headers, body);
  }
  void RunOnce() override {}
  void HeartbeatImpl() override { ++heartbeats; }
  void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) override {
    ++handled;
    // The line is outcome, text and number with single spaces between, so an empty text leaves two
    // in a row, as in "success  0".
    outcomes.push_back("success " + WideToUtf8String(text) + " " + std::to_string(bytes.size()));
  }
  void OnFailure(const std::u16string& text, int32_t status) override {
    ++handled;
    outcomes.push_back("failure " + WideToUtf8String(text) + " " + std::to_string(status));
  }
  using BaseUpdater::StartTimer;

  std::vector<std::string> outcomes;
  std::atomic<int> heartbeats{0};
  // Handler calls of every instance.
  static inline std::atomic<int> handled{0};

 private:
  std::atomic<bool>* destroyed_;
};

class BaseUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override { PointLogServiceAt(server_.Url("/log")); }
  void TearDown() override { ClearSettingOverrides(); }

  static void PointLogServiceAt(const std::string& url) {
    SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", Utf8ToWideString(url));
  }
  // Runs |done| on the application thread until it says yes.
  static void WaitOnApp(const std::function<bool()>& done) { ovtest::WaitOnAppThread(done); }
  // One POST through a fresh updater; its single outcome.
  std::string Outcome(bool empty_response_ok, const std::vector<uint8_t>& body = {'x'}) {
    NotingUpdater* updater = nullptr;
    ovtest::RunOnAppThread([&] {
      updater = new NotingUpdater(empty_response_ok, 0);
      EXPECT_TRUE(updater->Post(body));
      EXPECT_TRUE(updater->busy());
    });
    // Busy turns false once the request is finished, and the deletion must wait for that, since
    // deleting earlier would lose the outcome.
    WaitOnApp([&] { return !updater->busy(); });
    std::string outcome;
    ovtest::RunOnAppThread([&] {
      EXPECT_EQ(1u, updater->outcomes.size());
      if (!updater->outcomes.empty())
        outcome = updater->outcomes.front();
      delete updater;
    });
    return outcome;
  }

  TestHttpServer server_;
};

TEST_F(BaseUpdaterTest, AnswersAreJudgedByTheCommonRules) {
  struct Case {
    const char* what;
    TestHttpServer::Response answer;
    // Decides whether a status below 400 with no body counts as success; from 400 up it makes no
    // difference.
    bool empty_response_ok;
    const char* outcome;
  } cases[] = {
      {"200 with a body", TestHttpServer::Response::Text("ok"), false, "success ok 2"},
      {"200 empty, body required", TestHttpServer::Response::Text(""), false, "failure  200"},
      {"200 empty, empty allowed", TestHttpServer::Response::Text(""), true, "success  0"},
      {"204, empty allowed", TestHttpServer::Response::Status(204), true, "success  0"},
      // The HTTP layer reads no body of an answer other than 200.
      {"399, a body required", TestHttpServer::Response::Status(399, "odd"), false,
       "failure  399"},
      {"399, empty allowed", TestHttpServer::Response::Status(399, "odd"), true, "success  0"},
      {"400 whatever its body", TestHttpServer::Response::Status(400, "bad"), true,
       "failure  400"},
      {"500", TestHttpServer::Response::Status(500, ""), true, "failure  500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Route("/log", c.answer);
    EXPECT_EQ(c.outcome, Outcome(c.empty_response_ok));
  }
}

TEST_F(BaseUpdaterTest, AServiceThatCannotBeReachedIsAFailure) {
  PointLogServiceAt(TestHttpServer::ClosedUrl("/log"));
  const std::string outcome = Outcome(true);
  // With start 0, rfind can match only at the front, so 0 means that the text begins with "failure
  // ".
  EXPECT_EQ(0u, outcome.rfind("failure ", 0)) << outcome;
  EXPECT_NE("failure  0", outcome) << "the transport failure carries the HTTP layer's status";
}

TEST_F(BaseUpdaterTest, PostsTheBodyWithItsHeaders) {
  server_.Route("/log", TestHttpServer::Response::Text(""));
  // The zero byte and 0xff would be lost or altered if the body passed through a C string or a
  // text conversion.
  const std::vector<uint8_t> body = {0, 1, 2, 0xff, 'z'};
  NotingUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    updater = new NotingUpdater(true, 0);
    ASSERT_TRUE(updater->Post(body, {{u"Content-type", BaseUpdater::kBinaryContentType},
                                     {u"Connection", BaseUpdater::kConnectionClose}}));
    EXPECT_EQ(Utf8ToWideString(server_.Url("/log")), updater->last_url());
  });
  WaitOnApp([&] { return !updater->busy(); });
  ovtest::RunOnAppThread([&] { delete updater; });
  const auto requests = server_.RequestsFor("/log");
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ(std::string(body.begin(), body.end()), requests[0].body);
  // The lookup ignores case, since the header was sent as "Content-type"; the raw names are
  // compared below for that reason.
  EXPECT_EQ("binary/octet-stream", requests[0].Header("Content-Type"));
  EXPECT_EQ("close", requests[0].Header("Connection"));
  // Each name goes out as written.
  std::vector<std::string> names;
  for (const auto& [name, value] : requests[0].headers)
    names.push_back(name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Content-type"), names.end());
}

TEST_F(BaseUpdaterTest, AServiceNoConfigurationNamesIsNeverAsked) {
  // The address is not an HTTP one, so Post refuses and starts nothing. That also lets the updater
  // live on the stack here.
  SetSettingOverride(u"Pyrrax", u"kServicePyrraxLog", u"ftp://127.0.0.1/log");
  ovtest::RunOnAppThread([&] {
    NotingUpdater updater(true, 0);
    EXPECT_FALSE(updater.Post({'x'}));
    EXPECT_FALSE(updater.busy());
    EXPECT_TRUE(updater.outcomes.empty());
  });
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(BaseUpdaterTest, DestroyedWithRequestsInFlightItCallsNoHandler) {
  server_.Route("/log", TestHttpServer::Response::Text("late"));
  server_.HoldAnswers("/log");
  // The counter is shared by all updaters and keeps its value between tests, so only the
  // difference matters.
  const int handled_before = NotingUpdater::handled;
  NotingUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    updater = new NotingUpdater(false, 0);
    ASSERT_TRUE(updater->Post({'a'}));
    ASSERT_TRUE(updater->Post({'b'}));
  });
  // Both requests must have reached the server before the deletion, or the test would not cover an
  // answer to a dead updater.
  ASSERT_TRUE(server_.WaitForRequests("/log", 2));
  ovtest::RunOnAppThread([&] { delete updater; });
  // The server answers both only now; the answers reach no one.
  server_.ReleaseHeldAnswers();
  ASSERT_TRUE(server_.WaitForAnswersGone("/log", 2));
  // The waits follow the way an answer would travel: server, network layer, then the application
  // queue. A stray handler call would have been counted by the end.
  ovtest::WaitForNetworkTurn(server_);
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(handled_before, NotingUpdater::handled);
}

TEST_F(BaseUpdaterTest, DeletedWhenIdleItOutlivesItsRequests) {
  // Echoing the body tells the two requests apart: "a" is delayed by 10 and "b" by 250, which
  // leaves time to look at the updater between them.
  server_.Route("/log", [](const TestHttpServer::Request& request) {
    // The second request answers after the first.
    return TestHttpServer::Response::Delayed(TestHttpServer::Response::Text(request.body),
                                             request.body == "a" ? 10 : 250);
  });
  std::atomic<bool> destroyed{false};
  NotingUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    updater = new NotingUpdater(false, 0, &destroyed);
    ASSERT_TRUE(updater->Post({'a'}));
    ASSERT_TRUE(updater->Post({'b'}));
    BaseUpdater::DeleteWhenIdle(updater);
    EXPECT_FALSE(destroyed);
  });
  // The flag is tested first, because the updater may not be read once it has been destroyed.
  WaitOnApp([&] { return destroyed || updater->outcomes.size() == 1; });
  EXPECT_FALSE(destroyed) << "the first completion leaves one request in flight";
  WaitOnApp([&] { return destroyed.load(); });

  // With nothing in flight it goes at once.
  destroyed = false;
  ovtest::RunOnAppThread([&] {
    BaseUpdater::DeleteWhenIdle(new NotingUpdater(false, 0, &destroyed));
    // Checked inside the same task, so the deletion cannot have been posted for later.
    EXPECT_TRUE(destroyed);
  });
}

// Heartbeats on the manual clock: the timer posts to the application
// thread, which runs HeartbeatImpl after what was queued before.
class BaseUpdaterHeartbeat : public ::testing::Test {
 protected:
  // The clock has to move first; the timer thread then needs to settle so that its beat is in the
  // queue before the flushes run it. Reading the count any sooner could miss the beat.
  void Advance(double seconds) {
    clock_.AdvanceSeconds(seconds);
    ovp::WaitForTimerThreadIdle();
    ovtest::FlushQueue(ThreadQueueIE::Instance());
    ovtest::FlushQueue(ThreadQueueIE::Instance());
  }
  ovtest::ManualClock clock_;
};

TEST_F(BaseUpdaterHeartbeat, BeatsOncePerPeriodUntilStopped) {
  NotingUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] { updater = new NotingUpdater(false, 60); });
  // Beats fall at 60, 120 and 180 seconds, and the clock stops at 59.9, 60.1, 120.1 and 180.1,
  // giving counts of 0, 1, 2 and 3.
  Advance(59.9);
  EXPECT_EQ(0, updater->heartbeats);
  Advance(0.2);
  EXPECT_EQ(1, updater->heartbeats);
  Advance(60);
  EXPECT_EQ(2, updater->heartbeats);
  ovtest::RunOnAppThread([&] {
    // A second start makes no second timer.
    updater->StartTimer();
    updater->StartTimer();
  });
  Advance(60);
  // A second timer would have added its own beat and pushed this past 3.
  EXPECT_EQ(3, updater->heartbeats);
  ovtest::RunOnAppThread([&] {
    updater->StopTimer();
    EXPECT_FALSE(updater->timer_running());
  });
  Advance(600);
  // Ten more periods have passed since the stop without a beat.
  EXPECT_EQ(3, updater->heartbeats);
  ovtest::RunOnAppThread([&] { delete updater; });
}

TEST_F(BaseUpdaterHeartbeat, WithoutAnIntervalThereIsNoHeartbeat) {
  NotingUpdater* updater = nullptr;
  ovtest::RunOnAppThread([&] {
    updater = new NotingUpdater(false, 0);
    EXPECT_FALSE(updater->timer_running());
    // Stopping must be allowed even when no timer was started.
    updater->StopTimer();
  });
  Advance(3600);
  EXPECT_EQ(0, updater->heartbeats);
  ovtest::RunOnAppThread([&] { delete updater; });
}

TEST_F(BaseUpdaterHeartbeat, ABeatPostedBeforeDestructionDoesNotRun) {
  std::atomic<bool> destroyed{false};
  ovtest::RunOnAppThread([&] {
    auto* updater = new NotingUpdater(false, 60, &destroyed);
    // The tick's task is queued behind this one, which destroys the updater.
    clock_.AdvanceSeconds(60.1);
    // The application thread is held by this very task, so whatever the timer posts there cannot
    // run before it ends.
    ovp::WaitForTimerThreadIdle();
    ThreadQueueIE::Instance()->Post([updater] { delete updater; });
  });
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace lumetra
