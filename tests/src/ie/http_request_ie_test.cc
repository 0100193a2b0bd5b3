/*
 * Runs whole HTTP and file exchanges, mostly against a local test server, and checks what the
 * listener is told and what the server received. RunExchange creates, fills and sends a request on
 * the application thread while the test thread waits on the promise in Recorder. The callbacks
 * copy results into an Outcome, read once the promise is set and the queue flushed. Ready states
 * go from 0 before sending through 1 and 2 to 3 at the end, and failures such as a refused
 * connection or a missing file arrive as status 404. Setting overrides lead other host names to
 * the local server.
 */
#include "src/ie/http_request_ie.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/client_version.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/site_hosts.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// An upper bound for a hung exchange. The waits return as soon as the promise is set, so a passing
// run does not spend this time.
constexpr auto kWait = std::chrono::seconds(60);

void SetSetting(const std::u16string& group, const std::u16string& key, const std::u16string& v) {
  SetSettingOverride(group, key, v);
}

void ClearSettings() {
  ClearSettingOverrides();
}

// What a listener saw of one exchange, all on the application thread.
struct Outcome {
  std::vector<int> states;
  std::vector<int32_t> lengths_while_receiving;
  int data_calls = 0;
  int calls_after_done = 0;
  // Starts at a value no exchange here reports, so a status that was not filled in cannot pass for
  // a real one.
  int32_t status = -1;
  int32_t content_length = 0;
  int32_t received = 0;
  std::string body;
  std::u16string final_url;
  std::u16string headers;
  bool redirected = false;
};

// Serves a single exchange, because its promise can be set only once. It has to outlive the last
// callback, as the request is handed a plain pointer to it.
class Recorder : public HttpRequest::Listener {
 public:
  Outcome outcome;
  std::promise<void> done;
  // Called at state 3 in place of the default release, when set.
  std::function<void(HttpRequest*)> at_done;
  std::function<void(HttpRequest*)> at_data;

  void dataAvailable(HttpRequest* request) override {
    // State 3 is the last notification allowed. Data or another state change after it is counted
    // here, and tests expect that count to stay at zero.
    if (!outcome.states.empty() && outcome.states.back() == 3)
      ++outcome.calls_after_done;
    ++outcome.data_calls;
    outcome.lengths_while_receiving.push_back(request->GetContentLength());
    if (at_data)
      at_data(request);
  }

  void readyStateChanged(HttpRequest* request) override {
    if (!outcome.states.empty() && outcome.states.back() == 3)
      ++outcome.calls_after_done;
    int state = request->GetReadyState();
    outcome.states.push_back(state);
    if (state != 3)
      return;
    // Everything is copied out before the release below, since the request may not be used after
    // that. The body is copied as well, because GetResponseData returns a reference.
    request->GetStatus(&outcome.status);
    outcome.content_length = request->GetContentLength();
    outcome.received = request->GetReceivedSize();
    const std::vector<uint8_t>& data = request->GetResponseData();
    outcome.body.assign(data.begin(), data.end());
    request->GetFinalUrl(&outcome.final_url);
    request->GetResponseHeaders(&outcome.headers);
    outcome.redirected = request->WasRedirected();
    // A hook set here takes over the duty to release the request; the default branch does so
    // itself. Releasing from inside the callback is part of what the tests exercise.
    if (at_done)
      at_done(request);
    else
      request->Release();
    // Comes last, so that the outcome is complete before the waiting test thread wakes up and
    // reads it.
    done.set_value();
  }
};

using Headers = std::vector<std::pair<std::u16string, std::u16string>>;

struct Exchange {
  Exchange(std::string url,
           std::u16string method = u"GET",
           Headers headers = {},
           const std::string* body = nullptr,
           LocalReadScope local = LocalReadScope())
      : url(std::move(url)),
        method(std::move(method)),
        headers(std::move(headers)),
        body(body),
        local(std::move(local)) {}
  std::string url;
  std::u16string method;
  Headers headers;
  // Not owned: the string must live until the exchange has been sent. Null means a plain Send
  // without a body.
  const std::string* body;  // sent with SendData when set
  LocalReadScope local;
};

