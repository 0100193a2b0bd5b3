/*
 * Checks the loopback HTTP server by fetching from it with libcurl, as a real client would. A test
 * registers fixed answers or handlers by path, fetches them through Fetch, and then compares what
 * arrived with what the server logged. Broken transfers are provoked on purpose and must show up
 * as curl errors.
 */
#include "tests/support/test_http_server.h"

#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace ovtest {
namespace {

struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// libcurl may deliver a body in several pieces, so this appends. Returning anything other than
// size * n would make curl abort the transfer.
size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Without a post_body this is a GET; setting CURLOPT_POSTFIELDS turns it into a POST. curl does
// not copy that body, so it must stay valid until the transfer is over.
Fetched Fetch(const std::string& url, const char* post_body = nullptr,
              const char* header = nullptr) {
  Fetched f;
  CURL* curl = curl_easy_init();
  curl_slist* headers = header ? curl_slist_append(nullptr, header) : nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  // Bounds the wait in seconds, so a server that never answers fails the test instead of hanging
  // it.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  if (headers)
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (post_body)
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body);
  f.code = curl_easy_perform(curl);
  // Stays 0 when no response arrived, so code tells whether status means anything.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  // curl keeps a pointer to the list and does not copy it, so it is freed after the transfer. A
  // null list is allowed.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return f;
}

TEST(TestHttpServer, ServesRoutesAndLogsRequests) {
  TestHttpServer server;
  server.Route("/feed.xml", TestHttpServer::Response::Text("<rss/>", "application/rss+xml"));

  // The route is registered without a query and must match all the same.
  Fetched got = Fetch(server.Url("/feed.xml?page=2"), nullptr, "X-Probe: yes");
  ASSERT_EQ(got.code, CURLE_OK);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "<rss/>");

  Fetched posted = Fetch(server.Url("/feed.xml"), "a=1&b=2");
  EXPECT_EQ(posted.status, 200);

  auto log = server.RequestsFor("/feed.xml");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].query, "page=2");
  EXPECT_EQ(log[0].target, "/feed.xml?page=2");
  // Sent as X-Probe and looked up in lower case: header names ignore case.
  EXPECT_EQ(log[0].Header("x-probe"), "yes");
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].body, "a=1&b=2");
}

TEST(TestHttpServer, UnknownPathIs404) {
  TestHttpServer server;
  Fetched got = Fetch(server.Url("/missing"));
  EXPECT_EQ(got.status, 404);
  // Requests that match no route are logged too.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(TestHttpServer, HandlersComputeAnswers) {
  TestHttpServer server;
  server.Route("/echo", [](const TestHttpServer::Request& r) {
    return TestHttpServer::Response::Text(r.method + " " + r.query);
  });
  EXPECT_EQ(Fetch(server.Url("/echo?x=1")).body, "GET x=1");
}

TEST(TestHttpServer, FailuresReachTheClient) {
  TestHttpServer server;
  TestHttpServer::Response dropped;
  dropped.failure = TestHttpServer::Failure::kCloseBeforeResponse;
  server.Route("/drop", dropped);
  TestHttpServer::Response truncated = TestHttpServer::Response::Text(std::string(1000, 'x'));
  truncated.failure = TestHttpServer::Failure::kTruncateBody;
  server.Route("/short", truncated);
  TestHttpServer::Response chunked = TestHttpServer::Response::Text("chunked body here");
  chunked.chunked = true;
  server.Route("/chunked", chunked);
  server.Route("/moved", TestHttpServer::Response::Redirect("/chunked"));

  EXPECT_NE(Fetch(server.Url("/drop")).code, CURLE_OK);
  // The body ends short of what was announced, which curl reports as an error even though a
  // response had begun.
  EXPECT_NE(Fetch(server.Url("/short")).code, CURLE_OK);
  EXPECT_EQ(Fetch(server.Url("/chunked")).body, "chunked body here");
  Fetched moved = Fetch(server.Url("/moved"));
  // Fetch does not ask curl to follow redirects, so the 302 itself is seen and not the answer from
  // /chunked.
  EXPECT_EQ(moved.status, 302);
}

}  // namespace
}  // namespace ovtest
