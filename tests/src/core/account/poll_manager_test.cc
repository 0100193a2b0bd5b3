/*
 * Drives the poll manager through logins, timer ticks and logouts against a local HTTP server and
 * a clock moved by hand. A login lists contacts and collections, a tick sends the known revisions
 * in a poll, and a newer revision in the reply starts a List for that type. Tests wait for
 * requests or settled revisions before they move the clock, because the next interval counts from
 * when the last reply was handled. Replies can be swapped during a test, so each case decides what
 * the service claims to have.
 */
#include "src/core/account/poll_manager.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/mm_timer.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/lm_server_api.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"
#include "tests/support/wait_deadline.h"
#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// A logged-in user whose service reports contacts at |contactsRevision|
// and collections at 4; polls answer |pollReply|.
class Polling : public AccountTest {
 protected:
  // The contacts and poll handlers build their reply at request time, so a test can change
  // contactsRevision or pollReply between requests. The collections and messages routes are fixed:
  // messages report revision 3 whatever a poll claims.
  void SetUp() override {
    AccountTest::SetUp();
    UseServer(server);
    server.Route("/v1.0/Contacts/List/", [this](const TestHttpServer::Request&) {
      return Response::Text(ReplyXml(
          "<DsObjects><Contact><Id>5</Id><Revision>2</Revision><Firstname>Ann</Firstname>"
          "</Contact></DsObjects><Revision>" + std::to_string(contactsRevision.load()) +
          "</Revision>"));
    });
    server.Route("/v1.0/Collections/List/",
                 Response::Text(ReplyXml("<DsObjects/><Revision>4</Revision>")));
    server.Route("/v1.0/Messages/List/",
                 Response::Text(ReplyXml("<DsObjects/><Revision>3</Revision>")));
    server.Route("/v1.0/Object/Poll/", [this](const TestHttpServer::Request&) {
      std::lock_guard<std::mutex> hold(replyMutex);
      return Response::Text(ReplyXml(pollReply));
    });
  }

  // Until no List is outstanding and |type| is known at |revision|.
  bool WaitForRevision(const std::u16string& type, int64_t revision) {
    // Each round flushes pending work and then copies the revisions on the app thread, giving up
    // at the deadline. A false result therefore means a timeout, and callers assert on it.
    const auto deadline = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      Flush();
      bool settled = false;
      RunOnAppThread([&] {
        auto revisions = PollManager::Instance().revisions();
        settled = revisions.count(type) && revisions[type].revision == revision;
        // One outstanding List of some other type is enough to keep waiting, so a successful wait
        // for Contacts also means that no Collections list is still running.
        for (const auto& [name, row] : revisions)
          settled = settled && !row.listInProgress;
      });
      if (settled)
        return true;
    }
    return false;
  }
  // The order matters: the clock makes timers due, the timer thread must finish firing them, and
  // only then can the flush run the work they queued. Checking request counts without these waits
  // would race with the tick.
  void Advance(double seconds) {
    clock.AdvanceSeconds(seconds);
    ovp::WaitForTimerThreadIdle();
    Flush();
  }
  void SetPollReply(const std::string& reply) {
    std::lock_guard<std::mutex> hold(replyMutex);
    pollReply = reply;
  }
  size_t Count(const std::string& path) { return server.RequestsFor(path).size(); }
  std::string Body(const std::string& path, size_t index) {
    return server.RequestsFor(path).at(index).body;
  }

  ovtest::ManualClock clock;
  TestHttpServer server;
  std::atomic<int> contactsRevision{10};
  std::mutex replyMutex;
  // The default reply names no revisions, so a poll answered with it gives no reason to list
  // anything.
  std::string pollReply = "<Interval>60</Interval>";
};

