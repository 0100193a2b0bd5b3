/*
 * Runs the account managers against a loopback HTTP server and checks both ways of the service
 * calls: the XML that goes out and what a reply changes in the managers. The tests share a fixture
 * that logs in first with empty lists, so the objects they find are their own. Managers are called
 * on the application thread, while the test thread waits, first for a request to reach the server
 * and then, where it matters, for the reply to take effect. The last test calls the payload
 * builders directly.
 */
#include "src/core/account/lm_server_api.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/collection_manager.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/message_manager.h"
#include "src/core/account/poll_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/worker_pool.h"
#include "src/core/feeds/content_item.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using ovtest::TestHttpServer;
using Response = TestHttpServer::Response;

// A logged-in session against the loopback service; the login's own lists
// answer with nothing.
class ServiceCalls : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    UseServer(server);
    // The routes must stand before the login, which sends these calls by itself.
    server.Route("/v1.0/Contacts/List/", Response::Text(ReplyXml("<DsObjects/>")));
    server.Route("/v1.0/Collections/List/", Response::Text(ReplyXml("<DsObjects/>")));
    server.Route("/v1.0/Object/Poll/", Response::Text(ReplyXml("")));
    LogInAsUser5();
    // Leaves one Collections list call on record before a test begins; the session error test,
    // which waits for two, builds on that.
    ASSERT_TRUE(WaitForRequests(server, "/v1.0/Collections/List/", 1));
  }
  // Waits for a request on the path, then gives the body of the newest one. If none came in time,
  // the failure is recorded and an empty string returned, since back() on an empty vector would be
  // undefined.
  std::string Body(const std::string& path) {
    EXPECT_TRUE(WaitForRequests(server, path, 1));
    auto requests = server.RequestsFor(path);
    return requests.empty() ? std::string() : requests.back().body;
  }
  // Until |check| holds on the application thread.
  bool Eventually(const std::function<bool()>& check) {
    // A check that turns true ends the wait at once. One that never does costs the whole deadline
    // and gives false, which the callers assert on.
    const auto deadline = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      Flush();
      bool done = false;
      RunOnAppThread([&] { done = check(); });
      if (done)
        return true;
    }
    return false;
  }

  TestHttpServer server;
};

TEST_F(ServiceCalls, ListRepliesAreParsedOnTheStoreWorker) {
  std::thread::id worker;
  std::thread::id app;
  RunOnAppThread([&] { app = std::this_thread::get_id(); });
  GetStoreWorkerPool()->Post([&] { worker = std::this_thread::get_id(); });
  Flush();
  // The message names the attachment by its service id 9, so the two must be joined after parsing.
  // The Unknown element must not keep the others from being taken in. The Revision behind the
  // object list belongs to the whole list: 17, while both objects are at revision 1.
  server.Route("/v1.0/Messages/List/", [&](const TestHttpServer::Request&) {
    return Response::Text(ReplyXml(
        "<DsObjects><Attachment><Id>9</Id><Revision>1</Revision><Title>Sea</Title></Attachment>"
        "<Message><Id>1</Id><Revision>1</Revision><ThreadId>4</ThreadId><SenderId>5</SenderId>"
        "<RecipientId>5</RecipientId><Timestamp>100</Timestamp><AttachmentId>9</AttachmentId>"
        "</Message><Unknown><Id>3</Id></Unknown></DsObjects><Revision>17</Revision>"));
  });
  RunOnAppThread([] { PollManager::Instance().list(u"Messages"); });
  // The objects and the list's revision are separate state, so both are awaited before either is
  // relied on.
  ASSERT_TRUE(Eventually([] {
    return !MessageManager::Instance().objects().empty() &&
           PollManager::Instance().KnownRevision(u"Messages") == 17;
  }));
  RunOnAppThread([] {
    std::vector<MessagePtr> thread = MessageManager::Instance().ThreadMessages(4);
    ASSERT_EQ(thread.size(), 1u);
    std::vector<AttachmentPtr> attachments = thread[0]->Attachments();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]->contentItem->title, u"Sea");
  });
  EXPECT_NE(worker, app);
  // A List reply is no Send reply: no extra poll.
  EXPECT_TRUE(server.RequestsFor("/v1.0/Object/Poll/").empty());
}

TEST_F(ServiceCalls, SendRepliesUpdateAndPollAtOnce) {
  server.Route("/v1.0/Messages/Send/",
               Response::Text(ReplyXml("<DsObjects/><Revision>21</Revision>")));
  RunOnAppThread([] {
    // Ann is stored as service contact 31 with an email route before the message is sent, so her
    // address can be matched and goes out as RecipientId 31. No contact holds Bob's address, which
    // therefore travels as an Email route.
    auto ann = std::make_shared<Contact>();
    ann->set_id(31);
    ann->set_revision(1);
    ann->routes.push_back(GenericRoute::FromEmail(u"ann@example.com"));
    DsObjectManager::HandleDsObjects({ann}, false, false);
    MessageSend message;
    message.body = u"Look at <this> & that";
    message.emailRecipients = {EmailRoute(std::u16string(u"ann@example.com")),
                               EmailRoute(std::u16string(u"bob@example.org"))};
    message.Send();
    // Known to the service already: not sent again.
    MessageSend known;
    known.set_id(77);
    // Recipients are given by local id here; the service id 31 appears only in the XML.
    known.recipientIds = {ann->local_id()};
    LmServerApi::Instance().SendMessages({known});
  });
  const std::string body = Body("/v1.0/Messages/Send/");
  // Tabs and line ends are part of the match: the object list sits two tabs deep and the fields of
  // a message four.
  EXPECT_NE(body.find("\t\t<DsObjects>\n\t\t\t<Message>\n"), std::string::npos) << body;
  EXPECT_NE(body.find("\t\t\t\t<Body>Look at &lt;this&gt; &amp; that</Body>\n"), std::string::npos);
  EXPECT_NE(body.find("\t\t\t\t<RecipientId>31</RecipientId>\n"), std::string::npos);
  EXPECT_NE(body.find("\t\t\t\t<Route>Email:bob@example.org</Route>\n"), std::string::npos);
  EXPECT_EQ(body.find("<Id>77</Id>"), std::string::npos);
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Object/Poll/", 1));
  // The Send reply holds no objects, yet its revision 21 is taken over for Messages.
  ASSERT_TRUE(Eventually([] { return PollManager::Instance().KnownRevision(u"Messages") == 21; }));
  EXPECT_EQ(server.RequestsFor("/v1.0/Messages/Send/").size(), 1u);
}

