#pragma once

// What the account tests share: a fresh profile with its own object
// database and user key, the account singletons back to a fresh process's
// state before and after each test, a recorder of change notices and login
// states, and a loopback service that answers the account calls.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/test_http_server.h"

namespace lumetra {

// Records, on the application thread, every batch of the managers' signals
// and every login state.
class AccountRecorder : public has_slots {
 public:
  // Connects on the application thread.
  void Connect();
  void OnContacts(const DsObjectManager::NotificationList& n) { Add("Contact", n); }
  void OnMessages(const DsObjectManager::NotificationList& n) { Add("Message", n); }
  void OnUnread(const DsObjectManager::NotificationList& n) { Add("Unread", n); }
  void OnAttachments(const DsObjectManager::NotificationList& n) { Add("Attachment", n); }
  void OnCollections(const DsObjectManager::NotificationList& n) { Add("Collection", n); }
  void OnState(const std::u16string& state);

  // Waits (real time, with a deadline) until a state equal to |state| was
  // recorded; false when it never came.
  bool WaitForState(const std::u16string& state);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, DsObjectManager::NotificationList>> batches;
  std::vector<std::u16string> states;

 private:
  void Add(const std::string& kind, const DsObjectManager::NotificationList& n);
};

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Points both account services at |server| ("/v1.0/") and trusts its
  // plain http.
  void UseServer(const ovtest::TestHttpServer& server);
  // Enters "Logged In" as an Authenticate reply for user 5 does.
  static void LogInAsUser5();
  // Puts the account singletons back as a fresh process has them.
  static void ResetAccount();
  // Runs the store worker's queue and then the application thread's.
  static void Flush();

  ovtest::FreshProfile profile;
  AccountRecorder recorder;
};

// Waits (real time, with a deadline) until |server| has had |count|
// requests for |path|; false when they never came.
bool WaitForRequests(const ovtest::TestHttpServer& server, const std::string& path, size_t count);

// A reply envelope around |data| (the children of "Data").
std::string ReplyXml(const std::string& data);
std::string ErrorXml(int code, const std::string& message);

}  // namespace lumetra
