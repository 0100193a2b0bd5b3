#include "src/core/account/login_manager.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/ds_object_db.h"
#include "src/core/account/poll_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/service/stats_log.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// Sent out by the Challenge route and hashed again by the Authenticate route, so both must use the
// same text.
constexpr char kChallenge[] = "c-123";

// The account service on the loopback server: user "Ann" (any letter case)
// with password "pw", user id 5.
class LoginFlow : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    UseServer(server);
    server.Route("/v1.0/Auth/Challenge/",
                 Response::Text(ReplyXml(std::string("<Challenge>") + kChallenge + "</Challenge>")));
    // Recomputes the answer as the service would: the hash of the lowered name, the hex hash of
    // the password and the challenge, joined by colons. The handler knows the lowered name only,
    // so any spelling of Ann passes if the client lowers it before hashing. A wrong answer gets
    // error 3 rather than the session error 5.
    server.Route("/v1.0/Auth/Authenticate/", [](const TestHttpServer::Request& request) {
      const std::string answer = WideToUtf8String(
          Sha256Hex(u"ann:" + Sha256Hex(u"pw") + u":" + Utf8ToWideString(kChallenge)));
      if (request.body.find("<Response>" + answer + "</Response>") == std::string::npos)
        return Response::Text(ErrorXml(3, "Wrong user name or password"));
      return Response::Text(ReplyXml("<UserId>5</UserId><Session>sess-1</Session>"
                                     "<Secret>secret-1</Secret><ServerSchema>7</ServerSchema>"));
    });
    // Brings a new session key but no secret and no user id, so sess-1 and sess-2 tell in later
    // requests which session signed them.
    server.Route("/v1.0/Auth/Reauthenticate/",
                 Response::Text(ReplyXml("<Session>sess-2</Session><ServerSchema>7</ServerSchema>")));
    server.Route("/v1.0/Auth/Logout/", Response::Text(ReplyXml("")));
    // Contact 5 is the user who logs in, which is how the display name becomes Ann. The Widget is
    // an unknown type to be passed over, and 10 is the revision of the list, not that of the
    // contact, which is 2.
    server.Route("/v1.0/Contacts/List/",
                 Response::Text(ReplyXml("<DsObjects><Contact><Id>5</Id><Revision>2</Revision>"
                                         "<Firstname>Ann</Firstname><Visible>true</Visible>"
                                         "</Contact><Widget><Id>1</Id></Widget></DsObjects>"
                                         "<Revision>10</Revision>")));
    server.Route("/v1.0/Collections/List/",
                 Response::Text(ReplyXml("<DsObjects/><Revision>4</Revision>")));
  }

  // Only starts the login; how it ends is seen through the recorder.
  void Login(const std::u16string& name, const std::u16string& password) {
    RunOnAppThread([&] { LoginManager::Instance().Login(name, password); });
  }
  // Copies under the lock, because the application thread may add a state while the test thread
  // reads.
  std::vector<std::u16string> States() {
    std::lock_guard<std::mutex> hold(recorder.mutex);
    return recorder.states;
  }
  // The marker is what shows if Get() writes nothing, so a test that expects an empty string knows
  // that one was read.
  static std::u16string Stored(const char16_t* group, const char16_t* key) {
    std::u16string value = u"(none)";
    RunOnAppThread([&] { Storage::Instance().Get(Storage::kPrefs, group, key, value); });
    return value;
  }
  size_t CountStates(const std::u16string& state) {
    std::vector<std::u16string> states = States();
    return static_cast<size_t>(std::count(states.begin(), states.end(), state));
  }
  // Waits until |state| has been entered |times| times.
  bool WaitForNth(const std::u16string& state, size_t times) {
    std::unique_lock<std::mutex> hold(recorder.mutex);
    // Counts from the start of the record, including states entered before the call: after one
    // login, the next is awaited with 2. The count is written out here because CountStates() would
    // lock the same mutex a second time.
    return recorder.changed.wait_for(hold, ovtest::kWaitDeadline, [&] {
      return static_cast<size_t>(std::count(recorder.states.begin(), recorder.states.end(),
                                            state)) >= times;
    });
  }

  TestHttpServer server;
};

