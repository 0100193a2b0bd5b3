/*
 * Checks how account objects become archive entries and come back. One Serialize method works in
 * both directions, chosen by the archive's storing flag: Stored fills an archive from an object,
 * the test flips the flag, and a fresh object reads the same entries. Other tests build entries by
 * hand, or go through XML with WriteXml and ReadXml. The last one covers the factory that makes
 * objects from their type names.
 */
#include "src/core/account/archive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/attachment.h"
#include "src/core/account/collection.h"
#include "src/core/account/contact.h"
#include "src/core/account/ds_object.h"
#include "src/core/account/message.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_writer.h"
#include "src/core/feeds/content_item.h"

namespace lumetra {
namespace {

// The entries of an archive as "tag=text" lines (children as "tag={...}").
std::string Dump(const Archive& archive) {
  // Children are printed recursively, so an attachment holding only Id 4 gives
  // "Attachment={Id=4;};". A child entry with a null pointer prints as empty braces instead of
  // crashing.
  std::string out;
  for (const auto& [tag, value] : archive.entries()) {
    out += WideToUtf8String(tag) + "=";
    if (value.kind == ArchiveValue::kText)
      out += WideToUtf8String(value.text);
    else
      out += "{" + (value.child ? Dump(*value.child) : std::string()) + "}";
    out += ";";
  }
  return out;
}

// Takes a non-const reference because the same Serialize also loads. The archive comes back still
// in storing mode, so call SetStoring(false) before reading an object from it.
template <typename Kind>
Archive Stored(Kind& object) {
  Archive archive(true);
  object.Serialize(archive);
  return archive;
}

TEST(Archive, FreshObjectWritesOnlyItsTypeAndLocalId) {
  Contact first;
  Contact second;
  // Each new object takes the next local id, so this holds only while nothing else is constructed
  // between the two contacts.
  EXPECT_EQ(second.local_id(), first.local_id() + 1);
  EXPECT_GT(first.local_id(), 10000);

  Message message;
  // A new message starts as "Unread", which would add an entry of its own; cleared, the empty text
  // is left out.
  message.status.clear();
  Archive archive = Stored(message);
  EXPECT_EQ(archive.type_name(), u"Message");
  // Zero ids, a zero revision, false flags and empty texts leave no entry at all.
  EXPECT_EQ(Dump(archive), "LocalId=" + std::to_string(message.local_id()) + ";");

  archive.SetStoring(false);
  Message read;
  read.Serialize(archive);
  // The reader got a local id of its own when it was constructed; the archived one replaces it.
  EXPECT_EQ(read.local_id(), message.local_id());
  // Tags missing from the archive leave the fresh object's values as they were.
  EXPECT_EQ(read.id(), 0);
  EXPECT_EQ(read.revision(), 0);
  EXPECT_FALSE(read.deleted());
  EXPECT_FALSE(read.mem_only());
}

TEST(Archive, ValueEncodingsRoundTrip) {
  Message message;
  message.set_id(-42);
  // Too large for 32 bits, so a narrower conversion on either side would show.
  message.set_revision(9000000000LL);
  message.set_deleted(true);
  message.body = u"Hi <there> & \u00e9";
  message.threadId = 5;
  // The 0 is dropped on writing: {5, 0, 7} becomes the entries "5" and "7", and the reader ends up
  // with {5, 7}.
  message.recipientIds = {5, 0, 7};
  message.timestamp = 1234;
  message.senderId = 77;
  Archive archive = Stored(message);
  EXPECT_EQ(archive.ReadText(u"Id"), u"-42");
  EXPECT_EQ(archive.ReadText(u"Deleted"), u"true");
  // A flag is written only when true, so its absence stands for false.
  EXPECT_EQ(archive.Find(u"MemOnly"), nullptr);
  EXPECT_EQ(archive.Find(u"ParentId"), nullptr);
  std::vector<std::u16string> ids;
  // A list is stored as repeated entries under one tag, one for each value.
  archive.ReadTextList(u"RecipientId", ids);
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"5", u"7"}));

  archive.SetStoring(false);
  Message read;
  read.Serialize(archive);
  EXPECT_EQ(read.id(), -42);
  EXPECT_EQ(read.revision(), 9000000000LL);
  EXPECT_TRUE(read.deleted());
  EXPECT_EQ(read.body, message.body);
  EXPECT_EQ(read.recipientIds, (std::vector<int64_t>{5, 7}));
  EXPECT_EQ(read.timestamp, 1234);
  EXPECT_EQ(read.senderId, 77);
  // Never set in this test; it is the status a new message begins with.
  EXPECT_EQ(read.status, u"Unread");
}

