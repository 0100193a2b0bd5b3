/*
 * Checks how the object managers merge arriving objects, translate server ids to LocalIds,
 * announce changes and empty themselves at logout. Helpers build minimal valid objects, which
 * enter through Apply on one manager, HandleDsObjects for a mixed batch, or PostApplyDsObjects for
 * queued delivery. The fixture's recorder collects each announcement as a kind with its notices,
 * and its mutex is held while a test reads them. Where work is posted, Flush has to come before
 * the results are checked.
 */
#include "src/core/account/ds_object_manager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/collection_manager.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/ds_object_db.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/message_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/feeds/content_item.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using Notices = DsObjectManager::NotificationList;

// The revision of 1 matters: an object with revision 0 is refused unless it is a deletion. The
// LocalId exists from construction on, so tests can note it before merging.
std::shared_ptr<Contact> MakeContact(int64_t id, const std::u16string& first = u"Ann") {
  auto contact = std::make_shared<Contact>();
  contact->set_id(id);
  contact->set_revision(1);
  contact->firstName = first;
  return contact;
}

// The guid and link are what lets a test pair an attachment with a ContentItem holding the same
// values.
std::shared_ptr<Attachment> MakeAttachment(int64_t id, const std::u16string& guid) {
  auto attachment = std::make_shared<Attachment>();
  attachment->set_id(id);
  attachment->set_revision(1);
  attachment->contentItem->guid = guid;
  attachment->contentItem->link = u"http://pics.example/" + guid;
  return attachment;
}

// The ids are server ids. Merging replaces them in this very object with LocalIds and leaves out
// those whose attachment is not held.
std::shared_ptr<Collection> MakeCollection(int64_t id, const std::u16string& access,
                                           std::vector<int64_t> ids) {
  auto collection = std::make_shared<Collection>();
  collection->set_id(id);
  collection->set_revision(1);
  collection->access = access;
  collection->attachmentIds = std::move(ids);
  return collection;
}

// The time must not be 0 for a message that is to be kept. The sender is also the one recipient,
// so a single contact covers both.
std::shared_ptr<Message> MakeMessage(int64_t id, int64_t thread, int64_t sender, int64_t time) {
  auto message = std::make_shared<Message>();
  message->set_id(id);
  message->set_revision(1);
  message->threadId = thread;
  message->senderId = sender;
  message->timestamp = time;
  message->recipientIds = {sender};
  return message;
}

using ObjectManagers = AccountTest;

TEST_F(ObjectManagers, KeepsTheFirstLocalIdAndAnnouncesAddThenUpdate) {
  int64_t first_id = 0;
  RunOnAppThread([&] {
    ContactManager& contacts = ContactManager::Instance();
    contacts.SetEnabled(true);
    auto first = MakeContact(42);
    auto again = MakeContact(42, u"Annie");
    first_id = first->local_id();
    EXPECT_EQ(contacts.ApplyOne(first, false), (DsObjectManager::Notification{first->local_id(), u"Add"}));
    // Both objects carry server id 42. The later one replaces the first and takes over its
    // LocalId, so ids handed out earlier lead to the new object.
    contacts.Apply({again}, false);
    EXPECT_EQ(again->local_id(), first->local_id());
    EXPECT_EQ(contacts.Find(first->local_id()), again);
    EXPECT_EQ(contacts.LocalIdOf(42), first->local_id());
    EXPECT_EQ(contacts.ServerIdOf(first->local_id()), 42);
    // Ids that cannot be translated are dropped, not turned into 0, so the result may be shorter
    // than the input: three ids go in and one comes out.
    EXPECT_EQ(contacts.ToLocalIds({0, 42, 99}), std::vector<int64_t>{first->local_id()});
    EXPECT_EQ(contacts.ToServerIds({0, first->local_id(), 12345}), std::vector<int64_t>{42});

    // Invalid and missing objects are errors that change nothing.
    auto unrevised = MakeContact(50);
    unrevised->set_revision(0);
    contacts.Apply({unrevised, nullptr}, false);
    EXPECT_EQ(contacts.objects().size(), 1u);

    // A delete of an object not held, then of the held one.
    auto stranger = MakeContact(77);
    stranger->set_deleted(true);
    auto removal = MakeContact(42);
    removal->set_deleted(true);
    // A deletion is accepted without a revision, unlike the unrevised contact above.
    removal->set_revision(0);
    contacts.Apply({stranger, removal}, false);
    EXPECT_TRUE(contacts.objects().empty());
    EXPECT_EQ(contacts.LocalIdOf(42), 0);
  });
  std::lock_guard<std::mutex> hold(recorder.mutex);
  // ApplyOne alone announces nothing; each Apply one batch.
  ASSERT_EQ(recorder.batches.size(), 3u);
  EXPECT_EQ(recorder.batches[0].second, (Notices{{first_id, u"Update"}}));
  EXPECT_EQ(recorder.batches[1].second, (Notices{{0, u"Error"}, {0, u"Error"}}));
  // A deletion of something not held is still announced, with LocalId 0 because there is none to
  // give. The held contact is named by the LocalId it got first, not by that of the object asking
  // for the removal.
  EXPECT_EQ(recorder.batches[2].second, (Notices{{0, u"Delete"}, {first_id, u"Delete"}}));
}