// Runs one exchange to its end and returns what the listener saw.
Outcome RunExchange(const Exchange& exchange, Recorder* recorder = nullptr) {
  Recorder local;
  // Callers pass their own recorder when they need a hook such as at_done, or want to inspect it
  // afterwards. The local one is enough when the returned copy will do.
  Recorder* rec = recorder ? recorder : &local;
  bool created = false;
  ovtest::RunOnAppThread([&] {
    HttpRequest* request =
        HttpRequest::Create(Utf8ToWideString(exchange.url), exchange.method, exchange.local);
    if (!request)
      return;
    created = true;
    // The listener and headers go in before sending, so that the first state change already has
    // somewhere to go.
    request->SetListener(rec);
    for (auto& [name, value] : exchange.headers)
      request->SetRequestHeader(name, value);
    bool sent = exchange.body ? request->SendData(exchange.body->data(), exchange.body->size())
                              : request->Send();
    EXPECT_TRUE(sent);
  });
  EXPECT_TRUE(created) << exchange.url;
  // Without a request nobody would set the promise, and the wait below would run to its full
  // limit.
  if (!created)
    return rec->outcome;
  EXPECT_EQ(rec->done.get_future().wait_for(kWait), std::future_status::ready) << exchange.url;
  // Let the deferred deletion and any stray event run before the recorder goes.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  return rec->outcome;
}

// 1 once, 2 at least once, 3 once, in that order.
void ExpectStateWalk(const std::vector<int>& states) {
  // Stops the helper before front() and back() are called on an empty list. It returns from this
  // function only, so the calling test carries on with its other checks.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), 1);
  EXPECT_EQ(states.back(), 3);
  // Looks at everything between the first and last entries. For 1, 2, 2, 3 it checks indexes 1 and
  // 2, and both must be 2.
  for (size_t i = 1; i + 1 < states.size(); ++i)
    EXPECT_EQ(states[i], 2) << "at " << i;
}

class HttpRequestIETest : public ::testing::Test {
 protected:
  // Runs after failed tests too, so a body cap or host mapping set by one test does not carry over
  // to the next.
  void TearDown() override { ClearSettings(); }
  TestHttpServer server_;
};

TEST_F(HttpRequestIETest, ReportsReadyStatesAndStatus) {
  server_.Route("/ok", Response::Text("hello"));
  server_.Route("/empty", Response::Text(""));
  server_.Route("/missing", Response::Status(404, "no such page"));
  server_.Route("/broken", Response::Status(500, "server fault"));
  // Started and stopped again to get an address whose port has no listener, which makes the
  // connection fail rather than time out.
  TestHttpServer closed;
  std::string refused = closed.Url("/x");
  closed.Stop();
  // A label longer than 63 bytes fails in the local resolver, so no name
  // server is ever asked.
  std::string unresolvable = "http://" + std::string(70, 'q') + ".invalid/";

  // The server sends text along with its 404 and 500, yet the expected body is empty: an error
  // answer's body is not handed on. Failures without any HTTP answer are reported as 404, so the
  // status alone does not tell them from a missing page.
  struct Case {
    const char* name;
    std::string url;
    int32_t status;
    std::string body;
  } cases[] = {
      {"ok", server_.Url("/ok"), 200, "hello"},
      {"empty body", server_.Url("/empty"), 200, ""},
      {"not found", server_.Url("/missing"), 404, ""},
      {"server error", server_.Url("/broken"), 500, ""},
      {"refused", refused, 404, ""},
      {"unresolvable", unresolvable, 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = RunExchange({c.url});
    ExpectStateWalk(got.states);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.calls_after_done, 0);
  }
}

TEST_F(HttpRequestIETest, TracksContentLengthForSizedAndChunkedBodies) {
  std::string big(100000, 'x');
  // A repeating alphabet instead of one letter, so that pieces lost or joined in the wrong order
  // change the text: index 25 is 'z' and index 26 is 'a' again.
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>('a' + i % 26);
  Response sized = Response::Text(big);
  Response chunked = Response::Text(big);
  chunked.chunked = true;
  server_.Route("/sized", sized);
  server_.Route("/chunked", chunked);

  Outcome got = RunExchange({server_.Url("/sized")});
  EXPECT_EQ(got.body, big);
  EXPECT_EQ(got.content_length, static_cast<int32_t>(big.size()));
  ASSERT_FALSE(got.lengths_while_receiving.empty());
  // A sized body's full length of 100000 is known from the first data call on, not built up as
  // bytes arrive.
  for (int32_t length : got.lengths_while_receiving)
    EXPECT_EQ(length, static_cast<int32_t>(big.size()));

  got = RunExchange({server_.Url("/chunked")});
  EXPECT_EQ(got.body, big);
  EXPECT_EQ(got.received, static_cast<int32_t>(big.size()));
  EXPECT_EQ(got.content_length, got.received);
  ASSERT_FALSE(got.lengths_while_receiving.empty());
  // A chunked answer announces no total, so the length reads -1 during the transfer and becomes
  // the received size at the end.
  for (int32_t length : got.lengths_while_receiving)
    EXPECT_EQ(length, -1);
  ExpectStateWalk(got.states);
}

