#pragma once

// One call of the account and data service: an XML request envelope sent by
// HTTP POST to the service prefix + type + "/" + method + "/", signed with
// the session's secret key where the call needs it, and its reply parsed
// into the error part and the data part. The reply is untrusted input: a
// failed transfer, a body that is no XML or a document without a root
// leaves both parts empty, which the caller reports as an error.
//
// Calling order: construct; set the listener; Send once; when the listener
// hears ready state 3, ParseResponse; then read the nodes.
//
// Threading: made, built and sent on the application thread (the
// correlation counter lives there); the reply may be parsed on the store
// worker, and the parsed flag makes a second parse harmless.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/dom_node.h"
#include "src/core/app/http_request.h"

namespace lumetra {

inline constexpr char16_t kAuthType[] = u"Auth";
inline constexpr char16_t kContactsType[] = u"Contacts";
inline constexpr char16_t kMessagesType[] = u"Messages";
inline constexpr char16_t kCollectionsType[] = u"Collections";
inline constexpr char16_t kObjectType[] = u"Object";

inline constexpr char16_t kChallengeMethod[] = u"Challenge";
inline constexpr char16_t kAuthenticateMethod[] = u"Authenticate";
inline constexpr char16_t kReauthenticateMethod[] = u"Reauthenticate";
inline constexpr char16_t kLogoutMethod[] = u"Logout";
inline constexpr char16_t kCreateMethod[] = u"Create";
inline constexpr char16_t kListMethod[] = u"List";
inline constexpr char16_t kSendMethod[] = u"Send";
inline constexpr char16_t kEditMethod[] = u"Edit";
inline constexpr char16_t kPollMethod[] = u"Poll";

class LmServerRequest {
 public:
  LmServerRequest(std::u16string type, std::u16string method);
  ~LmServerRequest();
  LmServerRequest(const LmServerRequest&) = delete;
  LmServerRequest& operator=(const LmServerRequest&) = delete;

  void SetListener(HttpRequest::Listener* listener) { listener_ = listener; }
  // Sends the envelope around |payload| (an XML fragment, possibly empty).
  // Does nothing when sent already, without a listener, type or method,
  // when no request can be made, or when a needed signature cannot be made.
  void Send(const std::u16string& payload);
  // The envelope before its conversion to UTF-8; takes the next
  // correlation id.
  std::u16string BuildBody(const std::u16string& payload);
  // False only for Auth/Create, Auth/Challenge and Auth/Authenticate.
  bool NeedsSignature() const;
  // Fills the nodes from a completed reply, once.
  void ParseResponse();

  const std::u16string& type() const { return type_; }
  const std::u16string& method() const { return method_; }
  HttpRequest* http_request() const { return request_; }
  const DomNodePtr& data_node() const { return data_; }
  const DomNodePtr& errors_node() const { return errors_; }
  int64_t correlation_id() const { return correlationId_; }
  bool parsed() const { return parsed_; }
  // The transfer started: its listener will hear ready state 3.
  bool sent() const { return sent_; }

  // The id the next body takes.
  static int64_t NextCorrelationIdForTesting();

 private:
  std::u16string type_;
  std::u16string method_;
  HttpRequest* request_ = nullptr;
  HttpRequest::Listener* listener_ = nullptr;
  DomNodePtr data_;
  DomNodePtr errors_;
  int64_t correlationId_ = 0;
  bool parsed_ = false;
  bool sent_ = false;
  // Keeps the parsed document alive while its nodes are read.
  std::shared_ptr<void> document_;
};

using LmServerRequestPtr = std::shared_ptr<LmServerRequest>;

}  // namespace lumetra
