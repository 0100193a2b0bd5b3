#include "src/core/feeds/attachment_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/message_manager.h"
#include "src/core/app/string_utils.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// The account's managers filled as the account subsystem fills them, on the
// application thread; a logged-in user at first, everything forgotten after.
class AttachmentFeedTest : public ::testing::Test, public has_slots {
 protected:
  static constexpr int64_t kSender = 3;

  AttachmentFeedTest() {
    RunOnAppThread([] {
      LoginManager::Instance().SetState(kLoginStateLoggedIn);
      auto sender = std::make_shared<Contact>();
      sender->set_id(kSender);
      sender->set_revision(1);
      ContactManager::Instance().Apply({sender}, false);
    });
  }
  ~AttachmentFeedTest() override {
    RunOnAppThread([&] {
      disconnect_all();
      feed.reset();
      // Logging out empties the managers.
      LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    });
  }

  // A stored attachment of the service showing |item| (may be null).
  AttachmentPtr Stored(std::shared_ptr<ContentItem> item) {
    auto attachment = std::make_shared<Attachment>(std::move(item));
    attachment->set_id(nextId++);
    attachment->set_revision(1);
    AttachmentManager::Instance().Apply({attachment}, false);
    return attachment;
  }

  // Runs on the application thread.
  MessagePtr Send(int64_t thread, int64_t sent, const std::vector<std::string>& titles) {
    auto message = std::make_shared<Message>();
    message->set_id(nextId++);
    message->set_revision(1);
    message->threadId = thread;
    message->timestamp = sent;
    message->senderId = kSender;
    message->recipientIds = {kSender};
    for (const std::string& title : titles) {
      auto item = std::make_shared<ContentItem>();
      item->title = Utf8ToWideString(title);
      item->guid = u"urn:guid:" + item->title;
      item->contents.push_back(MediaContent{u"http://media.example/" + item->title + u".jpg", u"",
                                            u"image/jpeg", -1, -1});
      message->attachmentIds.push_back(Stored(item)->id());
    }
    MessageManager::Instance().Apply({message}, false);
    return message;
  }
  void Open(int64_t thread) {
    feed = std::static_pointer_cast<AttachmentContentFeed>(GetAttachmentFeed(thread));
    feed->feedChanged.connect(this, &AttachmentFeedTest::Changed);
  }
  void Changed(std::shared_ptr<ContentFeed>) { ++changes; }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const ContentItemPtr& item : feed->GetItems())
      titles.push_back(WideToUtf8String(item->title));
    return titles;
  }
  static void NotifyMessages() {
    MessageManager::Instance().ChangedSignal.emit(DsObjectManager::NotificationList{});
  }

  std::shared_ptr<AttachmentContentFeed> feed;
  int changes = 0;
  int64_t nextId = 100;
};

TEST_F(AttachmentFeedTest, ShowsTheThreadsAttachmentsInMessageOrder) {
  RunOnAppThread([&] {
    // Sent later, stored first: the thread is read oldest first.
    Send(7, 200, {"c", "d", "e"});
    Send(7, 100, {"a", "b"});
    Send(8, 150, {"other thread"});
    Open(7);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 5}));
    EXPECT_EQ(feed->bounds, (IndexRange{0, 5}));
    for (const ContentItemPtr& item : feed->GetItems()) {
      SCOPED_TRACE(WideToUtf8String(item->title));
      EXPECT_EQ(item->GetFeed(), feed);
      EXPECT_NE(item->objectId, 0);
      EXPECT_EQ(item->sourceUrl, u"7");
      EXPECT_NE(WideToUtf8String(item->mediaRss).find("<title>" + WideToUtf8String(item->title)),
                std::string::npos);
      EXPECT_EQ(feed->FindItemByGuid(item->guid), item);
    }
    // A copy of the attachment's item, not the item itself.
    EXPECT_NE(feed->GetItems()[0],
              AttachmentManager::Instance().Find(feed->GetItems()[0]->objectId)->contentItem);

    // Asking for any range loads nothing: the feed knows its whole list.
    for (IndexRange range : {IndexRange{0, 5}, IndexRange{0, 50}, IndexRange{-10, 3}}) {
      feed->RequestRange(range);
      EXPECT_FALSE(feed->IsLoading());
      EXPECT_FALSE(feed->IsPausing());
    }
    EXPECT_EQ(feed->lastPageOutcome, RelativePagingContentFeed::PageOutcome::kNone);
    EXPECT_EQ(changes, 0);
  });
}

