/*
 * Follows a single account request from its XML envelope through signing and sending to the
 * parsing of its reply. A request is built from a type, a method and a payload, posted to a path
 * made of the first two, and its reply is sorted into data, errors or neither. Signing depends on
 * the session keys in the shared login manager and on whether the address is https or plain http
 * is trusted by a setting. Requests are sent, parsed and released on the application thread, and
 * the fixture keeps them alive until teardown.
 */
#include "src/core/account/lm_server_request.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/login_manager.h"
#include "src/core/app/locale.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using ovtest::TestHttpServer;

// Keeps the request until its reply is in, then parses it.
class Completion : public HttpRequest::Listener {
 public:
  // Hears of each state change, of which only the last matters here. A request needs some listener
  // in any case, since Send() does nothing without one.
  void readyStateChanged(HttpRequest* request) override {
    if (request->GetReadyState() == HttpRequest::kReadyStateDone)
      done = true;
  }
  bool done = false;
};

class Envelope : public AccountTest {
 protected:
  // Requests give up their HTTP requests on the application thread.
  void TearDown() override {
    // The pointers local to the test body are gone by now, so this drops the references still held
    // here while the listener that the requests point to exists.
    RunOnAppThread([&] { requests.clear(); });
    AccountTest::TearDown();
  }
  // Gives the login manager a session to sign with.
  static void Keys(const std::u16string& session, const std::u16string& secret) {
    // The user id must not be zero, or the login manager does not take the session; 5 has no
    // further meaning here.
    LoginManager::Instance().LoginFromScript(u"5", session, secret);
  }
  // Sends |type|/|method| with |payload| on the application thread, then
  // runs |after_send| on it in the same task.
  LmServerRequestPtr Send(const std::u16string& type, const std::u16string& method,
                          const std::u16string& payload = u"",
                          const std::function<void(LmServerRequest&)>& after_send = {}) {
    LmServerRequestPtr request;
    RunOnAppThread([&] {
      request = std::make_shared<LmServerRequest>(type, method);
      request->SetListener(&completion);
      request->Send(payload);
      // Kept even if nothing was sent, and regardless of whether the caller keeps the returned
      // pointer, because a reply may still be on its way.
      requests.push_back(request);
      if (after_send)
        after_send(*request);
    });
    return request;
  }

  TestHttpServer server;
  std::vector<LmServerRequestPtr> requests;
  Completion completion;
};

TEST_F(Envelope, BodyIsTheExactEnvelope) {
  // The fraction shows that the timestamp is cut to whole seconds: rounding .75 would give
  // 1700000001.
  ovtest::ManualClock clock(1700000000.75);
  RunOnAppThread([&] {
    // Looks at the id that the next body will take. Ids go by bodies built, not by requests: one
    // request gives id in its first body and id + 1 in its second.
    const int64_t id = LmServerRequest::NextCorrelationIdForTesting();
    LmServerRequest request(u"Con&tacts", u"List");
    const std::string locale = WideToUtf8String(GetLocale());
    // An empty payload gives a single self-closed Data element instead of an open and a close tag.
    EXPECT_EQ(WideToUtf8String(request.BuildBody(u"")),
              "<?xml version=\"1.0\"?>\n"
              "<Request>\n"
              "\t<Version>1.0.0</Version>\n"
              "\t<Type>Con&amp;tacts</Type>\n"
              "\t<Method>List</Method>\n"
              "\t<CorrelationId>" + std::to_string(id) + "</CorrelationId>\n"
              "\t<Timestamp>1700000000</Timestamp>\n"
              "\t<Locale>" + locale + "</Locale>\n"
              "\t<Data/>\n"
              "</Request>\n");
    // A payload stands unchanged, unescaped, between the Data tags.
    EXPECT_EQ(WideToUtf8String(request.BuildBody(u"\t\t<A>&amp;</A>\n\t\t<B/>\n")),
              "<?xml version=\"1.0\"?>\n"
              "<Request>\n"
              "\t<Version>1.0.0</Version>\n"
              "\t<Type>Con&amp;tacts</Type>\n"
              "\t<Method>List</Method>\n"
              "\t<CorrelationId>" + std::to_string(id + 1) + "</CorrelationId>\n"
              "\t<Timestamp>1700000000</Timestamp>\n"
              "\t<Locale>" + locale + "</Locale>\n"
              "\t<Data>\n"
              "\t\t<A>&amp;</A>\n"
              "\t\t<B/>\n"
              "\t</Data>\n"
              "</Request>\n");
  });
}