TEST_F(ObjectManagers, DisabledManagersAnnounceOnceWhenEnabled) {
  std::vector<int64_t> ids;
  RunOnAppThread([&] {
    ContactManager& contacts = ContactManager::Instance();
    // The server ids are out of order on purpose: the announcement has to keep 5, 3, 9 and not
    // sort them.
    for (int64_t id : {5, 3, 9}) {
      auto contact = MakeContact(id);
      ids.push_back(contact->local_id());
      contacts.Apply({contact}, false);
    }
    contacts.SetEnabled(true);
    // Enabling a manager that is already enabled must not repeat the announcement, so one batch is
    // expected and not two.
    contacts.SetEnabled(true);
  });
  std::lock_guard<std::mutex> hold(recorder.mutex);
  ASSERT_EQ(recorder.batches.size(), 1u);
  EXPECT_EQ(recorder.batches[0].second,
            (Notices{{ids[0], u"Add"}, {ids[1], u"Add"}, {ids[2], u"Add"}}));
}

TEST_F(ObjectManagers, BatchesGoAttachmentsFirstThenEachKind) {
  RunOnAppThread([&] {
    auto collection = MakeCollection(20, u"Private", {30});
    // The collection stands before its attachment in the list. Merged in that order, id 30 would
    // be unknown and dropped, leaving the collection empty.
    DsObjectManager::HandleDsObjects({collection, MakeAttachment(30, u"a"), MakeMessage(1, 2, 3, 4),
                                      MakeContact(3)},
                                     true, false);
    // Translated because its attachment was merged before it.
    EXPECT_EQ(collection->attachmentIds,
              std::vector<int64_t>{AttachmentManager::Instance().LocalIdOf(30)});
  });
  // The managers are enabled by a posted task, so their announcements are complete only after the
  // flush.
  Flush();
  std::lock_guard<std::mutex> hold(recorder.mutex);
  std::vector<std::string> kinds;
  for (const auto& [kind, notices] : recorder.batches)
    kinds.push_back(kind);
  // Merged disabled, then announced by the enable task in merge order; the
  // first announcement of a manager is no news of unread messages.
  EXPECT_EQ(kinds, (std::vector<std::string>{"Attachment", "Collection", "Message", "Contact"}));
}

TEST_F(ObjectManagers, LogoutEmptiesEveryManagerEvenWhenDisabled) {
  RunOnAppThread([&] {
    ContactManager::Instance().Apply({MakeContact(3)}, false);
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    EXPECT_TRUE(ContactManager::Instance().objects().empty());
    // Logout also switches the manager off, so contacts merged afterwards are held back again
    // until it is enabled.
    EXPECT_FALSE(ContactManager::Instance().enabled());
  });
  std::lock_guard<std::mutex> hold(recorder.mutex);
  std::vector<std::string> kinds;
  for (const auto& [kind, notices] : recorder.batches) {
    // The contact merged before login left no Add notice, since its manager was disabled. Each
    // batch is the single logout notice, with id 0 because it is about no one object.
    EXPECT_EQ(notices, (Notices{{0, u"LoggedOut"}})) << kind;
    kinds.push_back(kind);
  }
  EXPECT_EQ(kinds.size(), 4u);
}

