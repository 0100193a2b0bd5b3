/*
 * Sends ad requests to a local HTTP server and checks what goes out, how the answer is cut into
 * columns and how failures are counted. Send builds the request on the application thread, and
 * WaitForAnswer polls there until it is no longer in flight; only then do the tests read columns,
 * the token or the shared statistics log. The request, the feed and the log are used on that
 * thread, so the tests reach them inside RunOnAppThread.
 */
#include "src/core/service/ad_request.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/shared_stats_log.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;

// An ad answer of |count| items, with an "alreadyServed" token unless it
// is empty.
std::string AdAnswer(int count, const std::string& token) {
  std::string rss =
      "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
      "xmlns:ad=\"http://pyrrax.orvella.com/schema/2008-07\"><channel><title>ads</title>";
  if (!token.empty())
    rss += "<ad:alreadyServed>" + token + "</ad:alreadyServed>";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    rss += "<item><title>ad " + n + "</title><link>http://ads.example/" + n +
           "</link><guid>ad" + n + "</guid><media:content url=\"http://ads.example/" + n +
           ".jpg\" type=\"image/jpeg\"/></item>";
  }
  return rss + "</channel></rss>";
}

// Counts notifications; a finished request is expected to send one, whether it brought ads or
// failed.
struct Counter : AdRequest::Listener {
  void adsAvailable(AdRequest*) override { ++calls; }
  int calls = 0;
};

class AdRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the ads service at the local server before a request can look up its address.
    SetSettingOverride(u"Pyrrax", u"kServicePyrraxAds", Utf8ToWideString(server_.Url("/ads")));
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      SharedStatsLog::Instance().Reset();
      // The log must accept monitoring events, or AdsMonitoring would find none to check.
      PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogEverything);
      feed_ = std::make_shared<ContentFeed>(0, u"http://photos.example/feed");
    });
  }
  void TearDown() override {
    // The request is released and dropped before the feed, on the application thread where both
    // were made. The pointer is null if the test never called Send.
    ovtest::RunOnAppThread([this] {
      if (request_)
        request_->Release();
      request_.reset();
      feed_.reset();
      SharedStatsLog::Instance().Reset();
    });
  }
  // On the application thread: a request for |columns| columns of
  // |placement|, sent.
  void Send(const AdPlacement& placement, int columns) {
    request_ = std::make_shared<AdRequest>(placement, feed_, 4);
    request_->listener = &listener_;
    request_->columnsWanted = columns;
    request_->SendRequest();
  }
  void WaitForAnswer() {
    ovtest::WaitOnAppThread([this] { return !request_->in_flight(); });
  }
  static AdsRequest Sent(const TestHttpServer::Request& request) {
    AdsRequest sent;
    EXPECT_TRUE(sent.ParseFromString(request.body));
    return sent;
  }
  // Returns a pointer into the shared log, good only until the log is reset or changed; null means
  // that no ads event was recorded.
  static const UserActivityLog::ServiceMonitoringEvent* AdsMonitoring() {
    for (const auto& event : SharedStatsLog::Instance().log().service_monitoring_events())
      if (event.service_name() == kServicePyrraxAds)
        return &event;
    return nullptr;
  }

  ovtest::FreshProfile profile_;
  TestHttpServer server_;
  std::shared_ptr<ContentFeed> feed_;
  std::shared_ptr<AdRequest> request_;
  Counter listener_;
};

TEST_F(AdRequestTest, AskForWholeColumnsAndKeepTheServedToken) {
  server_.Route("/ads", TestHttpServer::Response::Text(AdAnswer(6, "tok-1"), "application/rss+xml"));
  AdPlacement placement;
  placement.set_percent(50);
  placement.set_placement_mode(AdPlacement::kIndexedRows);
  // Two rows hold ads, so each column takes 2, and three columns ask for 2 * 3 = 6.
  placement.add_rows(1);
  placement.add_rows(3);
  ovtest::RunOnAppThread([&] { Send(placement, 3); });
  WaitForAnswer();
  auto requests = server_.RequestsFor("/ads");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Content-type"), "binary/octet-stream");
  AdsRequest sent = Sent(requests[0]);
  EXPECT_EQ(sent.wall_ads().num_ads_requested(), 6);
  EXPECT_EQ(sent.wall_ads().num_rows(), 4);
  EXPECT_EQ(sent.wall_ads().starting_phase(), 0);
  EXPECT_EQ(sent.wall_ads().feed_uri(), "http://photos.example/feed");
  EXPECT_EQ(sent.wall_ads().ad_placement().rows_size(), 2);
  // The percentage set above does not go out with a placement by indexed rows.
  EXPECT_FALSE(sent.wall_ads().ad_placement().has_percent());
  EXPECT_FALSE(sent.has_continuation_token());
  EXPECT_TRUE(sent.client_info().has_instance_id());
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(request_->NumAvailableColumns(), 3);
    // Six ads came for six asked, so the service may have more and the request stays open.
    EXPECT_FALSE(request_->exhausted());
    EXPECT_EQ(request_->continuation_token(), "tok-1");
    EXPECT_EQ(listener_.calls, 1);
    std::vector<ContentItemPtr> column;
    ASSERT_TRUE(request_->TakeColumn(column));
    ASSERT_EQ(column.size(), 2u);
    EXPECT_EQ(column[0]->guid, u"ad0");
    EXPECT_EQ(column[0]->advertisement, 1);
    EXPECT_EQ(column[0]->feed.lock(), feed_) << "the feed adopts its ads";
    const auto* monitored = AdsMonitoring();
    ASSERT_TRUE(monitored);
    EXPECT_EQ(monitored->num_success_responses(), 1);
    // An answer without a token keeps the earlier one; one ad queued
    // shifts the phase.
    request_->TakeColumn(column);
    request_->TakeColumn(column);
    EXPECT_EQ(request_->queued(), 0u);
  });
  server_.Route("/ads", TestHttpServer::Response::Text(AdAnswer(5, ""), "application/rss+xml"));
  ovtest::RunOnAppThread([&] { request_->SendRequest(); });
  WaitForAnswer();
  requests = server_.RequestsFor("/ads");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Sent(requests[1]).continuation_token(), "tok-1");
  ovtest::RunOnAppThread([&] {
    EXPECT_EQ(request_->continuation_token(), "tok-1");
    // Five of six asked: no more will come, and the half column counts.
    EXPECT_TRUE(request_->exhausted());
    EXPECT_EQ(request_->NumAvailableColumns(), 3);
    std::vector<ContentItemPtr> column;
    request_->TakeColumn(column);
    request_->TakeColumn(column);
    // The 5 ads form columns of 2, 2 and 1. The vector is cleared first so that its size measures
    // the last column alone.
    column.clear();
    ASSERT_TRUE(request_->TakeColumn(column));
    EXPECT_EQ(column.size(), 1u);
    EXPECT_FALSE(request_->TakeColumn(column));
  });
}