TEST(HttpRequestIEContentLength, TakesTheLeadingDigits) {
  // Parsing stops at the first character that is not a digit, so "12abc" gives 12, while "-5" and
  // "abc" have no leading digit and give 0. A number beyond the 32-bit range is held at INT32_MAX
  // instead of wrapping to a negative length.
  struct Case {
    const char* value;
    int32_t length;
  } cases[] = {
      {"1234", 1234}, {"0", 0}, {"abc", 0}, {"-5", 0}, {"12abc", 12}, {"99999999999", INT32_MAX},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(HttpRequestIE::ParseContentLength(c.value), c.length);
  }
}

TEST_F(HttpRequestIETest, FollowsRedirectsAndReportsTheFinalUrl) {
  // The first hop gives a bare path, which has to be resolved against the current URL. The second
  // gives a full URL and another redirect status, 301.
  server_.Route("/first", Response::Redirect("/second"));
  server_.Route("/second", Response::Redirect(server_.Url("/third"), 301));
  server_.Route("/third", Response::Text("arrived"));

  Outcome got = RunExchange({server_.Url("/first")});
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "arrived");
  EXPECT_TRUE(got.redirected);
  EXPECT_EQ(WideToUtf8String(got.final_url), server_.Url("/third"));

  // The same target asked for directly: the final URL is equal, so only the redirected flag tells
  // the two exchanges apart.
  got = RunExchange({server_.Url("/third")});
  EXPECT_FALSE(got.redirected);
  EXPECT_EQ(WideToUtf8String(got.final_url), server_.Url("/third"));
}

TEST_F(HttpRequestIETest, RefusesRedirectsToOtherSchemes) {
  ovtest::TempDir dir;
  std::string secret = dir.path().string() + "/secret.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // request could look for it.
  std::ofstream(secret) << "local file";
  server_.Route("/to-file", Response::Redirect("file://" + secret));
  server_.Route("/to-ftp", Response::Redirect("ftp://127.0.0.1/x"));

  // Not even a request that may read that very file follows a web answer
  // there.
  const LocalReadScope scope =
      LocalReadScope::ForFolder(Utf8ToWideString("file://" + dir.path().string()));
  for (const char* path : {"/to-file", "/to-ftp"}) {
    // Each target is tried without a scope and with one that covers the file's folder. Both must
    // give the same 404 and an empty body.
    for (const LocalReadScope& local : {LocalReadScope(), scope}) {
      SCOPED_TRACE(std::string(path) + (local.AllowsAny() ? " with a scope" : ""));
      Outcome got = RunExchange({server_.Url(path), u"GET", {}, nullptr, local});
      ExpectStateWalk(got.states);
      EXPECT_EQ(got.status, 404);
      EXPECT_EQ(got.body, "");
    }
  }
}

TEST_F(HttpRequestIETest, EndlessRedirectsFail) {
  server_.Route("/loop", Response::Redirect("/loop"));
  Outcome got = RunExchange({server_.Url("/loop")});
  EXPECT_EQ(got.status, 404);
  // The first request does not count as a redirect, so a limit of n lets n + 1 requests reach the
  // server before the exchange fails.
  EXPECT_EQ(server_.RequestsFor("/loop").size(), HttpRequestIE::kMaxRedirects + 1u);
}

TEST_F(HttpRequestIETest, PostAndPutBodiesArriveByteExact) {
  server_.Route("/upload", Response::Text("stored"));
  // The length is given because the data holds zero bytes; without it the string would end before
  // its first character. Three bytes, CR, LF, another zero and the four letters of "tail" make 10.
  std::string binary("\x00\x01\xff\r\n\x00tail", 10);
  std::string large(3 * 1024 * 1024, '\0');
  // Keeping the low byte of i * 7 runs through all 256 values before repeating: index 36 gives 252
  // and index 37 gives 259, stored as 3.
  for (size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>(i * 7);

  struct Case {
    const char16_t* method;
    const std::string* body;
  } cases[] = {{u"POST", &binary}, {u"PUT", &binary}, {u"POST", &large}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.method) + " " + std::to_string(c.body->size()));
    // Each round counts the requests it caused, so those of the previous round must be gone first.
    server_.ClearRequests();
    // Protocol messages go out as "binary/octet-stream".
    Outcome got = RunExchange(
        {server_.Url("/upload"), c.method, {{u"Content-Type", u"binary/octet-stream"}}, c.body});
    EXPECT_EQ(got.status, 200);
    auto requests = server_.RequestsFor("/upload");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, WideToUtf8String(c.method));
    // Compared as a boolean, so that a mismatch in the 3 MB body does not print both strings.
    EXPECT_TRUE(requests[0].body == *c.body);
  }
}