TEST_F(Envelope, SignsWhatItSendsExceptTheFirstLoginSteps) {
  UseServer(server);
  // Keys are present from the start, so the two unsigned cases below go unsigned because of their
  // method and not for lack of a session.
  RunOnAppThread([] { Keys(u"sess-1", u"secret-1"); });
  struct Case {
    const char16_t* type;
    const char16_t* method;
    // Whether both the Session and the Signature header are expected; they come together or not at
    // all.
    bool signed_request;
  };
  const Case cases[] = {
      {u"Auth", u"Challenge", false},   {u"Auth", u"Authenticate", false},
      {u"Auth", u"Reauthenticate", true}, {u"Auth", u"Logout", true},
      {u"Contacts", u"List", true},     {u"Object", u"Poll", true},
  };
  // No routes are set, as only what arrives at the server is looked at.
  for (const Case& c : cases) {
    const std::string path =
        "/v1.0/" + WideToUtf8String(c.type) + "/" + WideToUtf8String(c.method) + "/";
    SCOPED_TRACE(path);
    Send(c.type, c.method);
    ASSERT_TRUE(WaitForRequests(server, path, 1));
    // Each case has a path of its own, so the first request on it is the one just sent.
    const TestHttpServer::Request sent = server.RequestsFor(path)[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(sent.HasHeader("Content-Encoding"));
    EXPECT_EQ(sent.HasHeader("Session"), c.signed_request);
    if (c.signed_request) {
      EXPECT_EQ(sent.Header("Session"), "sess-1");
      // The signature is an HMAC over the body exactly as it arrives, keyed with the secret. Only
      // the session key itself travels in a header, so a change to the body after signing would
      // show as a mismatch.
      EXPECT_EQ(sent.Header("Signature"),
                WideToUtf8String(HmacSha256Hex(u"secret-1", sent.body)));
    } else {
      EXPECT_FALSE(sent.HasHeader("Signature"));
    }
    EXPECT_NE(sent.body.find("<Method>" + WideToUtf8String(c.method) + "</Method>"),
              std::string::npos);
  }
}

TEST_F(Envelope, GzipBodyIsSignedUncompressed) {
  UseServer(server);
  // Without this setting bodies go out plain, which the test above sees by the missing
  // Content-Encoding header.
  SetSettingOverride(u"LmServerRequest", u"Gzip", u"true");
  RunOnAppThread([] { Keys(u"s", u"k"); });
  Send(u"Contacts", u"List", u"\t\t<DsObjects/>\n");
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Contacts/List/", 1));
  const TestHttpServer::Request sent = server.RequestsFor("/v1.0/Contacts/List/")[0];
  EXPECT_EQ(sent.Header("Content-Encoding"), "gzip");
  // The test server inflates gzip bodies as it reads them: what arrived is
  // the body the signature covers.
  EXPECT_NE(sent.body.find("<DsObjects/>"), std::string::npos);
  // Holds only if the signature is made before compression; one made over the gzip bytes would
  // come out different.
  EXPECT_EQ(sent.Header("Signature"), WideToUtf8String(HmacSha256Hex(u"k", sent.body)));
}

TEST_F(Envelope, NothingGoesOutWithoutKeysOrOverPlainHttp) {
  server.Route("/v1.0/Auth/Challenge/", TestHttpServer::Response::Text("x"));
  UseServer(server);
  // Signed calls need both keys.
  LmServerRequestPtr unsigned_list = Send(u"Contacts", u"List");
  EXPECT_FALSE(unsigned_list->sent());
  // Without the setting that trusts plain http, no account call uses it.
  RemoveSettingOverrides(kSiteHostsSettingsGroup);
  // With keys now in place, plain http is the one reason left to hold the call back.
  RunOnAppThread([] { Keys(u"s", u"k"); });
  LmServerRequestPtr plain = Send(u"Contacts", u"List");
  EXPECT_FALSE(plain->sent());
  // A refused call has no HttpRequest behind it, so callers must look at sent() before they use
  // the pointer.
  EXPECT_EQ(plain->http_request(), nullptr);
  // A request goes out once; without a listener not at all.
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
  LmServerRequestPtr challenge = Send(u"Auth", u"Challenge");
  EXPECT_TRUE(challenge->sent());
  RunOnAppThread([&] {
    HttpRequest* first = challenge->http_request();
    challenge->Send(u"");
    EXPECT_EQ(challenge->http_request(), first);
    // A challenge needs no keys and plain http is trusted again, so the missing listener alone
    // stops this one.
    LmServerRequest lonely(u"Auth", u"Challenge");
    lonely.Send(u"");
    EXPECT_FALSE(lonely.sent());
  });
  // The challenge was sent after both refused lists, so waiting for it gives a stray list call
  // time to show up.
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Auth/Challenge/", 1));
  EXPECT_EQ(server.RequestsFor("/v1.0/Contacts/List/").size(), 0u);
}

TEST_F(Envelope, SessionHeadersGoOverHttpsOnlyForEveryCaller) {
  RunOnAppThread([] {
    Keys(u"s", u"k");
    // Never sent; it only serves to carry the headers.
    HttpRequest* plain = HttpRequest::Create(u"http://127.0.0.1:9/layout", u"GET");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(LoginManager::Instance().AddSessionSignature(plain, ""));
    // Request, keys and empty body stay the same, so the setting alone turns the answer from false
    // to true.
    SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
    EXPECT_TRUE(LoginManager::Instance().AddSessionSignature(plain, ""));
    plain->Release();
    // The scheme is matched without regard to letter case. The trust setting is still on here, yet
    // it opens plain http only: ftp and file addresses stay refused.
    EXPECT_TRUE(IsSecureAccountUrl(u"HTTPS://ds.example/"));
    EXPECT_FALSE(IsSecureAccountUrl(u"ftp://ds.example/"));
    EXPECT_FALSE(IsSecureAccountUrl(u"file:///etc/passwd"));
  });
}

TEST_F(Envelope, RepliesParseIntoErrorsOrData) {
  struct Case {
    const char* name;
    TestHttpServer::Response response;
    // What the parsed request should hold. Both flags false stands for a reply that yields neither
    // node, be it broken, empty or never received.
    bool data;
    bool errors;
    // Taken from the reply, not from what was sent; 0 if the reply has none or cannot be parsed.
    int64_t correlation;
  };
  // The name of the root element is not checked, so an Answer with a Data element counts as data.
  // An Errors element hides the Data beside it even when it is empty, while the correlation id 9
  // is still read.
  const Case cases[] = {
      {"data", TestHttpServer::Response::Text(ReplyXml("<Challenge>c</Challenge>")), true, false, 7},
      {"other root", TestHttpServer::Response::Text("<Answer><Data/></Answer>"), true, false, 0},
      {"errors win", TestHttpServer::Response::Text(
           "<Response><CorrelationId>9</CorrelationId><Errors/><Data/></Response>"),
       false, true, 9},
      {"not xml", TestHttpServer::Response::Text("<Response><Data>"), false, false, 0},
      {"empty", TestHttpServer::Response::Text(""), false, false, 0},
      {"server error page", TestHttpServer::Response::Status(500, "oops"), false, false, 0},
      {"dropped", [] {
         TestHttpServer::Response r;
         r.failure = TestHttpServer::Failure::kCloseBeforeResponse;
         return r;
       }(), false, false, 0},
  };
  UseServer(server);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/v1.0/Auth/Challenge/", c.response);
    completion.done = false;
    LmServerRequestPtr request = Send(u"Auth", u"Challenge");
    // A parse before the reply marks the request parsed for good. The reply
    // comes in on the application thread, so parsing in the task that sends
    // is surely before it.
    LmServerRequestPtr early =
        Send(u"Auth", u"Challenge", u"", [](LmServerRequest& sent) { sent.ParseResponse(); });
    const auto deadline = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      // The states are read on the application thread, where replies come in, and both requests
      // must be done before either is judged.
      RunOnAppThread([&] {
        done = request->http_request()->GetReadyState() == HttpRequest::kReadyStateDone &&
               early->http_request()->GetReadyState() == HttpRequest::kReadyStateDone;
      });
    }
    // Parsing too soon would spoil the first request just as it does the early one, so a timeout
    // has to end the test here.
    ASSERT_TRUE(done);
    RunOnAppThread([&] {
      request->ParseResponse();
      early->ParseResponse();
      EXPECT_EQ(request->data_node() != nullptr, c.data);
      EXPECT_EQ(request->errors_node() != nullptr, c.errors);
      EXPECT_EQ(request->correlation_id(), c.correlation);
      // The second parse changes nothing although the reply is now in, even in the case where the
      // other request finds data.
      EXPECT_EQ(early->data_node(), nullptr);
      EXPECT_EQ(early->errors_node(), nullptr);
    });
  }
}

}  // namespace
}  // namespace lumetra
