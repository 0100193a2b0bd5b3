/*
 * Checks that, with the guard on, the fetcher reaches loopback servers and that other addresses
 * are refused and reported to the installed handler. The fixture swaps in its own handler before a
 * test and puts the former one back afterwards. That handler appends to a global list under a
 * lock, and the test reads a copy of the list after its fetches.
 */
#include "platform/browser/connection_guard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/browser/page_fetcher.h"
#include "tests/support/test_http_server.h"

namespace ovp {
namespace {

std::mutex g_lock;
std::vector<std::string> g_refused;

void Record(const std::string& address) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_refused.push_back(address);
}

// Test programs keep connections local from their start; this test swaps
// in a recording handler to see what is refused.
class ConnectionGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ConnectionsKeptLocal()) << "every test program starts with the guard on";
    // The call returns the handler installed until now, which TearDown needs to restore the
    // earlier state.
    previous_ = KeepConnectionsLocal(&Record);
    g_refused.clear();
  }
  void TearDown() override {
    // The connect-to list is static, so an entry left in it would redirect fetches in later tests.
    PageFetcher::SetConnectTo({});
    KeepConnectionsLocal(previous_);
  }
  static std::vector<std::string> Refused() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_refused;
  }

  RefusedConnectionHandler previous_ = nullptr;
  ovtest::TestHttpServer server_;
};

TEST_F(ConnectionGuardTest, LoopbackServersAreReachedAndNothingElse) {
  server_.Route("/here", ovtest::TestHttpServer::Response::Text("here"));
  server_.Route("/away", ovtest::TestHttpServer::Response::Redirect("http://192.0.2.1:9/x"));
  const FetchResult local = PageFetcher::Fetch(server_.Url("/here"));
  EXPECT_TRUE(local.ok) << local.error;
  EXPECT_EQ(local.body, "here");

  // A name sent to loopback is fine: what counts is the address connected to.
  PageFetcher::SetConnectTo({"photos.example:80:127.0.0.1:" + std::to_string(server_.port())});
  EXPECT_TRUE(PageFetcher::Fetch("http://photos.example/here").ok);
  EXPECT_TRUE(Refused().empty());

  const FetchResult outside = PageFetcher::Fetch("http://192.0.2.1:9/feed");
  EXPECT_FALSE(outside.ok);
  const FetchResult redirected = PageFetcher::Fetch(server_.Url("/away"));
  EXPECT_FALSE(redirected.ok) << "a redirect leads nowhere else either";
  // The direct request and the redirect's target each leave one entry, as host and port without
  // scheme or path. The loopback fetches and the first hop of the redirect add nothing.
  EXPECT_EQ(Refused(), (std::vector<std::string>{"192.0.2.1:9", "192.0.2.1:9"}));
}

}  // namespace
}  // namespace ovp