TEST_F(HttpRequestIETest, SendTextSendsTheWholeUtf8Body) {
  server_.Route("/text", Response::Text("ok"));
  // Has characters of one, two, three and four UTF-8 bytes, the last being a surrogate pair in
  // UTF-16. That makes 10 code units but 17 bytes, so a body cut to the UTF-16 length would be
  // noticed by the size check at the end.
  std::u16string text = u"caf\u00e9 \u65e5\u672c \U0001F600";
  Recorder rec;
  ovtest::RunOnAppThread([&] {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(server_.Url("/text")), u"POST");
    ASSERT_NE(request, nullptr);
    request->SetListener(&rec);
    // A lone surrogate is no text: nothing goes out.
    EXPECT_FALSE(request->SendText(std::u16string(1, char16_t(0xD800))));
    EXPECT_TRUE(request->SendText(text));
    // A request carries one exchange, so a second send is refused once the first is accepted. The
    // refused SendText above does not use up that one chance.
    EXPECT_FALSE(request->Send());
  });
  ASSERT_EQ(rec.done.get_future().wait_for(kWait), std::future_status::ready);
  auto requests = server_.RequestsFor("/text");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, WideToUtf8String(text));
  EXPECT_GT(requests[0].body.size(), text.size());
}

TEST_F(HttpRequestIETest, SendsCallerHeaders) {
  server_.Route("/h", Response::Text("ok"));
  RunExchange({server_.Url("/h"), u"GET", {{u"X-First", u"one"}, {u"X-Second", u"two"}}});
  auto requests = server_.RequestsFor("/h");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-First"), "one");
  EXPECT_EQ(requests[0].Header("X-Second"), "two");
  EXPECT_FALSE(requests[0].HasHeader("X-Orvella-Version"));
}

TEST_F(HttpRequestIETest, RefusesHeaderTextThatWouldStartAnotherHeader) {
  ovtest::RunOnAppThread([&] {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(server_.Url("/h")), u"GET");
    ASSERT_NE(request, nullptr);
    // A line break in a value or in a name would end the header line and begin a new one, so both
    // are refused, as is an empty name. The request stays usable and still accepts a proper
    // header.
    EXPECT_FALSE(request->SetRequestHeader(u"X-A", u"v\r\nX-Injected: yes"));
    EXPECT_FALSE(request->SetRequestHeader(u"X-B\r\nX-Injected", u"v"));
    EXPECT_FALSE(request->SetRequestHeader(u"", u"v"));
    EXPECT_TRUE(request->SetRequestHeader(u"X-C", u"fine"));
    // This request is not sent, so no state 3 callback will release it.
    request->Release();
  });
}

TEST_F(HttpRequestIETest, SendsTheVersionHeaderToTheMakersHostsOnly) {
  server_.Route("/v", Response::Text("ok"));
  // Each entry in the setting below reads host, port, address and port to connect to instead, with
  // spaces between entries. The URLs name no port, so 80 is the one matched, and the server's own
  // port takes its place.
  std::string port = std::to_string(server_.port());
  // The maker's names all lead to the loopback server.
  SetSetting(HttpRequestIE::kSettingsGroup, HttpRequestIE::kConnectToKey,
             Utf8ToWideString("orvella.com:80:127.0.0.1:" + port +
                              " api.orvella.com:80:127.0.0.1:" + port +
                              " orvella.com.example.net:80:127.0.0.1:" + port));
  SetSetting(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");

  // The third host begins with the maker's name but ends in another domain, so matching by prefix
  // would wrongly send it the header. The last is the same loopback server reached by its own
  // address, which shows that the name in the URL decides.
  struct Case {
    std::string url;
    bool versioned;
  } cases[] = {
      {"http://orvella.com/v", true},
      {"http://api.orvella.com/v", true},
      {"http://orvella.com.example.net/v", false},
      {server_.Url("/v"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    server_.ClearRequests();
    Outcome got = RunExchange({c.url, u"GET", {{u"X-Caller", u"mine"}}});
    EXPECT_EQ(got.status, 200);
    auto requests = server_.RequestsFor("/v");
    ASSERT_EQ(requests.size(), 1u);
    // Checked through the count so that one line covers both outcomes: exactly one version header
    // for a maker's host and none elsewhere.
    EXPECT_EQ(requests[0].headers.count("X-Orvella-Version"), c.versioned ? 1u : 0u);
    if (c.versioned) {
      EXPECT_EQ(requests[0].Header("X-Orvella-Version"), kClientVersion);
    }
    EXPECT_EQ(requests[0].Header("X-Caller"), "mine");
  }

  // Without the loopback allowance trust needs https.
  SetSetting(kSiteHostsSettingsGroup, kTrustHttpKey, u"");
  server_.ClearRequests();
  RunExchange({"http://orvella.com/v"});
  auto requests = server_.RequestsFor("/v");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].HasHeader("X-Orvella-Version"));
}

TEST_F(HttpRequestIETest, RedirectToAnotherHostDropsTheCallersHeaders) {
  std::string port = std::to_string(server_.port());
  SetSetting(HttpRequestIE::kSettingsGroup, HttpRequestIE::kConnectToKey,
             Utf8ToWideString("elsewhere.test:80:127.0.0.1:" + port));
  server_.Route("/same", Response::Redirect("/landed"));
  server_.Route("/away", Response::Redirect("http://elsewhere.test/landed"));
  server_.Route("/landed", Response::Text("ok"));

  // Both paths end at the same page on the same server. They differ in the host named by the
  // redirect, and a header such as a session must not follow to a different one.
  struct Case {
    const char* path;
    bool kept;
  } cases[] = {{"/same", true}, {"/away", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_.ClearRequests();
    Outcome got = RunExchange({server_.Url(c.path), u"GET", {{u"Session", u"secret-session"}}});
    EXPECT_EQ(got.status, 200);
    auto landed = server_.RequestsFor("/landed");
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].HasHeader("Session"), c.kept);
  }
}