TEST_F(ObjectManagers, SavedObjectsReachTheDatabaseAsTheyArrived) {
  SetSettingOverride(u"DsObjectDb", u"DsObjects", u"true");
  RunOnAppThread([&] {
    auto message = MakeMessage(11, 2, 3, 4);
    DsObjectManager::HandleDsObjects({MakeContact(3), message}, true, true);
    // The held message resolved its sender; the saved copy knows ids only.
    EXPECT_NE(message->senderLocalId, 0);
  });
  // Saving happens on the store worker, so the database is read only once the flush has let it
  // finish.
  Flush();
  DsObjectList stored = DsObjectDb::Instance().LoadObjects();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]->TypeName(), u"Contact");
  EXPECT_EQ(stored[1]->id(), 11);
  // A delete that arrives removes the stored rows too.
  RunOnAppThread([&] {
    // The removal is a fresh object with the same server id. The stored rows go by that id, so the
    // object that was saved is not needed.
    auto removal = MakeMessage(11, 2, 3, 4);
    removal->set_deleted(true);
    DsObjectManager::HandleDsObjects({removal}, true, true);
  });
  Flush();
  stored = DsObjectDb::Instance().LoadObjects();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->id(), 3);
}

TEST_F(ObjectManagers, FavouritesAreThePrivateCollectionAndMarkTheirItems) {
  auto item = std::make_shared<ContentItem>();
  RunOnAppThread([&] {
    item->guid = u"b";
    item->link = u"http://pics.example/b";
    std::u16string unused;
    item->Get(kItemFavoriteKey, unused);  // registers the item
    AttachmentManager::Instance().Apply({MakeAttachment(10, u"a"), MakeAttachment(40, u"b")}, false);
    CollectionManager& collections = CollectionManager::Instance();
    EXPECT_EQ(collections.FindPrivateCollection(), nullptr);
    // With no private collection there is nothing to search, and 0 says that no attachment was
    // found.
    EXPECT_EQ(collections.FindFavoriteAttachment(*item), 0);
    auto open = MakeCollection(21, u"Public", {40});
    auto wrong_case = MakeCollection(22, u"private", {40});
    auto favorites = MakeCollection(23, u"Private", {10});
    auto second = MakeCollection(24, u"Private", {40});
    collections.Apply({open, wrong_case, favorites, second}, false);
    // Access is compared with its case, so "private" does not count, and of the two "Private"
    // collections the first one applied is taken.
    EXPECT_EQ(collections.FindPrivateCollection(), favorites);
    // The item matches attachment 40, which three of the collections hold, but the favourites hold
    // only 10, so it is not found.
    EXPECT_EQ(collections.FindFavoriteAttachment(*item), 0);
  });
  Flush();
  RunOnAppThread([&] {
    // Every merged collection marks its items, whatever its access.
    std::u16string value;
    EXPECT_TRUE(item->Get(kItemFavoriteKey, value));
    EXPECT_EQ(value, u"true");

    // The service adds 40 to the favourites and reports 20 removed.
    auto update = MakeCollection(23, u"Private", {30, 40});
    update->deletedAttachmentIds = {10};
    CollectionManager::Instance().Apply({update}, false);
    // Attachment 10 came from the held collection and is removed by the deleted list, 30 is not
    // held and cannot be translated, so 40 alone is left.
    EXPECT_EQ(update->attachmentIds,
              std::vector<int64_t>{AttachmentManager::Instance().LocalIdOf(40)});
    EXPECT_EQ(CollectionManager::Instance().FindFavoriteAttachment(*item),
              AttachmentManager::Instance().LocalIdOf(40));
  });
}