// Archives as the database or the service may hand them over: what each
// entry does to a fresh contact's fields.
TEST(Archive, MalformedEntriesKeepOrZeroTheirFields) {
  // The entries go in as raw text; the fields after them are what the contact must hold once it
  // has read them.
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    int64_t id;
    bool deleted;
    bool visible;
    int32_t rank;
  };
  // A fresh contact has id 0, rank 0, is visible and not deleted. Only the exact text "true" marks
  // it deleted. Visible turns false on "false" and on empty text, but "nope" keeps it true.
  // Numbers must parse as a whole and fit: "12abc" gives 0, not 12, and the 20-digit id gives 0 as
  // well. Where a tag occurs twice, the first entry counts.
  const Case cases[] = {
      {"nothing", {}, 0, false, true, 0},
      {"deleted yes", {{u"Deleted", u"true"}}, 0, true, true, 0},
      {"deleted odd text", {{u"Deleted", u"yes"}}, 0, false, true, 0},
      {"deleted upper case", {{u"Deleted", u"TRUE"}}, 0, false, true, 0},
      {"visible false", {{u"Visible", u"false"}}, 0, false, false, 0},
      {"visible empty", {{u"Visible", u""}}, 0, false, false, 0},
      {"visible odd text", {{u"Visible", u"nope"}}, 0, false, true, 0},
      {"id not a number", {{u"Id", u"12abc"}}, 0, false, true, 0},
      {"id overflows", {{u"Id", u"99999999999999999999"}}, 0, false, true, 0},
      {"id negative", {{u"Id", u"-3"}}, -3, false, true, 0},
      {"rank not a number", {{u"Rank", u"x"}}, 0, false, true, 0},
      {"rank", {{u"Rank", u"12"}}, 0, false, true, 12},
      {"two ids, first wins", {{u"Id", u"8"}, {u"Id", u"9"}}, 8, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archive archive(true);
    for (const auto& [tag, text] : c.entries)
      archive.AddText(tag, text);
    // Entries are added in storing mode, then the flag is flipped so that Serialize reads them
    // instead of adding its own.
    archive.SetStoring(false);
    Contact contact;
    contact.Serialize(archive);
    EXPECT_EQ(contact.id(), c.id);
    EXPECT_EQ(contact.deleted(), c.deleted);
    EXPECT_EQ(contact.visible, c.visible);
    EXPECT_EQ(contact.rank, c.rank);
  }
}