TEST_F(HttpRequestIETest, RedirectToAPlaceholderImageEndsAsNotFound) {
  std::string port = std::to_string(server_.port());
  SetSetting(HttpRequestIE::kSettingsGroup, HttpRequestIE::kConnectToKey,
             Utf8ToWideString("img.photos.test:80:127.0.0.1:" + port));
  // The label matches one dot-separated part of the host name, here the middle of img.photos.test.
  SetSetting(kSiteHostsSettingsGroup, kPlaceholderHostLabelsKey, u"photos");
  server_.Route("/image.jpg",
                Response::Redirect("http://img.photos.test/images/photo_unavailable.gif"));
  server_.Route("/images/photo_unavailable.gif", Response::Text("GIF89a", "image/gif"));

  Outcome got = RunExchange({server_.Url("/image.jpg")});
  ExpectStateWalk(got.states);
  EXPECT_EQ(got.status, 404);
  EXPECT_TRUE(got.redirected);
  EXPECT_EQ(got.body, "");
  // The redirect is recognised from its target alone, so the exchange ends before the image is
  // fetched, although the server would have answered with 200.
  EXPECT_TRUE(server_.RequestsFor("/images/photo_unavailable.gif").empty());
}

TEST_F(HttpRequestIETest, RedirectedPostBecomesGetExceptFor307And308) {
  std::string body = "payload";
  server_.Route("/end", Response::Text("ok"));
  // After 302 and 303 the follow-up is a GET without the body. 307 and 308 ask for the same method
  // again, so "payload" has to be sent a second time.
  struct Case {
    int status;
    const char* method;
    bool body_kept;
  } cases[] = {{302, "GET", false}, {303, "GET", false}, {307, "POST", true}, {308, "POST", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server_.Route("/start", Response::Redirect("/end", c.status));
    server_.ClearRequests();
    RunExchange({server_.Url("/start"), u"POST", {}, &body});
    auto end = server_.RequestsFor("/end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].method, c.method);
    EXPECT_EQ(end[0].body, c.body_kept ? body : "");
  }
}

TEST_F(HttpRequestIETest, LooksUpResponseHeadersByWholeNameInExactCase) {
  Response r = Response::Text("ok", "text/xml");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Cache-Control", "no-cache");
  server_.Route("/headers", r);
  std::u16string type, cache, lower, absent;
  // Each flag starts as the opposite of what is expected, so a hook that did not run would fail
  // all four checks.
  bool found_type = false, found_cache = false, found_lower = true, found_absent = true;
  Recorder rec;
  // The lookups have to happen inside the callback while the request still exists. As the hook
  // replaces the default release, it ends with its own.
  rec.at_done = [&](HttpRequest* request) {
    found_type = request->GetResponseHeader(u"Content-Type", &type);
    found_cache = request->GetResponseHeader(u"Cache-Control", &cache);
    found_lower = request->GetResponseHeader(u"content-type", &lower);
    found_absent = request->GetResponseHeader(u"Type", &absent);
    request->Release();
  };
  RunExchange({server_.Url("/headers")}, &rec);
  EXPECT_TRUE(found_type);
  EXPECT_EQ(type, u"text/xml");
  EXPECT_TRUE(found_cache);
  EXPECT_EQ(cache, u"no-cache");
  EXPECT_FALSE(found_lower);
  EXPECT_FALSE(found_absent);
  EXPECT_NE(rec.outcome.headers.find(u"HTTP/1.1 200"), std::u16string::npos);
}

TEST_F(HttpRequestIETest, FindHeaderMatchesTheWholeName) {
  // A name must match from the start of a line to its colon, so X-Content-Type and Content-Types
  // do not count. Spaces around the colon are dropped but trailing ones stay, as in "d e ". An
  // empty value is passed over in favour of a later header of the same name, and pattern
  // characters in the block or the name have no special meaning.
  struct Case {
    const char* block;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: a\r\n\r\n", "Content-Type", true, "a"},
      {"HTTP/1.1 200 OK\r\nX-Content-Type: b\r\nContent-Type:c\r\n", "Content-Type", true, "c"},
      {"HTTP/1.1 200 OK\r\nX-Content-Type: b\r\n", "Content-Type", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Types: b\r\n", "Content-Type", false, ""},
      {"HTTP/1.1 200 OK\r\nContent-Type :  d e \r\n", "Content-Type", true, "d e "},
      {"HTTP/1.1 200 OK\r\nContent-Type: \r\nContent-Type: f\r\n", "Content-Type", true, "f"},
      {"HTTP/1.1 200 OK\r\nContent-.ype: g\r\n", "Content-Type", false, ""},
      {"HTTP/1.1 200 OK\r\nA: 1\r\n", "(A|B)", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    // A failed lookup must leave the caller's string alone, which an empty starting value could
    // not show.
    std::string value = "untouched";
    EXPECT_EQ(HttpRequestIE::FindHeader(c.block, c.name, &value), c.found);
    EXPECT_EQ(value, c.found ? c.value : "untouched");
  }
}

TEST_F(HttpRequestIETest, BodiesPastTheCapFail) {
  // The cap is inclusive: the 1000-byte body passes with 200, while 5000 bytes fail whether the
  // length is announced or the body comes in chunks.
  SetSetting(HttpRequestIE::kSettingsGroup, HttpRequestIE::kMaxBodyBytesKey, u"1000");
  Response sized = Response::Text(std::string(5000, 'a'));
  Response chunked = sized;
  chunked.chunked = true;
  server_.Route("/sized", sized);
  server_.Route("/chunked", chunked);
  server_.Route("/small", Response::Text(std::string(1000, 'b')));

  struct Case {
    const char* path;
    int32_t status;
  } cases[] = {{"/sized", HttpRequestIE::kStatusBodyTooLarge},
               {"/chunked", HttpRequestIE::kStatusBodyTooLarge},
               {"/small", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome got = RunExchange({server_.Url(c.path)});
    ExpectStateWalk(got.states);
    EXPECT_EQ(got.status, c.status);
    // A failed exchange may still hand over some data, but not more than the cap.
    EXPECT_LE(got.body.size(), 1000u);
  }
}

TEST_F(HttpRequestIETest, ReadsTheFilesOfAnExplicitLocalRequest) {
  ovtest::TempDir dir;
  std::string path = dir.path().string() + "/feed file.xml";
  std::string content = "<rss>\xc3\xa9</rss>";
  std::ofstream(path) << content;
  const LocalReadScope scope =
      LocalReadScope::ForFolder(Utf8ToWideString("file://" + dir.path().string()));

  // The three spellings lead to one file: a raw space, an upper-case scheme with localhost, and a
  // path with ".." and an encoded space. The folder sub does not exist yet at this point, so ".."
  // has to be resolved in the text of the path and not by the file system.
  for (const std::string& url : {"file://" + path, "FILE://localhost" + path,
                                 "file://" + dir.path().string() + "/sub/../feed%20file.xml"}) {
    SCOPED_TRACE(url);
    Outcome got = RunExchange({url, u"GET", {}, nullptr, scope});
    ExpectStateWalk(got.states);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, content);
    EXPECT_EQ(got.content_length, static_cast<int32_t>(content.size()));
  }

  // A folder inside the scope reads as nothing at all.
  std::filesystem::create_directories(dir.path() / "sub");
  // Both lie inside the scope, so the request is created and sent, and the failure arrives through
  // the listener as 404. Paths outside the scope yield no request at all.
  for (std::string missing :
       {dir.path().string() + "/missing.xml", dir.path().string() + "/sub/"}) {
    SCOPED_TRACE(missing);
    Outcome got = RunExchange({"file://" + missing, u"GET", {}, nullptr, scope});
    ExpectStateWalk(got.states);
    EXPECT_EQ(got.status, 404);
  }
}

TEST_F(HttpRequestIETest, FileUrlsOutsideAnExplicitLocalRequestAreNeverRead) {
  ovtest::TempDir dir;
  const std::string inside = dir.path().string() + "/inside";
  std::filesystem::create_directories(inside);
  std::ofstream(inside + "/mine.xml") << "mine";
  const std::string secret = dir.path().string() + "/secret.txt";
  std::ofstream(secret) << "local file";
  // The link itself lies inside the permitted folder but its target does not, so checking the path
  // text alone would let it through.
  std::filesystem::create_symlink(secret, inside + "/link.txt");
  const LocalReadScope scope = LocalReadScope::ForFolder(Utf8ToWideString("file://" + inside));
  // Every case must be refused by Create, before anything is sent. The scoped cases cover paths
  // that leave the folder, the folder itself, a host other than the local one and a method that
  // does not read.
  struct Case {
    const char* name;
    std::string url;
    std::u16string method;
    LocalReadScope local;
  } cases[] = {
      {"no scope: what every request from outside input gets", "file://" + secret, u"GET", {}},
      {"upper-case scheme", "FILE://" + secret, u"GET", {}},
      {"no scope, a file inside the folder", "file://" + inside + "/mine.xml", u"GET", {}},
      {"outside the scope", "file://" + secret, u"GET", scope},
      {"climbing out", "file://" + inside + "/../secret.txt", u"GET", scope},
      {"climbing out, encoded", "file://" + inside + "/%2E%2E/secret.txt", u"GET", scope},
      {"a link out of the scope", "file://" + inside + "/link.txt", u"GET", scope},
      {"the folder itself", "file://" + inside, u"GET", scope},
      {"another host", "file://elsewhere" + inside + "/mine.xml", u"GET", scope},
      {"not a read", "file://" + inside + "/mine.xml", u"POST", scope},
  };
  ovtest::RunOnAppThread([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(HttpRequest::Create(Utf8ToWideString(c.url), c.method, c.local), nullptr);
    }
  });
}

TEST_F(HttpRequestIETest, FileUrlsOfPipesAndDevicesFailWithoutHoldingTheNetwork) {
  ovtest::TempDir dir;
  ovtest::SpecialFiles special(dir.path());
  server_.Route("/after", Response::Text("still served"));
  // Opening or reading such an entry may block or not come to an end, and requests share one
  // network thread. So each entry is followed by an ordinary request that must still get through.
  for (const auto& entry : special.entries()) {
    SCOPED_TRACE(entry.what);
    // A request that may read it: the folder it lies in.
    const LocalReadScope scope = LocalReadScope::ForFolder(
        Utf8ToWideString("file://" + std::filesystem::path(entry.path).parent_path().string()));
    Outcome got = RunExchange({"file://" + entry.path, u"GET", {}, nullptr, scope});
    // A reader stuck on the pipe is let go, so the checks below still run.
    special.ReleasePipeReaders();
    ExpectStateWalk(got.states);
    EXPECT_EQ(got.status, 404);
    EXPECT_TRUE(got.body.empty()) << got.body.size() << " bytes";
    // The one network thread is free for the next request.
    Outcome after = RunExchange({server_.Url("/after")});
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, "still served");
  }
}

TEST_F(HttpRequestIETest, CreateRefusesWhatCannotBeCarried) {
  ovtest::RunOnAppThread([] {
    // These are refused by returning null, so a caller has to check the result before setting a
    // listener.
    for (const char16_t* url : {u"ftp://127.0.0.1/x", u"javascript:alert(1)", u"no url", u""}) {
      SCOPED_TRACE(WideToUtf8String(url));
      EXPECT_EQ(HttpRequest::Create(url, u"GET"), nullptr);
    }
  });
}

TEST_F(HttpRequestIETest, AnotherMethodFailsTheTransfer) {
  server_.Route("/m", Response::Text("ok"));
  // Create and Send both accept the method, which RunExchange checks. The failure comes later as
  // an ordinary 404, and the server sees no request.
  Outcome got = RunExchange({server_.Url("/m"), u"DELETE"});
  ExpectStateWalk(got.states);
  EXPECT_EQ(got.status, 404);
  EXPECT_TRUE(server_.RequestsFor("/m").empty());
}

TEST_F(HttpRequestIETest, ReleaseInsideANotificationStopsAllFurtherCalls) {
  Response slow = Response::Text(std::string(200000, 'z'));
  slow.chunked = true;
  server_.Route("/body", slow);

  // At state 3, and while data still arrives.
  Recorder at_done;
  at_done.at_done = [](HttpRequest* request) { request->Release(); };
  Outcome got = RunExchange({server_.Url("/body")}, &at_done);
  EXPECT_EQ(got.calls_after_done, 0);

  Recorder at_data;
  std::promise<void> released;
  at_data.at_data = [&](HttpRequest* request) {
    request->Release();
    at_data.at_data = nullptr;
    released.set_value();
  };
  ovtest::RunOnAppThread([&] {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(server_.Url("/body")), u"GET");
    request->SetListener(&at_data);
    request->Send();
  });
  ASSERT_EQ(released.get_future().wait_for(kWait), std::future_status::ready);
  // Whatever was still under way drains without reaching the listener.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  // One data call and no state after 2 show that the release took effect in the middle of the
  // transfer, with state 3 left unreported.
  EXPECT_EQ(at_data.outcome.data_calls, 1);
  EXPECT_EQ(at_data.outcome.states.back(), 2);
}

TEST_F(HttpRequestIETest, WithoutAListenerTheExchangeEndsSilently) {
  server_.Route("/quiet", Response::Text("ok"));
  std::promise<void> finished;
  ovtest::RunOnAppThread([&] {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(server_.Url("/quiet")), u"GET");
    request->SetListener(nullptr);
    request->Send();
    // Polls from the application thread until the request is done.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&finished, request, poll_ref = std::weak_ptr<std::function<void()>>(poll)] {
      // With no listener there is no callback to wait for, so the state is polled. The request is
      // used on the application thread only, and the promise carries the end over to the test
      // thread.
      if (request->GetReadyState() == 3) {
        int32_t status = 0;
        request->GetStatus(&status);
        EXPECT_EQ(status, 200);
        request->Release();
        finished.set_value();
        return;
      }
      // The function keeps just a weak reference to itself, because a strong one would form a
      // cycle and it would not be freed. The posted task holds the strong reference that keeps it
      // alive until the next round.
      if (auto again = poll_ref.lock())
        ThreadQueueIE::Instance()->Post([again] { (*again)(); });
    };
    ThreadQueueIE::Instance()->Post([poll] { (*poll)(); });
  });
  ASSERT_EQ(finished.get_future().wait_for(kWait), std::future_status::ready);
}