TEST_F(ObjectManagers, ObjectsOnTheirWayAtLogoutAreDropped) {
  RunOnAppThread([&] {
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    // The contact is only queued here. Logout follows in the same block, so by the time the queue
    // is worked through, the login it belonged to has ended.
    PostApplyDsObjects({MakeContact(3)}, false);
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
  });
  Flush();
  RunOnAppThread([&] {
    EXPECT_TRUE(ContactManager::Instance().objects().empty());
    // The new login shows that the drop applies to what was queued before and that later objects
    // get through as usual.
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    PostApplyDsObjects({MakeContact(4)}, false);
  });
  Flush();
  RunOnAppThread([&] {
    EXPECT_TRUE(ContactManager::Instance().FindByServerId(4));
    // Posted objects are announced: the manager is enabled after them.
    EXPECT_TRUE(ContactManager::Instance().enabled());
  });
}

// In the first case 10 and 30 join 20 and 40, and removing 20 leaves 10, 30, 40. An id found on
// both sides is kept twice, so callers must not count on distinct ids. Deleted ids that match
// nothing, such as 9, are ignored.
TEST(MergeAttachmentIds, SortsJoinsAndDropsTheDeleted) {
  struct Case {
    std::vector<int64_t> arriving, previous, deleted, expected;
  };
  const Case cases[] = {
      {{30, 10}, {20, 40}, {20}, {10, 30, 40}},
      {{10}, {10}, {}, {10, 10}},
      {{}, {}, {5}, {}},
      {{-3, 7}, {2}, {7, 9}, {-3, 2}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> ids = c.arriving;
    std::vector<int64_t> deleted = c.deleted;
    MergeAttachmentIds(ids, c.previous, deleted);
    EXPECT_EQ(ids, c.expected);
    // The deleted list is emptied even when none of its ids was found, so a caller who still needs
    // it has to copy it first.
    EXPECT_TRUE(deleted.empty());
  }
}

TEST_F(ObjectManagers, MessagesOfAThreadNeedTheirSenderAndSortByTime) {
  RunOnAppThread([&] {
    LoginManager::Instance().SetState(kLoginStateLoggedIn);
    MessageManager& messages = MessageManager::Instance();
    messages.SetEnabled(true);
    auto late = MakeMessage(1, 7, 3, 200);
    auto early = MakeMessage(2, 7, 3, 100);
    auto tie = MakeMessage(3, 7, 3, 100);
    auto other = MakeMessage(4, 8, 3, 50);
    auto read = MakeMessage(5, 7, 3, 300);
    read->status = u"Read";
    auto timeless = MakeMessage(6, 7, 3, 0);
    messages.Apply({late, early, tie, other, read, timeless}, false);
    // A message without a time is not taken at all, so it is missing from the manager and not just
    // from its thread.
    EXPECT_EQ(messages.Find(timeless->local_id()), nullptr);
    // The sender is not held yet: nothing to show.
    EXPECT_TRUE(messages.ThreadMessages(7).empty());
    ContactManager::Instance().Apply({MakeContact(3)}, false);
    // The messages are the same as before, but with the sender held they can be shown: times 100,
    // 100, 200, 300, with the equal pair in arrival order. The message of thread 8 stays out
    // although it is the oldest.
    EXPECT_EQ(messages.ThreadMessages(7), (std::vector<MessagePtr>{early, tie, late, read}));
    EXPECT_TRUE(messages.ThreadMessages(0).empty());
  });
  std::lock_guard<std::mutex> hold(recorder.mutex);
  std::vector<std::string> kinds;
  for (const auto& [kind, notices] : recorder.batches) {
    kinds.push_back(kind);
    if (kind == "Unread") {
      // Late, early, tie and the message of thread 8 are counted, as unread news is not tied to
      // one thread. The message without a time was refused and cannot add a fifth.
      EXPECT_EQ(notices.size(), 4u);  // all but the read one
    }
  }
  // Merging the contact makes the thread visible but must not announce the unread messages a
  // second time.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "Unread"), 1);
}

}  // namespace
}  // namespace lumetra
