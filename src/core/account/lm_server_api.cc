/*
 * Turns account and data calls into XML payloads, sends each with a self-deleting listener and
 * routes the replies. A finished request goes from readyStateChanged to HandleServerResponse,
 * which picks the thread, then to HandleReply, which parses it, tests for errors and branches by
 * type and method. A successful login or reauthentication registers the object types and opens the
 * database and store worker before the LoginManager hears of it, because the object replies that
 * follow depend on them. The class has no fields: what lasts between calls sits in the request,
 * the LoginManager, the PollManager and the object managers.
 */
#include "src/core/account/lm_server_api.h"

#include <mutex>

#include "src/core/account/account_notices.h"
#include "src/core/account/ds_object_db.h"
#include "src/core/account/ds_object_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/poll_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/dom_utils.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/worker_pool.h"
#include "src/core/app/xml_writer.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

namespace {

// LmServerRequest::BuildBody places a finished payload inside Request (depth 0) and Data (depth
// 1), so the payload's own elements start at depth 2.
constexpr int32_t kPayloadDepth = 2;
// No "Data" and no "Errors": the transfer failed or the answer is no reply.
constexpr int32_t kUnableToConnectCode = 1000;
// The session is no longer valid, whatever the call.
constexpr int32_t kSessionErrorCode = 5;
constexpr char kUnableToConnectKey[] = "notification-panel.unable-to-connect";
constexpr char kServerErrorIcon[] = "icon.servererr";
constexpr int32_t kElementNode = 1;

// What a reply of one type reports as its revision ("ContactsRevision" ...).
struct PollEntry {
  const char16_t* type;
  const char16_t* element;
};
// Both directions of a poll walk this table: PollPayload writes one element per row and HandlePoll
// looks for the same names in the reply. A type without a row is neither asked about nor reported.
constexpr PollEntry kPollEntries[] = {
    {kContactsType, u"ContactsRevision"},
    {kMessagesType, u"MessagesRevision"},
    {kCollectionsType, u"CollectionsRevision"},
};

// A null parent and a missing child both give an empty string, so callers cannot tell an absent
// element from an empty one.
std::u16string ChildText(const DomNodePtr& parent, const std::u16string& name) {
  DomNodePtr child = parent ? DomChildNamed(parent, name) : nullptr;
  return child ? DomGetTextUnescaped(child) : std::u16string();
}

// A type missing from the map counts as revision 0.
int64_t RevisionKnown(const std::map<std::u16string, int64_t>& revisions, const char16_t* type) {
  auto found = revisions.find(type);
  return found == revisions.end() ? 0 : found->second;
}

// Handles a reply once it is where it belongs; |logged_in| is the login
// state as the application thread saw it.
void HandleReply(LmServerApi& api, const LmServerRequestPtr& request, bool logged_in);

}  // namespace

// Allocated once and never deleted, so a store worker task still running at exit cannot meet a
// destroyed instance.
LmServerApi& LmServerApi::Instance() {
  static LmServerApi* api = new LmServerApi;
  return *api;
}