TEST_F(Polling, ListsAtLoginPollsHourlyAndListsWhatChanged) {
  LogInAsUser5();
  ASSERT_TRUE(WaitForRevision(u"Contacts", 10));
  ASSERT_TRUE(WaitForRevision(u"Collections", 4));
  // Messages are not listed at login; their first List comes from a poll that reports a newer
  // revision.
  EXPECT_EQ(Count("/v1.0/Messages/List/"), 0u);
  // One second short of the hour, so the single second added below is what triggers the first
  // poll.
  Advance(3599);
  EXPECT_EQ(Count("/v1.0/Object/Poll/"), 0u);

  SetPollReply("<ContactsRevision>12</ContactsRevision><MessagesRevision>3</MessagesRevision>"
               "<CollectionsRevision>4</CollectionsRevision><Interval>60</Interval>");
  // Raised before the tick, so that the List started by the poll already answers with 12.
  // Otherwise the known revision would stay at 10 and the wait for 12 would time out.
  contactsRevision = 12;
  Advance(1);
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Object/Poll/", 1));
  const std::string poll = Body("/v1.0/Object/Poll/", 0);
  EXPECT_NE(poll.find("\t\t<ContactsRevision>10</ContactsRevision>\n"
                      "\t\t<MessagesRevision>0</MessagesRevision>\n"
                      "\t\t<CollectionsRevision>4</CollectionsRevision>\n"),
            std::string::npos)
      << poll;
  // Newer contacts and messages are listed from what is known; collections
  // are not.
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Contacts/List/", 2));
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Messages/List/", 1));
  EXPECT_NE(Body("/v1.0/Contacts/List/", 1).find("<Revision>10</Revision>"), std::string::npos);
  EXPECT_NE(Body("/v1.0/Messages/List/", 0).find("<Revision>0</Revision>"), std::string::npos);
  ASSERT_TRUE(WaitForRevision(u"Contacts", 12));
  EXPECT_EQ(Count("/v1.0/Collections/List/"), 1u);

  // The reply's interval sets the next tick; without one the hour applies.
  // The newer messages revision makes the reply's handling visible: the
  // hour counts from then, so the clock moves on only after it.
  SetPollReply("<ContactsRevision>12</ContactsRevision><MessagesRevision>4</MessagesRevision>"
               "<Interval>30s</Interval>");
  // The first reply's interval of 60 is in force here: nothing happens after 59 seconds, and the
  // next second brings the second poll.
  Advance(59);
  EXPECT_EQ(Count("/v1.0/Object/Poll/"), 1u);
  Advance(1);
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Object/Poll/", 2));
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Messages/List/", 2));
  // The poll claimed 4, but the List itself still answers 3, and the List's own revision is the
  // one kept.
  ASSERT_TRUE(WaitForRevision(u"Messages", 3));
  // "30s" is not a number, so it gives no interval and the hour applies: 3599 seconds stay quiet
  // and one more brings the third poll.
  Advance(3599);
  EXPECT_EQ(Count("/v1.0/Object/Poll/"), 2u);
  Advance(1);
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Object/Poll/", 3));
  EXPECT_EQ(Count("/v1.0/Contacts/List/"), 2u);
}

TEST_F(Polling, OneListPerTypeAtATimeAndNothingForOlderRevisions) {
  LogInAsUser5();
  ASSERT_TRUE(WaitForRevision(u"Contacts", 10));
  RunOnAppThread([] {
    PollManager& poll = PollManager::Instance();
    // Neither entry starts a List: contacts are already known at 10, and 0 is older than the known
    // 4 of collections.
    poll.HandlePollResult({{u"Contacts", 10}, {u"Collections", 0}}, 0);
    poll.HandlePollResult({{u"Contacts", 20}}, 0);
    // The first List of contacts is still outstanding.
    poll.HandlePollResult({{u"Contacts", 30}}, 0);
  });
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Contacts/List/", 2));
  Flush();
  // Two requests are the one from login and the one for revision 20. Revision 30 adds none while
  // that List is outstanding.
  EXPECT_EQ(Count("/v1.0/Contacts/List/"), 2u);
  EXPECT_EQ(Count("/v1.0/Collections/List/"), 1u);
}