TEST_F(LoginFlow, GoodPasswordLogsInAndStartsTheSync) {
  Login(u"Ann", u"pw");
  ASSERT_TRUE(recorder.WaitForState(kLoginStateLoggedIn));
  // Compares the whole list, so an extra state in between would fail as well.
  EXPECT_EQ(States(), (std::vector<std::u16string>{kLoginStateAuthorizing, kLoginStateLoggedIn}));
  const auto authenticate = server.RequestsFor("/v1.0/Auth/Authenticate/");
  ASSERT_EQ(authenticate.size(), 1u);
  // The name as typed travels; the password never does.
  EXPECT_NE(authenticate[0].body.find("<Username>Ann</Username>"), std::string::npos);
  EXPECT_NE(authenticate[0].body.find(std::string("<Challenge>") + kChallenge), std::string::npos);
  // The call that obtains a session cannot be signed with one.
  EXPECT_FALSE(authenticate[0].HasHeader("Session"));
  // The name is stored as typed, not in the lowered form that goes into the hash.
  EXPECT_EQ(Stored(u"User", u"LoggedInUser"), u"Ann");
  EXPECT_EQ(Stored(u"Misc", u"LoggedInAtLeastOnce"), u"true");

  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Contacts/List/", 1));
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Collections/List/", 1));
  // Nothing is known yet, so the first list asks from revision 0.
  EXPECT_NE(server.RequestsFor("/v1.0/Contacts/List/")[0].body.find("<Revision>0</Revision>"),
            std::string::npos);
  EXPECT_EQ(server.RequestsFor("/v1.0/Contacts/List/")[0].Header("Session"), "sess-1");
  // A login lists contacts and collections but not messages, which fits the two revision entries
  // awaited below.
  EXPECT_TRUE(server.RequestsFor("/v1.0/Messages/List/").empty());
  // The list replies come back through the store worker.
  const auto deadline = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  std::u16string name;
  std::map<std::u16string, RevisionStore> revisions;
  while (std::chrono::steady_clock::now() < deadline) {
    Flush();
    RunOnAppThread([&] {
      name = LoginManager::Instance().UserDisplayName();
      revisions = PollManager::Instance().revisions();
    });
    // The size is tested first because operator[] would create a missing entry, and a fresh one
    // could pass for a finished list. The map is a copy taken anew in each round, so the manager's
    // own is not touched.
    if (name == u"Ann" && revisions.size() == 2 && !revisions[u"Collections"].listInProgress &&
        !revisions[u"Contacts"].listInProgress)
      break;
  }
  EXPECT_EQ(name, u"Ann");
  EXPECT_EQ(revisions[u"Contacts"].revision, 10);
  EXPECT_EQ(revisions[u"Collections"].revision, 4);

  RunOnAppThread([&] {
    LoginManager& login = LoginManager::Instance();
    EXPECT_EQ(login.login_store().userId, 5);
    EXPECT_EQ(login.login_store().sessionKey, u"sess-1");
    // Loaded into a fresh object, which shows that the keys reached the database and not just the
    // manager's memory.
    LoginStore stored;
    DsObjectDb::Instance().LoadLogin(stored);
    EXPECT_EQ(stored.secretKey, u"secret-1");
    std::vector<SchemaStore> schema = DsObjectDb::Instance().LoadSchemaRows();
    ASSERT_EQ(schema.size(), 2u);
    // The ServerSchema value from the Authenticate reply ends up in the second row.
    EXPECT_EQ(schema[1].version, 7);
    const auto& events = SharedStatsLog::Instance().log().login_events();
    ASSERT_FALSE(events.empty());
    // The log is shared, so only its newest event is looked at; earlier ones may come from
    // elsewhere.
    EXPECT_EQ(events.rbegin()->type(), UserActivityLog_LoginEvent_LoginEventType_kLoginEventLogin);
    EXPECT_EQ(events.rbegin()->user(), "Ann");
  });
}