TEST(Archive, AttachmentKeepsItsItemButOnlyTheFirstMediaSize) {
  Attachment attachment;
  attachment.set_id(3);
  attachment.set_revision(1);
  // A reference into the attachment's own item, so the later change of the link is made on that
  // same object.
  ContentItem& item = *attachment.contentItem;
  item.title = u"Boat";
  item.guid = u"g1";
  item.link = u"http://pics.example/1";
  item.thumbnails = {MediaContent{u"http://pics.example/t1.jpg", u"", u"image/jpeg", 100, 80}};
  // The two media differ in type and size on purpose: the archive has room for one type and size,
  // taken from the first.
  item.contents = {MediaContent{u"http://pics.example/1.jpg", u"", u"image/jpeg", 800, 600},
                   MediaContent{u"http://pics.example/1.png", u"", u"image/png", 40, 30}};
  Archive archive = Stored(attachment);
  EXPECT_EQ(archive.ReadText(u"MimeType"), u"image/jpeg");
  EXPECT_EQ(archive.ReadText(u"Width"), u"800");
  // An item of no feed has no launch parameters.
  EXPECT_EQ(archive.Find(u"EmbedFragment"), nullptr);

  archive.SetStoring(false);
  Attachment read;
  read.Serialize(archive);
  ASSERT_EQ(read.contentItem->contents.size(), 2u);
  // Both URLs survive, but the single stored type and size is applied to each, so the 40 by 30 png
  // comes back as an 800 by 600 jpeg.
  for (const MediaContent& media : read.contentItem->contents) {
    EXPECT_EQ(media.type, u"image/jpeg");
    EXPECT_EQ(media.width, 800);
    EXPECT_EQ(media.height, 600);
  }
  ASSERT_EQ(read.contentItem->thumbnails.size(), 1u);
  // Thumbnail sizes are not archived; -1 marks them as not known.
  EXPECT_EQ(read.contentItem->thumbnails[0].width, -1);
  EXPECT_EQ(read.contentItem->thumbnails[0].height, -1);
  EXPECT_EQ(read.contentItem->title, u"Boat");
  EXPECT_TRUE(read.Match(item));
  // Only the case of the host changes and the guid stays equal, so Match compares links exactly
  // and equal guids are not enough.
  item.link = u"http://PICS.example/1";
  EXPECT_FALSE(read.Match(item));

  // Without media there is no size at all; a copy shares the item.
  Attachment bare;
  Archive none = Stored(bare);
  EXPECT_EQ(none.Find(u"MimeType"), nullptr);
  EXPECT_EQ(none.Find(u"Width"), nullptr);
  EXPECT_EQ(none.Find(u"HiResContentUrls"), nullptr);
  // Copying duplicates the pointer to the item, not the item, and keeps the local id instead of
  // taking a new one. A title set through one attachment is therefore seen through the other.
  Attachment copy(bare);
  bare.contentItem->title = u"later";
  EXPECT_EQ(copy.contentItem->title, u"later");
  EXPECT_EQ(copy.local_id(), bare.local_id());
}

TEST(Archive, NestedAttachmentsTravelAsChildrenAndTextChildrenAreSkipped) {
  Collection collection;
  collection.set_id(20);
  collection.set_revision(2);
  collection.access = u"Private";
  collection.attachments.resize(2);
  collection.attachments[0].set_id(31);
  collection.attachments[1].set_id(32);
  // Deletion is kept per child, so a deleted attachment still travels and is not left out of the
  // list.
  collection.attachments[1].set_deleted(true);
  Archive archive = Stored(collection);
  // A third entry under the same tag, but of text kind. Loading has to pass over it, so the count
  // below stays 2.
  archive.AddText(u"Attachment", u"not an object");
  archive.SetStoring(false);
  Collection read;
  read.Serialize(archive);
  ASSERT_EQ(read.attachments.size(), 2u);
  EXPECT_EQ(read.attachments[0].id(), 31);
  EXPECT_EQ(read.attachments[1].id(), 32);
  EXPECT_TRUE(read.attachments[1].deleted());
  EXPECT_EQ(read.access, u"Private");
}

