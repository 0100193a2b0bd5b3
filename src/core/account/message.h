#pragma once

// Messages of the data service. A Message is one as the service stores it
// (sender, recipients, thread, body, attachments, status, time); the message
// manager holds the user's messages. A MessageSend is one being composed:
// the send panel fills it with typed addresses, a body and attachments, and
// Send resolves what it can to known contacts and attachments and hands it
// to the Messages/Send request.
//
// Threading: made on the application thread or the store worker; merged,
// resolved and sent on the application thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/account/attachment.h"
#include "src/core/account/contact.h"
#include "src/core/account/ds_object.h"

namespace lumetra {

class MessageManager;

inline constexpr char16_t kMessageStatusUnread[] = u"Unread";

// What Message and MessageSend share.
template <typename Kind>
class MessageBaseT : public DsObjectT<Kind, MessageManager> {
 public:
  void Serialize(Archive& archive) override {
    archive.set_type_name(kMessageType);
    DsObject::Serialize(archive);
    archive.SerializeText(u"Body", body);
    archive.SerializeInt64(u"ThreadId", threadId);
    archive.SerializeInt64(u"ParentId", parentId);
    archive.WriteInt64List(u"RecipientId", recipientIds);
    archive.WriteInt64List(u"AttachmentId", attachmentIds);
  }
  std::u16string TypeName() const override { return kMessageType; }

  std::u16string body;
  int64_t threadId = 0;
  int64_t parentId = 0;
  std::vector<int64_t> recipientIds;
  std::vector<int64_t> attachmentIds;

 protected:
  MessageBaseT() = default;
  MessageBaseT(const MessageBaseT&) = default;
  MessageBaseT& operator=(const MessageBaseT&) = default;
};

class Message : public MessageBaseT<Message> {
 public:
  Message() = default;
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;

  void Serialize(Archive& archive) override;
  // ResolveContacts.
  void ResolveReferences() override { ResolveContacts(); }
  // Timestamp, sender id, Id and thread id non-zero, and a recipient.
  bool IsValid() const override;
  DsObjectManager* Manager() const override;

  // Fills the derived LocalIds that are still missing: a message merged
  // before its sender arrived finds the sender on a later refresh.
  void ResolveContacts();
  // The attachments the attachment manager holds for the message, in the
  // message's order.
  std::vector<AttachmentPtr> Attachments() const;

  std::u16string status = kMessageStatusUnread;
  int64_t timestamp = 0;  // seconds since 1970, as the service gives it
  int64_t senderId = 0;
  // Derived; never written to an archive.
  int64_t senderLocalId = 0;
  std::vector<int64_t> recipientLocalIds;
  std::vector<int64_t> attachmentLocalIds;
};

using MessagePtr = std::shared_ptr<Message>;

class MessageSend : public MessageBaseT<MessageSend> {
 public:
  MessageSend() = default;
  MessageSend(const MessageSend&) = default;
  MessageSend& operator=(const MessageSend&) = default;

  void Serialize(Archive& archive) override;
  // Id and thread id non-zero, and a recipient.
  bool IsValid() const override;
  DsObjectManager* Manager() const override;

  // Appends to the new attachments and to the attachment ids.
  void AddAttachments(const std::vector<Attachment>& attachments,
                      const std::vector<int64_t>& ids);
  // Sends a copy, on the application thread.
  void Send() const;
  // Typed addresses become contact ids or routes, ids become service ids,
  // attachments the service knows are sent by id. True when there is a
  // recipient id or a route to send to.
  bool PrepareForSending();

  std::vector<GenericRoute> routes;
  std::vector<EmailRoute> emailRecipients;
  std::vector<Attachment> newAttachments;
};

using MessageSendPtr = std::shared_ptr<MessageSend>;

}  // namespace lumetra
