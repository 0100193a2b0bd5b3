#pragma once

// The client of the account and data service. Each operation writes the
// payload of one service method, makes an LmServerRequest with a listener
// and sends it. Replies are routed by HandleServerResponse: authentication
// to the LoginManager, object lists to the managers, poll results and
// revisions to the PollManager. Errors end a login as failed where they
// concern it and are shown in the first open wall view.
//
// Threading: operations that send, the listener and every reply but List
// run on the application thread. List replies are parsed and turned into
// objects on the store worker; the objects reach the managers as a posted
// task, and errors are always reported on the application thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/core/account/collection.h"
#include "src/core/account/ds_object.h"
#include "src/core/account/lm_server_request.h"
#include "src/core/account/message.h"

namespace lumetra {

class LmServerApi {
 public:
  // One reply's error; code 0 means none.
  struct ErrorRecord {
    int32_t code = 0;
    std::u16string message;
    std::u16string type;
    std::u16string url;
    std::u16string urlName;
  };

  // Answers exactly one request, then deletes itself.
  class LmServerListener : public HttpRequest::Listener {
   public:
    explicit LmServerListener(const LmServerRequestPtr& request)
        : request_(request.get()), keep_(request) {}
    void readyStateChanged(HttpRequest* request) override;

   private:
    LmServerRequest* request_;
    LmServerRequestPtr keep_;
  };

  static LmServerApi& Instance();

  // Challenge, Reauthenticate and Logout answer whether the request went
  // out: one that did not (no secure address, no session to sign it) is
  // never answered.
  bool Challenge();
  void Authenticate(const std::u16string& challenge, const std::u16string& user_name,
                    const std::u16string& answer);
  bool Reauthenticate();
  bool Logout();
  // |type| is "Contacts", "Messages" or "Collections".
  void List(const std::u16string& type, int64_t revision);
  // Sends the messages the service does not know yet (Id 0); none, nothing.
  void SendMessages(const std::vector<MessageSend>& messages);
  void EditCollections(const std::vector<Collection>& collections);
  // Type name -> the revision known for it.
  void Poll(const std::map<std::u16string, int64_t>& revisions);

  void HandleServerResponse(const LmServerRequestPtr& request, bool moved);
  // True, with the error reported, when the reply is an error.
  bool CheckErrors(const LmServerRequest& request);
  void ReportServerError(const std::u16string& type, const std::u16string& method,
                         const ErrorRecord& record);
  void HandleAuthResponse(const DomNodePtr& data, const std::u16string& method);
  void HandleChallenge(const DomNodePtr& data);
  void HandleReauthenticate(const DomNodePtr& data);
  void CheckServerSchema(const DomNodePtr& element);
  void HandleDsObjects(const DomNodePtr& data);
  void HandlePoll(const DomNodePtr& data);
  // Registers the object types once; makes sure the store worker exists.
  void PrepareSession();

  // Payloads, written at depth 2.
  static std::u16string AuthenticatePayload(const std::u16string& challenge,
                                            const std::u16string& user_name,
                                            const std::u16string& answer);
  static std::u16string ListPayload(int64_t revision);
  static std::u16string ObjectsPayload(std::vector<Archive>& archives);
  static std::u16string PollPayload(const std::map<std::u16string, int64_t>& revisions);
  // Seconds of a poll reply's "Interval"; 0 unless the text is a number.
  static double ParseInterval(const std::u16string& text);

 private:
  LmServerApi() = default;
  // Makes the request with its listener and sends |payload|; whether it
  // went out.
  bool SendRequest(const std::u16string& type, const std::u16string& method,
                   const std::u16string& payload);
};

// Reads |object| from the child elements of its XML element.
void DsObjectFromXml(DsObject& object, const DomNodePtr& element);

}  // namespace lumetra