TEST_F(AttachmentFeedTest, RebuildsOnEveryChangeKeepingTheItemsItShowed) {
  RunOnAppThread([&] {
    Send(7, 100, {"a", "b"});
    MessagePtr second = Send(7, 200, {"c", "d", "e"});
    Open(7);
    const ContentItemList before = feed->GetItems();

    // One more attachment on the second message; and one whose item is gone.
    auto added = std::make_shared<ContentItem>();
    added->title = u"f";
    AttachmentPtr attachment = Stored(added);
    AttachmentPtr empty = Stored(nullptr);
    second->attachmentLocalIds.insert(second->attachmentLocalIds.begin() + 1, empty->local_id());
    second->attachmentLocalIds.push_back(attachment->local_id());
    AttachmentManager::Instance().ChangedSignal.emit(DsObjectManager::NotificationList{});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(feed->bounds, (IndexRange{0, 6}));
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(feed->GetItems()[i], before[i]) << i;
    EXPECT_EQ(feed->GetItems()[5]->objectId, attachment->local_id());
    EXPECT_EQ(feed->GetItems()[5]->sourceUrl, u"7");

    // An attachment taken away goes; the message manager's change counts too.
    second->attachmentLocalIds.erase(second->attachmentLocalIds.begin());
    NotifyMessages();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "d", "e", "f"}));
    EXPECT_EQ(feed->GetItems()[2], before[3]);

    // A list that is full keeps the first ones.
    feed->maxItems = 3;
    NotifyMessages();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 3}));
  });
}

TEST_F(AttachmentFeedTest, ALogoutEmptiesTheFeed) {
  RunOnAppThread([&] {
    Send(7, 100, {"a", "b"});
    Open(7);
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(feed->GetItems().size(), 2u);
    // The state, and the message and attachment managers emptying
    // themselves, each rebuild the feed.
    LoginManager::Instance().SetState(kLoginStateNotLoggedIn);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(feed->GetItems().empty());
    EXPECT_EQ(feed->loadedRange, (IndexRange{0, 0}));
    EXPECT_EQ(feed->bounds, (IndexRange{0, 0}));
    feed->RequestRange({0, 10});
    EXPECT_FALSE(feed->IsLoading());
    EXPECT_FALSE(feed->IsPausing());
    // Logged out, a change finds no messages.
    NotifyMessages();
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(feed->GetItems().empty());
  });
}

TEST_F(AttachmentFeedTest, IsSharedPerThreadWhileItLives) {
  RunOnAppThread([&] {
    Send(7, 100, {"a"});
    Open(7);
    EXPECT_EQ(GetAttachmentFeed(7), feed);
    EXPECT_NE(GetAttachmentFeed(8), feed);
    std::weak_ptr<AttachmentContentFeed> gone = feed;
    disconnect_all();
    feed.reset();
    EXPECT_TRUE(gone.expired());
    // Made again, with the same items' content.
    Open(7);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a"}));
    // A thread id that is no number finds nothing.
    auto zero = std::static_pointer_cast<AttachmentContentFeed>(
        ContentFeed::Create(u"seven", ContentSources::kAttachment));
    EXPECT_EQ(zero->thread_id(), 0);
    EXPECT_TRUE(zero->GetItems().empty());
    EXPECT_EQ(zero->bounds, (IndexRange{0, 0}));
  });
}

}  // namespace
}  // namespace lumetra