TEST_F(AdRequestTest, AnAnswerThatIsNoFeedExhaustsTheRequest) {
  struct Case {
    const char* what;
    // The 500 answer carries a well-formed feed, so its failure comes from the status and not from
    // the body.
    TestHttpServer::Response answer;
  } cases[] = {
      {"status 500", TestHttpServer::Response::Status(500, AdAnswer(6, "x"))},
      {"empty body", TestHttpServer::Response::Text("")},
      {"not XML", TestHttpServer::Response::Text("<rss><channel>")},
      {"XML but no feed", TestHttpServer::Response::Text("<html><body/></html>", "text/xml")},
  };
  AdPlacement placement;
  placement.set_placement_mode(AdPlacement::kRandomRow);
  int failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Route("/ads", c.answer);
    listener_.calls = 0;
    ovtest::RunOnAppThread([&] { Send(placement, 2); });
    WaitForAnswer();
    ++failures;
    ovtest::RunOnAppThread([&] {
      EXPECT_TRUE(request_->exhausted());
      EXPECT_EQ(request_->NumAvailableColumns(), 0);
      EXPECT_EQ(listener_.calls, 1);
      const auto* monitored = AdsMonitoring();
      ASSERT_TRUE(monitored);
      // The log is reset only between tests, so errors add up over the cases: after the third case
      // the sum is 3. Either counter may take a failure.
      EXPECT_EQ(monitored->num_error_responses() + monitored->num_no_network_failures(), failures);
      // Released here because the next Send replaces the pointer, and TearDown sees just the last
      // request.
      request_->Release();
    });
  }
}

TEST_F(AdRequestTest, AnAnswerLaterThanASecondIsDroppedAsATimeout) {
  ovtest::ManualClock clock;
  server_.Route("/ads", TestHttpServer::Response::Delayed(
                            TestHttpServer::Response::Text(AdAnswer(2, "late"), "application/rss+xml"), 800));
  // Static because its address is handed over and may be used until the null below takes the
  // override away again.
  static const bool kConnected = true;
  AdPlacement placement;
  placement.set_placement_mode(AdPlacement::kRandomRow);
  ovtest::RunOnAppThread([&] {
    SetNetworkConnectedForTesting(&kConnected);
    Send(placement, 2);
    // Were it not in flight, the wait below would end at once and prove nothing.
    EXPECT_TRUE(request_->in_flight());
  });
  // Moves the manual clock just past the limit, so the timeout comes without real waiting while
  // the server still holds its answer back.
  clock.AdvanceSeconds(AdRequest::kTimeoutSeconds + 0.1);
  WaitForAnswer();
  ovtest::RunOnAppThread([&] {
    EXPECT_TRUE(request_->exhausted());
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_TRUE(request_->continuation_token().empty()) << "the late answer is not read";
    const auto* monitored = AdsMonitoring();
    ASSERT_TRUE(monitored);
    EXPECT_EQ(monitored->num_timeouts(), 1);
    SetNetworkConnectedForTesting(nullptr);
  });
}

TEST_F(AdRequestTest, NoAdsPerColumnSendsNothing) {
  AdPlacement placement;
  placement.set_placement_mode(AdPlacement::kIndexedRows);
  ovtest::RunOnAppThread([&] {
    // No rows are listed, so 0 ads per column times 3 columns is 0. Nothing is in flight when Send
    // returns, which is why there is no wait here.
    Send(placement, 3);
    EXPECT_FALSE(request_->in_flight());
    EXPECT_EQ(request_->NumAvailableColumns(), 0);
  });
  EXPECT_TRUE(server_.RequestsFor("/ads").empty());
}

}  // namespace
}  // namespace lumetra