TEST(Archive, XmlOfAnObjectIsOneElementPerEntryInTagOrder) {
  Collection collection;
  collection.set_id(20);
  collection.attachmentIds = {30, 10};
  collection.attachments.resize(1);
  collection.attachments[0].set_id(4);
  collection.attachments[0].contentItem->title = u"A & B";
  Archive archive = Stored(collection);
  // The 3 is the starting depth: the outer element is expected three tabs in, and its children
  // four.
  XmlWriter writer(3, true);
  archive.WriteXml(writer);
  // Local ids depend on how many objects were made before in the process, so they are put into the
  // expected text at run time.
  const std::string l = std::to_string(collection.local_id());
  const std::string a = std::to_string(collection.attachments[0].local_id());
  // Tags come out sorted, whatever order they were set in, while entries sharing a tag keep their
  // own order: 30 stays before 10. Text is escaped on the way out.
  EXPECT_EQ(WideToUtf8String(writer.GetText()),
            "\t\t\t<Collection>\n"
            "\t\t\t\t<Attachment>\n"
            "\t\t\t\t\t<Id>4</Id>\n"
            "\t\t\t\t\t<LocalId>" + a + "</LocalId>\n"
            "\t\t\t\t\t<Title>A &amp; B</Title>\n"
            "\t\t\t\t</Attachment>\n"
            "\t\t\t\t<AttachmentId>30</AttachmentId>\n"
            "\t\t\t\t<AttachmentId>10</AttachmentId>\n"
            "\t\t\t\t<Id>20</Id>\n"
            "\t\t\t\t<LocalId>" + l + "</LocalId>\n"
            "\t\t\t</Collection>\n");

  // Back from the service: nesting flattens to text, empty elements and
  // elements without text give nothing.
  DomDocumentPtr document = LoadXmlDocumentFromBytes(
      "<Contact><Id>12</Id><Firstname>Ann &amp;amp; Co</Firstname><Lastname/>"
      "<Route>Email:ann@example.com</Route><Route>Phone:1</Route><Alt><b>Annie</b></Alt>"
      "</Contact>");
  // Stops here on a parse failure, as the next lines use the document.
  ASSERT_TRUE(document);
  Archive read(false);
  read.ReadXml(document->GetDocumentElement());
  // Lastname is empty and gives no entry, and Alt takes the text of its nested element. The first
  // name was escaped twice in the input, and both layers are gone. Both routes are kept, in
  // document order.
  EXPECT_EQ(Dump(read), "Alt=Annie;Firstname=Ann & Co;Id=12;Route=Email:ann@example.com;"
                        "Route=Phone:1;");
}

TEST(Archive, EmptyArchiveWritesNoXml) {
  Archive archive(true);
  XmlWriter writer(3, true);
  // No type name and no entries at this point.
  archive.WriteXml(writer);
  archive.set_type_name(u"Contact");
  // Now there is a name but still no entry, and not even an empty element may appear.
  archive.WriteXml(writer);
  EXPECT_TRUE(writer.GetText().empty());
}

TEST(DsObjectFactory, MakesOnlyRegisteredKinds) {
  RegisterDsObjectTypes();
  // Unknown names give null instead of throwing, and the lookup respects case, so "contact" is not
  // "Contact".
  EXPECT_EQ(DsObjectFactory::Create(u"MessageSend"), nullptr);
  EXPECT_EQ(DsObjectFactory::Create(u""), nullptr);
  EXPECT_EQ(DsObjectFactory::Create(u"contact"), nullptr);
  struct Case {
    const char16_t* name;
  };
  for (const Case c : {Case{u"Contact"}, Case{u"Message"}, Case{u"Attachment"}, Case{u"Collection"}}) {
    SCOPED_TRACE(WideToUtf8String(c.name));
    DsObjectPtr object = DsObjectFactory::Create(c.name);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->TypeName(), c.name);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<Message>(DsObjectFactory::Create(u"Message")));
  // A contact can hand out references to itself.
  auto contact = std::dynamic_pointer_cast<Contact>(DsObjectFactory::Create(u"Contact"));
  ASSERT_TRUE(contact);
  // This works only for an object that a shared_ptr owned from the start; otherwise
  // shared_from_this would throw.
  EXPECT_EQ(contact->shared_from_this(), contact);
  // A second registration under a name keeps the first.
  DsObjectFactory::RegisterDsObject(
      u"Contact", std::make_shared<DsObjectRegistrationT<Attachment>>(u"Contact"));
  // Had the second registration won, this would be an attachment. Keeping the first is also what
  // lets RegisterDsObjectTypes run repeatedly in one process.
  EXPECT_EQ(DsObjectFactory::Create(u"Contact")->TypeName(), u"Contact");
}

}  // namespace
}  // namespace lumetra