TEST_F(LoginFlow, WrongPasswordFailsAndClearsTheKeys) {
  // Puts a session in place first, so that there is something for the failed login to clear. This
  // does not log in, so no Logout has to come before the new attempt.
  RunOnAppThread([] { LoginManager::Instance().LoginFromScript(u"5", u"old", u"old-secret"); });
  // The capitals do no harm, since the name is lowered before hashing; only the password is wrong.
  Login(u"ANN", u"nope");
  ASSERT_TRUE(recorder.WaitForState(kLoginStateLoginFailed));
  EXPECT_EQ(Stored(u"User", u"LoggedInUser"), u"");
  RunOnAppThread([] {
    EXPECT_TRUE(LoginManager::Instance().login_store().sessionKey.empty());
    LoginStore stored;
    DsObjectDb::Instance().LoadLogin(stored);
    EXPECT_TRUE(stored.sessionKey.empty());
    EXPECT_TRUE(stored.secretKey.empty());
    // Nothing is left to restore.
    LoginManager::Instance().relogin();
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateLoginFailed);
  });
  // Lets a request that was wrongly started get out before the server's record is checked.
  Flush();
  EXPECT_TRUE(server.RequestsFor("/v1.0/Auth/Reauthenticate/").empty());
}

TEST_F(LoginFlow, ServerDownOrBadAnswersFailTheLogin) {
  struct Case {
    const char* name;
    Response challenge;
  };
  Response dropped;
  dropped.failure = TestHttpServer::Failure::kCloseBeforeResponse;
  const Case cases[] = {
      {"not xml", Response::Text("<Response><Data><Challenge>")},
      {"error page", Response::Status(503, "<html><body>down</body></html>")},
      {"dropped", dropped},
      {"session error", Response::Text(ErrorXml(5, "Session expired"))},
  };
  // Runs on across the cases because the recorder keeps the earlier failures: the four cases wait
  // for 1 to 4, and the closed address below for 5.
  size_t failures = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/v1.0/Auth/Challenge/", c.challenge);
    Login(u"Ann", u"pw");
    ASSERT_TRUE(WaitForNth(kLoginStateLoginFailed, ++failures));
  }
  // Nothing listens at all.
  SetSettingOverride(u"Pyrrax", u"kServiceLogin",
                     Utf8ToWideString(TestHttpServer::ClosedUrl("/v1.0/")));
  Login(u"Ann", u"pw");
  ASSERT_TRUE(WaitForNth(kLoginStateLoginFailed, ++failures));
  // Without a challenge there is nothing to answer, so none of the five attempts gets as far as
  // the second step.
  EXPECT_TRUE(server.RequestsFor("/v1.0/Auth/Authenticate/").empty());
  EXPECT_EQ(CountStates(kLoginStateLoggedIn), 0u);
}

TEST_F(LoginFlow, ReloginRestoresAndLogoutEndsTheSession) {
  Login(u"Ann", u"pw");
  ASSERT_TRUE(recorder.WaitForState(kLoginStateLoggedIn));
  // A relogin from the logged-in state passes through not logged in before it authorizes again, as
  // the list of states below shows.
  RunOnAppThread([] { LoginManager::Instance().relogin(); });
  ASSERT_TRUE(WaitForNth(kLoginStateLoggedIn, 2));
  EXPECT_EQ(States(), (std::vector<std::u16string>{kLoginStateAuthorizing, kLoginStateLoggedIn,
                                                   kLoginStateNotLoggedIn, kLoginStateAuthorizing,
                                                   kLoginStateLoggedIn}));
  ASSERT_EQ(server.RequestsFor("/v1.0/Auth/Reauthenticate/").size(), 1u);
  // The old session signs the call that replaces it.
  EXPECT_EQ(server.RequestsFor("/v1.0/Auth/Reauthenticate/")[0].Header("Session"), "sess-1");
  RunOnAppThread([] {
    EXPECT_EQ(LoginManager::Instance().login_store().sessionKey, u"sess-2");
    // Logging out keeps the state until the service answers.
    LoginManager::Instance().logout();
    EXPECT_EQ(LoginManager::Instance().GetStateName(), kLoginStateLoggedIn);
  });
  // The second time, because the relogin above already entered this state once.
  ASSERT_TRUE(WaitForNth(kLoginStateNotLoggedIn, 2));
  // Signed with the key from the Reauthenticate reply, so the new session has fully taken the
  // place of the old.
  EXPECT_EQ(server.RequestsFor("/v1.0/Auth/Logout/")[0].Header("Session"), "sess-2");
  RunOnAppThread([] {
    LoginStore stored;
    DsObjectDb::Instance().LoadLogin(stored);
    // Logging out drops the session key and the contacts but keeps the user id in the database.
    EXPECT_EQ(stored.userId, 5);
    EXPECT_TRUE(stored.sessionKey.empty());
    EXPECT_TRUE(ContactManager::Instance().objects().empty());
  });
}

