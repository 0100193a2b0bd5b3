/*
 * Checks how an outgoing message is made ready to send and which fields a message needs to count
 * as valid. The sending test first stores a contact and an attachment through DsObjectManager on
 * the app thread, so that PrepareForSending has something to match recipients and attachments
 * against. It then reads the prepared fields and serializes them into an archive. The validity
 * test needs no stored objects and only sets fields.
 */
#include "src/core/account/message.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/contact_manager.h"
#include "src/core/feeds/content_item.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;
using MessageSending = AccountTest;

TEST_F(MessageSending, TypedAddressesBecomeContactIdsOrRoutes) {
  RunOnAppThread([&] {
    auto ann = std::make_shared<Contact>();
    ann->set_id(31);
    ann->set_revision(1);
    ann->routes.push_back(GenericRoute::FromEmail(u"ann@example.com"));
    auto held = std::make_shared<Attachment>();
    held->set_id(90);
    held->set_revision(1);
    // Must come before PrepareForSending, which finds the typed address, the local id and the held
    // attachment among these stored objects.
    DsObjectManager::HandleDsObjects({ann, held}, false, false);

    MessageSend message;
    message.body = u"Look";
    // The first address differs from the stored route by a leading space and upper case, yet still
    // finds the contact. The second matches nobody and becomes a route; the third is no address
    // and is dropped.
    message.emailRecipients = {EmailRoute(std::u16string(u" ANN@example.com")),
                               EmailRoute(std::u16string(u"bob@example.org")),
                               EmailRoute(std::u16string(u"no address"))};
    message.recipientIds = {ann->local_id(), 424242};
    Attachment fresh;
    fresh.contentItem->title = u"new";
    message.AddAttachments({*held, fresh}, {});
    ASSERT_TRUE(message.PrepareForSending());
    EXPECT_TRUE(message.emailRecipients.empty());
    // 31 appears twice, once from the typed address and once from the local id: duplicates are not
    // merged. 424242 matches no contact and disappears.
    EXPECT_EQ(message.recipientIds, (std::vector<int64_t>{31, 31}));
    ASSERT_EQ(message.routes.size(), 1u);
    EXPECT_EQ(message.routes[0].text, u"Email:bob@example.org");
    // The known attachment goes by its service id, the new one in full.
    EXPECT_EQ(message.attachmentIds, std::vector<int64_t>{90});
    ASSERT_EQ(message.newAttachments.size(), 1u);
    EXPECT_EQ(message.newAttachments[0].contentItem->title, u"new");

    Archive archive(true);
    message.Serialize(archive);
    EXPECT_EQ(archive.ReadText(u"Route"), u"Email:bob@example.org");
    ASSERT_NE(archive.Find(u"Attachment"), nullptr);
    EXPECT_EQ(archive.Find(u"Attachment")->kind, ArchiveValue::kChild);

    // Nobody to send to: nothing goes out.
    MessageSend empty;
    empty.emailRecipients = {EmailRoute(std::u16string(u"nobody"))};
    empty.recipientIds = {999999};
    EXPECT_FALSE(empty.PrepareForSending());
  });
}

TEST(Message, ValidityOfStoredAndSentMessages) {
  Message message;
  EXPECT_EQ(message.status, u"Unread");
  message.set_id(1);
  message.threadId = 2;
  message.senderId = 3;
  message.recipientIds = {4};
  EXPECT_FALSE(message.IsValid());
  message.timestamp = 5;
  EXPECT_TRUE(message.IsValid());
  message.recipientIds.clear();
  EXPECT_FALSE(message.IsValid());

  MessageSend send;
  send.set_id(1);
  send.threadId = 2;
  send.recipientIds = {4};
  // Unlike a stored Message, one being sent is valid without sender or timestamp.
  EXPECT_TRUE(send.IsValid());
  EXPECT_EQ(send.TypeName(), u"Message");
  MessageSend copy(send);
  EXPECT_EQ(copy.local_id(), send.local_id());
}

}  // namespace
}  // namespace lumetra