void LmServerApi::LmServerListener::readyStateChanged(HttpRequest* request) {
  if (!request || request->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  // The listener's keep_ dies with "delete this", so this local reference carries the request to
  // the end of the function.
  LmServerRequestPtr held = keep_;
  // Nothing may reach this listener once it is gone.
  request->SetListener(nullptr);
  LmServerApi::Instance().HandleServerResponse(held, false);
  delete this;
}

bool LmServerApi::SendRequest(const std::u16string& type, const std::u16string& method,
                              const std::u16string& payload) {
  // Building the body advances a correlation counter that has no lock, so sending has to stay on
  // this thread.
  DCHECK_ON_APPLICATION_THREAD();
  auto request = std::make_shared<LmServerRequest>(type, method);
  auto* listener = new LmServerListener(request);
  // Must come before Send, which returns without sending when no listener is set.
  request->SetListener(listener);
  request->Send(payload);
  // A request that went out is answered at ready state 3, and the listener
  // frees itself then; one that did not go out never is.
  if (!request->sent()) {
    // No callback will come to free the listener, so it is freed here. Its reference to the
    // request goes with it, and the local one ends on return.
    delete listener;
    return false;
  }
  return true;
}

bool LmServerApi::Challenge() {
  return SendRequest(kAuthType, kChallengeMethod, u"");
}

void LmServerApi::Authenticate(const std::u16string& challenge, const std::u16string& user_name,
                               const std::u16string& answer) {
  SendRequest(kAuthType, kAuthenticateMethod, AuthenticatePayload(challenge, user_name, answer));
}

bool LmServerApi::Reauthenticate() {
  return SendRequest(kAuthType, kReauthenticateMethod, u"");
}

bool LmServerApi::Logout() {
  return SendRequest(kAuthType, kLogoutMethod, u"");
}

void LmServerApi::List(const std::u16string& type, int64_t revision) {
  SendRequest(type, kListMethod, ListPayload(revision));
}

void LmServerApi::SendMessages(const std::vector<MessageSend>& messages) {
  std::vector<Archive> archives;
  // Taken by value because Serialize works on a modifiable object: the same function also fills
  // objects when reading.
  for (MessageSend message : messages) {
    // Messages that already have a service id are skipped: ids 0, 42, 0 give two archives.
    if (message.id() != 0)
      continue;
    // Archive(true) collects fields for writing; DsObjectFromXml uses Archive(false) to read them.
    archives.emplace_back(true);
    message.Serialize(archives.back());
  }
  if (archives.empty())
    return;
  SendRequest(kMessagesType, kSendMethod, ObjectsPayload(archives));
}

// Unlike SendMessages this does not filter by id, so new and known collections go out together. An
// empty list sends nothing.
void LmServerApi::EditCollections(const std::vector<Collection>& collections) {
  std::vector<Archive> archives;
  for (Collection collection : collections) {
    archives.emplace_back(true);
    collection.Serialize(archives.back());
  }
  if (archives.empty())
    return;
  SendRequest(kCollectionsType, kEditMethod, ObjectsPayload(archives));
}

void LmServerApi::Poll(const std::map<std::u16string, int64_t>& revisions) {
  SendRequest(kObjectType, kPollMethod, PollPayload(revisions));
}

std::u16string LmServerApi::AuthenticatePayload(const std::u16string& challenge,
                                                const std::u16string& user_name,
                                                const std::u16string& answer) {
  XmlWriter writer(kPayloadDepth, true);
  writer.WriteElement("Username", user_name);
  writer.WriteElement("Challenge", challenge);
  writer.WriteElement("Response", answer);
  return writer.GetText();
}

std::u16string LmServerApi::ListPayload(int64_t revision) {
  XmlWriter writer(kPayloadDepth, true);
  writer.StartElement("DsObjects");
  writer.WriteElement("Revision", Int64ToWString(revision));
  writer.WriteElement("Start", u"0");
  writer.WriteElement("End", u"-1");
  writer.EndElement();
  return writer.GetText();
}

// All archives share one DsObjects element, the same wrapper that HandleDsObjects looks for in
// replies.
std::u16string LmServerApi::ObjectsPayload(std::vector<Archive>& archives) {
  XmlWriter writer(kPayloadDepth, true);
  writer.StartElement("DsObjects");
  for (const Archive& archive : archives)
    archive.WriteXml(writer);
  writer.EndElement();
  return writer.GetText();
}

// Every table row is written even when its revision is unknown. With only the messages type known
// at 12, the elements are ContactsRevision 0, MessagesRevision 12 and CollectionsRevision 0.
std::u16string LmServerApi::PollPayload(const std::map<std::u16string, int64_t>& revisions) {
  XmlWriter writer(kPayloadDepth, true);
  for (const PollEntry& entry : kPollEntries)
    writer.WriteElement(WideToUtf8String(entry.element),
                        Int64ToWString(RevisionKnown(revisions, entry.type)));
  return writer.GetText();
}

double LmServerApi::ParseInterval(const std::u16string& text) {
  return ParseSeconds(text).value_or(0);
}

void LmServerApi::HandleServerResponse(const LmServerRequestPtr& request, bool moved) {
  if (!request)
    return;
  // List replies go to the store worker, unless the caller says with |moved| that the reply is
  // already where it belongs. The login state is read before the hand-over and may be stale when
  // the objects are ready, so PostApplyDsObjects checks it again.
  if (!moved && request->method() == kListMethod) {
    const bool logged_in = LoginManager::Instance().IsLoggedIn();
    // Held outside the tasks: however often a task is copied, the last
    // reference goes on the application thread, where the request gives up
    // its HTTP request.
    auto* held = new LmServerRequestPtr(request);
    GetStoreWorkerPool()->Post([held, logged_in] {
      HandleReply(LmServerApi::Instance(), *held, logged_in);
      ApplicationQueue()->Post([held] { delete held; });
    });
    return;
  }
  HandleReply(*this, request, LoginManager::Instance().IsLoggedIn());
}

namespace {

void HandleReply(LmServerApi& api, const LmServerRequestPtr& request, bool logged_in) {
  // Has to run first: the data and errors nodes are null until the response is parsed.
  request->ParseResponse();
  const DomNodePtr data = request->data_node();
  // Errors are tested before the login state, so a failed call is reported even after the user has
  // logged out.
  if (api.CheckErrors(*request))
    return;
  // Handled ahead of the login check because challenge and authenticate replies arrive while
  // nobody is logged in yet.
  if (request->type() == kAuthType) {
    api.HandleAuthResponse(data, request->method());
    return;
  }
  if (!logged_in)
    return;
  const std::u16string& type = request->type();
  if (type == kContactsType || type == kMessagesType || type == kCollectionsType)
    api.HandleDsObjects(data);
  if (type == kObjectType && request->method() == kPollMethod)
    api.HandlePoll(data);
  // A revision directly under Data belongs to the request's own type. Poll replies name theirs per
  // type, and HandlePoll reads those.
  if (DomNodePtr revision = DomChildNamed(data, u"Revision")) {
    PollManager::Instance().HandleRevision(
        RevisionStore(type, ParseInt64Id(DomGetTextUnescaped(revision)), false));
  }
  // Replies to changing calls, such as send and edit, run the PollManager's timer handler at once;
  // list and poll replies do not.
  if (request->method() != kListMethod && request->method() != kPollMethod)
    PollManager::Instance().OnTimer();
}

}  // namespace

bool LmServerApi::CheckErrors(const LmServerRequest& request) {
  ErrorRecord record;
  if (!request.data_node()) {
    record.code = kUnableToConnectCode;
    record.type = request.type();
  }
  if (const DomNodePtr& errors = request.errors_node()) {
    // ParseResponse leaves the data node null when there is an Errors element, so the branch above
    // has already filled in code 1000. The whole record is reset here to let the service's own
    // code and text replace it.
    record = ErrorRecord();
    record.code = ParseIntValue(ChildText(errors, u"ErrorCode"));
    record.message = ChildText(errors, u"ErrorString");
    record.type = request.type();
    record.url = ChildText(errors, u"ErrorUrl");
    record.urlName = ChildText(errors, u"ErrorUrlName");
  }
  if (record.code == 0)
    return false;
  // Strings are captured by value, so the task does not depend on the request or its document,
  // which may be gone when it runs.
  ApplicationQueue()->Post([type = request.type(), method = request.method(), record] {
    LmServerApi& api = LmServerApi::Instance();
    ErrorRecord shown = record;
    // The localized text is looked up where the string table lives.
    if (shown.code == kUnableToConnectCode && shown.message.empty())
      shown.message = GetLocalizedString(kUnableToConnectKey);
    api.ReportServerError(type, method, shown);
  });
  return true;
}

void LmServerApi::ReportServerError(const std::u16string& type, const std::u16string&,
                                    const ErrorRecord& record) {
  DCHECK_ON_APPLICATION_THREAD();
  // Any failed authentication call ends the login, while a data call does so only with code 5.
  // Other data errors just show their message and leave the session alone.
  if (type == kAuthType || record.code == kSessionErrorCode)
    LoginManager::Instance().LoginFailed();
  ShowAccountMessage(record.message, kServerErrorIcon);
}

void LmServerApi::HandleAuthResponse(const DomNodePtr& data, const std::u16string& method) {
  if (method == kChallengeMethod) {
    HandleChallenge(data);
  } else if (method == kAuthenticateMethod) {
    DomNodePtr user = DomChildNamed(data, u"UserId");
    DomNodePtr session = DomChildNamed(data, u"Session");
    DomNodePtr secret = DomChildNamed(data, u"Secret");
    // All three values are needed for a session; with one missing, the login manager is told
    // nothing.
    if (!user || !session || !secret)
      return;
    CheckServerSchema(DomChildNamed(data, u"ServerSchema"));
    PrepareSession();
    LoginStore store;
    store.userId = ParseInt64Id(DomGetTextUnescaped(user));
    store.sessionKey = DomGetTextUnescaped(session);
    store.secretKey = DomGetTextUnescaped(secret);
    LoginManager::Instance().LoginSucceeded(store);
    ShowAccountLoggedIn();
  } else if (method == kReauthenticateMethod) {
    HandleReauthenticate(data);
  } else if (method == kLogoutMethod) {
    LoginManager::Instance().LoggedOut(true);
  }
}

void LmServerApi::HandleChallenge(const DomNodePtr& data) {
  if (DomNodePtr challenge = DomChildNamed(data, u"Challenge"))
    LoginManager::Instance().Authenticate(DomGetText(challenge));
}

void LmServerApi::HandleReauthenticate(const DomNodePtr& data) {
  DomNodePtr session = DomChildNamed(data, u"Session");
  // Only the session key is renewed here; user id and secret are not part of this reply. Without a
  // session element nothing changes.
  if (!session)
    return;
  CheckServerSchema(DomChildNamed(data, u"ServerSchema"));
  PrepareSession();
  LoginManager::Instance().ReauthSucceeded(DomGetTextUnescaped(session));
}

void LmServerApi::CheckServerSchema(const DomNodePtr& element) {
  // Without a number there is nothing to compare; the stored data stays.
  if (!element)
    return;
  DsObjectDb::Instance().CheckSchema(
      SchemaStore(kServerSchemaType, ParseInt64Id(DomGetTextUnescaped(element))));
}

void LmServerApi::PrepareSession() {
  RegisterDsObjectTypes();
  // The database opens where its path can be worked out, before the store
  // worker needs it.
  DsObjectDb::Instance();
  GetStoreWorkerPool();
}

void LmServerApi::HandleDsObjects(const DomNodePtr& data) {
  DomNodePtr list = DomChildNamed(data, u"DsObjects");
  if (!list)
    return;
  DsObjectList objects;
  for (const DomNodePtr& node : DomGetChildNodes(list)) {
    // Text between the elements, such as line breaks, also appears as child nodes and is passed
    // over.
    if (!node || node->GetNodeType() != kElementNode)
      continue;
    DsObjectPtr object = DsObjectFactory::Create(DomGetNodeName(node));
    // An element name the factory makes no object for is skipped, and the rest of the list is
    // still read.
    if (!object)
      continue;
    DsObjectFromXml(*object, node);
    objects.push_back(std::move(object));
  }
  // The objects are handed over for good and must not be touched here afterwards. An empty list is
  // posted too, and its save flag still closes the database batch if the user is logged in.
  PostApplyDsObjects(std::move(objects), true);
}

void LmServerApi::HandlePoll(const DomNodePtr& data) {
  std::vector<std::pair<std::u16string, int64_t>> revisions;
  for (const PollEntry& entry : kPollEntries) {
    // A missing element is left out rather than reported as revision 0, so the PollManager sees
    // only what the service sent.
    if (DomNodePtr element = DomChildNamed(data, entry.element))
      revisions.emplace_back(entry.type, ParseInt64Id(DomGetTextUnescaped(element)));
  }
  PollManager::Instance().HandlePollResult(revisions,
                                           ParseInterval(ChildText(data, u"Interval")));
}

// Serialize runs in both directions, so a field added there is both sent and read.
void DsObjectFromXml(DsObject& object, const DomNodePtr& element) {
  Archive archive(false);
  archive.ReadXml(element);
  object.Serialize(archive);
}

}  // namespace lumetra