TEST_F(HttpRequestIETest, AbortEndsTheExchangeWithoutTellingTheListener) {
  Response slow = Response::Text("late");
  // The delay keeps the answer from arriving before the abort, which follows directly after the
  // send.
  slow.delay_ms = 200;
  server_.Route("/slow", slow);
  Recorder rec;
  int state = -1;
  int32_t status = -1;
  ovtest::RunOnAppThread([&] {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(server_.Url("/slow")), u"GET");
    request->SetListener(&rec);
    request->Send();
    request->Abort();
    // Read straight after Abort, which moves the request to state 3 with status 404 at once and
    // without a notification. The request cannot be sent again afterwards, but the caller still
    // has to release it.
    state = request->GetReadyState();
    request->GetStatus(&status);
    EXPECT_FALSE(request->Send());
    request->Release();
  });
  // Work already queued for this request runs now, while the recorder still exists, so a stray
  // callback would show up in its states.
  ovtest::FlushQueue(ThreadQueueIE::Instance());
  EXPECT_EQ(state, 3);
  EXPECT_EQ(status, 404);
  EXPECT_TRUE(rec.outcome.states.empty());
}

TEST_F(HttpRequestIETest, KeepsTheTagForTheCaller) {
  ovtest::RunOnAppThread([&] {
    HttpRequest* request = HttpRequest::Create(Utf8ToWideString(server_.Url("/t")), u"GET");
    EXPECT_EQ(request->GetTag(), 0);
    request->SetTag(-42);
    EXPECT_EQ(request->GetTag(), -42);
    // Before sending, the state is 0, the length is -1 for unknown, and GetStatus succeeds with 0,
    // so a true result does not mean that an answer has arrived.
    EXPECT_EQ(request->GetReadyState(), 0);
    EXPECT_EQ(request->GetContentLength(), -1);
    int32_t status = -1;
    EXPECT_TRUE(request->GetStatus(&status));
    EXPECT_EQ(status, 0);
    request->Release();
  });
}

}  // namespace
}  // namespace lumetra