TEST_F(ServiceCalls, FavouriteEditsCarryTheAttachments) {
  RunOnAppThread([] {
    auto held = std::make_shared<Attachment>();
    held->set_id(40);
    held->set_revision(1);
    auto favorites = std::make_shared<Collection>();
    favorites->set_id(20);
    favorites->set_revision(1);
    favorites->access = kPrivateAccess;
    favorites->attachmentIds = {40};
    DsObjectManager::HandleDsObjects({held, favorites}, false, false);
    CollectionManager& collections = CollectionManager::Instance();
    // Removal takes local ids, so service id 40 is translated first. The list below names it twice
    // and adds an id that no attachment here has: duplicates are not merged and the unknown id is
    // not dropped, which makes three stubs.
    const int64_t one = AttachmentManager::Instance().LocalIdOf(40);
    collections.RemoveFromFavorites({one, one, 424242});
  });
  std::string body = Body("/v1.0/Collections/Edit/");
  // One collection with three stubs, each deleted, by service id (0 for the
  // one not held, which the encodings leave out).
  size_t count = 0;
  // The closing bracket keeps AttachmentId elements out of the count, and at + 1 moves past the
  // last hit, which would otherwise be found again without end.
  for (size_t at = body.find("<Attachment>"); at != std::string::npos;
       at = body.find("<Attachment>", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n') > 0, true);
  size_t deleted = 0;
  for (size_t at = body.find("<Deleted>true</Deleted>"); at != std::string::npos;
       at = body.find("<Deleted>true</Deleted>", at + 1))
    ++deleted;
  EXPECT_EQ(deleted, 3u);
  EXPECT_NE(body.find("\t\t\t<Collection>\n"), std::string::npos);
  // Depth tells the ids apart: four tabs for the collection's own id 20, five for the id 40 of a
  // stub inside it.
  EXPECT_NE(body.find("\t\t\t\t<Id>20</Id>\n"), std::string::npos);
  EXPECT_NE(body.find("\t\t\t\t\t<Id>40</Id>\n"), std::string::npos);

  // Body() is content with one request on the path. Without this, the removal already on record
  // could be returned before the addition arrives.
  server.ClearRequests();
  RunOnAppThread([] {
    auto item = std::make_shared<ContentItem>();
    item->title = u"New one";
    CollectionManager::Instance().AddToFavorites({Attachment(item)});
  });
  body = Body("/v1.0/Collections/Edit/");
  EXPECT_NE(body.find("<Title>New one</Title>"), std::string::npos);
}

TEST_F(ServiceCalls, ASessionErrorOnAnyCallFailsTheLogin) {
  server.Route("/v1.0/Contacts/List/", Response::Text(ErrorXml(5, "Session expired")));
  // Any other error is shown but leaves the login.
  server.Route("/v1.0/Collections/List/", Response::Text(ErrorXml(12, "Busy")));
  // The harmless error goes first, because after a session error there would be no login left to
  // check.
  RunOnAppThread([] {
    PollManager::Instance().Reset();
    PollManager::Instance().list(u"Collections");
  });
  ASSERT_TRUE(WaitForRequests(server, "/v1.0/Collections/List/", 2));
  // The request having reached the server does not mean its reply has been handled, so pending
  // work is run before the state is read.
  Flush();
  RunOnAppThread([] { EXPECT_TRUE(LoginManager::Instance().IsLoggedIn()); });
  RunOnAppThread([] { PollManager::Instance().list(u"Contacts"); });
  ASSERT_TRUE(recorder.WaitForState(kLoginStateLoginFailed));
  RunOnAppThread([] { EXPECT_TRUE(LoginManager::Instance().login_store().secretKey.empty()); });
}

TEST_F(ServiceCalls, PollPayloadCarriesTheKnownRevisions) {
  // With no revisions known, the three elements are still written, each with 0.
  EXPECT_EQ(WideToUtf8String(LmServerApi::PollPayload({})),
            "\t\t<ContactsRevision>0</ContactsRevision>\n"
            "\t\t<MessagesRevision>0</MessagesRevision>\n"
            "\t\t<CollectionsRevision>0</CollectionsRevision>\n");
  // A negative revision passes through unchanged.
  EXPECT_EQ(WideToUtf8String(LmServerApi::ListPayload(-2)),
            "\t\t<DsObjects>\n\t\t\t<Revision>-2</Revision>\n\t\t\t<Start>0</Start>\n"
            "\t\t\t<End>-1</End>\n\t\t</DsObjects>\n");
  // The arguments are challenge, name and response, but the name is written first, and its
  // ampersand is escaped.
  EXPECT_EQ(WideToUtf8String(LmServerApi::AuthenticatePayload(u"c", u"A&B", u"r")),
            "\t\t<Username>A&amp;B</Username>\n\t\t<Challenge>c</Challenge>\n"
            "\t\t<Response>r</Response>\n");
}

}  // namespace
}  // namespace lumetra