TEST_F(LoginFlow, LoginWhileLoggedInEndsTheSessionFirst) {
  Login(u"Ann", u"pw");
  ASSERT_TRUE(recorder.WaitForState(kLoginStateLoggedIn));
  // Even the same user gets no shortcut: the old session is logged out first, then a second
  // challenge is asked for.
  Login(u"ann", u"pw");
  ASSERT_TRUE(WaitForNth(kLoginStateLoggedIn, 2));
  EXPECT_EQ(server.RequestsFor("/v1.0/Auth/Logout/").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/v1.0/Auth/Challenge/").size(), 2u);
  EXPECT_EQ(States(), (std::vector<std::u16string>{kLoginStateAuthorizing, kLoginStateLoggedIn,
                                                   kLoginStateNotLoggedIn, kLoginStateAuthorizing,
                                                   kLoginStateLoggedIn}));
}

TEST_F(LoginFlow, ALoginWhileLoggedInStartsHoweverTheSessionEnds) {
  // The first session comes with or without its keys; the Logout that ends
  // it is answered, refused, or (without keys to sign it) cannot go out.
  struct Case {
    const char* name;
    // Whether the first login gets a secret. Without one, its Logout cannot be signed and so is
    // never sent.
    bool keys;
    Response logout;
    // The states after those of the first login. A refused Logout shows as a failed login instead
    // of not logged in, but the waiting login starts all the same.
    std::vector<std::u16string> states;
  } cases[] = {
      {"answered", true, Response::Text(ReplyXml("")),
       {kLoginStateNotLoggedIn, kLoginStateAuthorizing, kLoginStateLoggedIn}},
      {"refused by the service", true, Response::Text(ErrorXml(9, "No")),
       {kLoginStateLoginFailed, kLoginStateAuthorizing, kLoginStateLoggedIn}},
      {"cannot go out", false, Response::Text(ReplyXml("")),
       {kLoginStateNotLoggedIn, kLoginStateAuthorizing, kLoginStateLoggedIn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnAppThread([] { ResetAccount(); });
    server.Route("/v1.0/Auth/Logout/", c.logout);
    const bool keys = c.keys;
    // Numbers the Authenticate answers of one keyless round, so that the first has an empty secret
    // and the second a real one. With keys the test stops at its first half and the counter stays
    // 0. The route refers to this variable, and the next round replaces the route.
    int authenticated = 0;
    server.Route("/v1.0/Auth/Authenticate/", [&authenticated, keys](const TestHttpServer::Request&) {
      // The first answer of a keyless case names a session without a secret.
      const bool keyless = !keys && authenticated++ == 0;
      return Response::Text(ReplyXml(std::string("<UserId>5</UserId><Session>sess-1</Session>") +
                                     (keyless ? "<Secret></Secret>" : "<Secret>secret-1</Secret>")));
    });
    // The server keeps the requests of earlier rounds, so only the growth counts: one more Logout
    // with keys, none without.
    const size_t logouts = server.RequestsFor("/v1.0/Auth/Logout/").size();
    {
      // Drops the states of earlier rounds and of the reset above; otherwise the wait below would
      // be met by an old login.
      std::lock_guard<std::mutex> hold(recorder.mutex);
      recorder.states.clear();
    }
    Login(u"Ann", u"pw");
    ASSERT_TRUE(recorder.WaitForState(kLoginStateLoggedIn));
    RunOnAppThread([&] {
      // Makes sure the round really starts from the session it is meant to, before the second
      // login puts it to the test.
      EXPECT_EQ(LoginManager::Instance().login_store().secretKey.empty(), !c.keys);
    });
    Login(u"Ann", u"pw");
    ASSERT_TRUE(WaitForNth(kLoginStateLoggedIn, 2)) << "the second login never ran";
    std::vector<std::u16string> after = States();
    after.erase(after.begin(), after.begin() + 2);  // the first login's
    EXPECT_EQ(after, c.states);
    EXPECT_EQ(server.RequestsFor("/v1.0/Auth/Logout/").size(), logouts + (c.keys ? 1 : 0));
    // The second login ends with a usable secret in each case, including the one that began
    // without.
    RunOnAppThread([] { EXPECT_EQ(LoginManager::Instance().login_store().secretKey, u"secret-1"); });
  }
}

TEST_F(LoginFlow, AccountCallsThatCannotGoOutEndWithoutWaiting) {
  // Plain http without the setting that trusts it: nothing is sent.
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"false");
  RunOnAppThread([] {
    LoginManager& login = LoginManager::Instance();
    login.Login(u"Ann", u"pw");
    // The state is read in the same task that began the login, so the failure must be set before
    // Login() returns.
    EXPECT_EQ(login.GetStateName(), kLoginStateLoginFailed) << "no challenge went out";
    // A stored session stays for a later try.
    login.LoginFromScript(u"5", u"sess-1", u"secret-1");
    // Unlike a refused password, a relogin that cannot go out does not fail the login or clear the
    // keys.
    login.relogin();
    EXPECT_EQ(login.GetStateName(), kLoginStateNotLoggedIn);
    EXPECT_EQ(login.login_store().sessionKey, u"sess-1");
    // Logging out of a session whose Logout cannot go out ends it here.
    login.SetState(kLoginStateLoggedIn);
    login.logout();
    EXPECT_EQ(login.GetStateName(), kLoginStateNotLoggedIn);
    EXPECT_TRUE(login.login_store().sessionKey.empty());
  });
  // Checks all paths at once, so the unsigned challenge was held back just like the signed calls.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LoginFlow, ScriptSessionWaitsForTheNextRelogin) {
  RunOnAppThread([] {
    LoginManager& login = LoginManager::Instance();
    // A session for user id 0 is not taken, and the keys stay empty.
    login.LoginFromScript(u"0", u"s", u"k");
    EXPECT_TRUE(login.login_store().sessionKey.empty());
    login.LoginFromScript(u"5", u"sess-1", u"secret-1");
    // Taking a session over does not log in by itself; the relogin below does, and signs with the
    // given keys.
    EXPECT_EQ(login.GetStateName(), kLoginStateNotLoggedIn);
    login.relogin();
  });
  ASSERT_TRUE(recorder.WaitForState(kLoginStateLoggedIn));
  EXPECT_EQ(server.RequestsFor("/v1.0/Auth/Reauthenticate/")[0].Header("Session"), "sess-1");
}

TEST(LoginManager, AnswerHashesTheNameWithAsciiLettersLowered) {
  // Only ASCII letters are lowered: the A becomes a, while the accented capital before it stays.
  // The password goes in as its own hex hash, between the name and the challenge.
  EXPECT_EQ(LoginManager::AuthenticationAnswer(u"\u00c9Ann", u"pw", u"c"),
            Sha256Hex(u"\u00c9ann:" + Sha256Hex(u"pw") + u":c"));
}

}  // namespace
}  // namespace lumetra
