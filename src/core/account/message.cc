/*
 * Reads and writes stored and composed messages and converts between service ids and the managers'
 * LocalIds. For a Message the direction is inward: ResolveContacts derives LocalIds from the
 * service ids. For a MessageSend it is outward: recipientIds and attachmentIds can hold LocalIds
 * until PrepareForSending replaces them with service ids, so that method is meant to run once, on
 * the copy MessageManager makes.
 */
#include "src/core/account/message.h"

#include "src/core/account/attachment_manager.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/message_manager.h"

namespace lumetra {

namespace {
constexpr char16_t kStatusTag[] = u"Status";
constexpr char16_t kTimestampTag[] = u"Timestamp";
constexpr char16_t kSenderIdTag[] = u"SenderId";
constexpr char16_t kRouteTag[] = u"Route";
}  // namespace

void Message::Serialize(Archive& archive) {
  MessageBaseT<Message>::Serialize(archive);
  archive.SerializeText(kStatusTag, status);
  archive.SerializeInt64(kTimestampTag, timestamp);
  archive.SerializeInt64(kSenderIdTag, senderId);
}

bool Message::IsValid() const {
  return timestamp != 0 && senderId != 0 && id() != 0 && threadId != 0 && !recipientIds.empty();
}

DsObjectManager* Message::Manager() const {
  return &MessageManager::Instance();
}

void Message::ResolveContacts() {
  const ContactManager& contacts = ContactManager::Instance();
  if (senderLocalId == 0 && senderId != 0)
    senderLocalId = contacts.LocalIdOf(senderId);
  // A shorter list means that some recipients were not found last time: with two of three
  // resolved, the whole list is built anew on the next call.
  if (recipientLocalIds.size() < recipientIds.size())
    recipientLocalIds = contacts.ToLocalIds(recipientIds);
  if (attachmentLocalIds.empty() && !attachmentIds.empty())
    attachmentLocalIds = AttachmentManager::Instance().ToLocalIds(attachmentIds);
}

std::vector<AttachmentPtr> Message::Attachments() const {
  std::vector<AttachmentPtr> held;
  for (int64_t local_id : attachmentLocalIds) {
    if (AttachmentPtr attachment = AttachmentManager::Instance().Find(local_id))
      held.push_back(std::move(attachment));
  }
  return held;
}

void MessageSend::Serialize(Archive& archive) {
  MessageBaseT<MessageSend>::Serialize(archive);
  if (archive.IsStoring()) {
    for (const GenericRoute& route : routes)
      archive.WriteText(kRouteTag, route.text);
  } else {
    std::vector<std::u16string> texts;
    archive.ReadTextList(kRouteTag, texts);
    for (std::u16string& text : texts)
      routes.emplace_back(std::move(text));
  }
  archive.WriteAttachments(newAttachments);
}

bool MessageSend::IsValid() const {
  return id() != 0 && threadId != 0 && !recipientIds.empty();
}

DsObjectManager* MessageSend::Manager() const {
  return &MessageManager::Instance();
}

void MessageSend::AddAttachments(const std::vector<Attachment>& attachments,
                                 const std::vector<int64_t>& ids) {
  newAttachments.insert(newAttachments.end(), attachments.begin(), attachments.end());
  attachmentIds.insert(attachmentIds.end(), ids.begin(), ids.end());
}

void MessageSend::Send() const {
  MessageManager::Instance().SendMessages({*this});
}

bool MessageSend::PrepareForSending() {
  const ContactManager& contacts = ContactManager::Instance();
  for (const EmailRoute& recipient : emailRecipients) {
    // A typed text that is no address is nobody to send to.
    if (recipient.address().empty())
      continue;
    // A known contact goes in by LocalId, like the ids already in the list, so the one ToServerIds
    // call below converts them together; an unknown address travels as a route instead.
    if (ContactPtr contact = contacts.FindByEmail(recipient))
      recipientIds.push_back(contact->local_id());
    else
      routes.push_back(GenericRoute::FromEmail(recipient.address()));
  }
  // The addresses now live on as ids or routes; left here, a second run would add them twice.
  emailRecipients.clear();
  recipientIds = contacts.ToServerIds(recipientIds);

  const AttachmentManager& attachments = AttachmentManager::Instance();
  std::vector<int64_t> known;
  std::vector<Attachment> unknown;
  // With one attachment the manager holds and one it does not, newAttachments ends with one entry
  // and attachmentIds gains one LocalId, converted with the rest below.
  for (Attachment& attachment : newAttachments) {
    if (attachments.Find(attachment.local_id()))
      known.push_back(attachment.local_id());
    else
      unknown.push_back(std::move(attachment));
  }
  newAttachments = std::move(unknown);
  attachmentIds.insert(attachmentIds.end(), known.begin(), known.end());
  attachmentIds = attachments.ToServerIds(attachmentIds);
  // A single address of no known contact gives no recipient id but one route, which is enough to
  // send.
  return !recipientIds.empty() || !routes.empty();
}

}  // namespace lumetra