TEST_F(Polling, LogoutAndAnotherLoginStartAfresh) {
  LogInAsUser5();
  ASSERT_TRUE(WaitForRevision(u"Contacts", 10));
  RunOnAppThread([] {
    LoginManager::Instance().LoggedOut(false);
    EXPECT_TRUE(PollManager::Instance().revisions().empty());
    EXPECT_FALSE(PollManager::Instance().started());
  });
  // A stopped timer polls nothing.
  Advance(7200);
  // Two hours would have covered two hourly ticks, so a count of zero shows that logging out
  // stopped the timer.
  EXPECT_EQ(Count("/v1.0/Object/Poll/"), 0u);
  LogInAsUser5();
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Contacts/List/", 2));
  // Starting from 0 and not 10 shows that the second login does not reuse the revision of the
  // first.
  EXPECT_NE(Body("/v1.0/Contacts/List/", 1).find("<Revision>0</Revision>"), std::string::npos);
}

TEST_F(Polling, StoredRevisionsAndObjectsSpareTheLists) {
  // Set before the first login, so that the objects and revisions listed there are stored for the
  // second one.
  SetSettingOverride(u"DsObjectDb", u"DsObjects", u"true");
  LogInAsUser5();
  ASSERT_TRUE(WaitForRevision(u"Contacts", 10));
  ASSERT_TRUE(WaitForRevision(u"Collections", 4));
  Flush();
  // As a new process: the managers and the poll state are gone, the
  // database stays.
  RunOnAppThread([] { LoginManager::Instance().LoggedOut(false); });
  LogInAsUser5();
  // The stored objects come back and a poll follows at once, with the
  // stored revisions; nothing is listed again.
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Object/Poll/", 1));
  EXPECT_NE(Body("/v1.0/Object/Poll/", 0).find("<ContactsRevision>10</ContactsRevision>"),
            std::string::npos);
  Flush();
  // The count is still the one from the first login, so the contact found below can only have come
  // from the database.
  EXPECT_EQ(Count("/v1.0/Contacts/List/"), 1u);
  RunOnAppThread([] {
    ContactPtr ann = ContactManager::Instance().FindByServerId(5);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->firstName, u"Ann");
  });
}

// Sets the poll style for one test; the style stays until set again.
struct PollStyleScope {
  explicit PollStyleScope(const char16_t* style) { Use(style); }
  // Puts back the style the other tests expect, also when an assertion ends the test early.
  ~PollStyleScope() { Use(u"Light"); }
  static void Use(const char16_t* style) {
    SetSettingOverride(u"PollManager", u"Style", style);
    // The manager reads its settings again on the app thread, so the override is in force when the
    // constructor returns.
    RunOnAppThread([] { PollManager::Instance().ReadSettingsForTesting(); });
  }
};

TEST_F(Polling, HeavyStyleListsAgainAtEachTickUnlessOutstanding) {
  PollStyleScope heavy(u"Heavy");
  LogInAsUser5();
  ASSERT_TRUE(WaitForRevision(u"Collections", 4));
  // Collections stay outstanding this time: their list never answers.
  server.Route("/v1.0/Collections/List/", [](const TestHttpServer::Request&) {
    TestHttpServer::Response dropped;
    // The server counts the request but sends no reply.
    dropped.failure = TestHttpServer::Failure::kCloseBeforeResponse;
    return dropped;
  });
  // Starts the second collections List by hand, after the route was replaced, so that it is still
  // outstanding when the tick comes.
  RunOnAppThread([] { PollManager::Instance().list(u"Collections"); });
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Collections/List/", 2));
  Advance(3600);
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Contacts/List/", 2));
  Flush();
  // In this style a tick lists directly and sends no poll. Contacts are listed again, while
  // collections stay at two requests, one from login and one by hand.
  EXPECT_EQ(Count("/v1.0/Object/Poll/"), 0u);
  EXPECT_EQ(Count("/v1.0/Collections/List/"), 2u);
}

TEST(PollManager, IntervalTextMustBeANumber) {
  struct Case {
    const char16_t* text;
    double seconds;
  };
  // Fractions and exponents count as numbers, so "1e3" gives 1000. A trailing unit, a leading
  // space, a minus sign, infinity or an empty text gives 0, which stands for no interval.
  const Case cases[] = {{u"30", 30},   {u"2.5", 2.5}, {u"30s", 0}, {u"", 0},
                        {u"-5", 0},    {u"inf", 0},   {u" 30", 0}, {u"1e3", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.text));
    EXPECT_EQ(LmServerApi::ParseInterval(c.text), c.seconds);
  }
}

}  // namespace
}  // namespace lumetra
