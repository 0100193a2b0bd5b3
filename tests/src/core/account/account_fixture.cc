/*
 * Brings the process-wide account singletons to a known state around each test and records what
 * they signal. Work on the singletons is handed to the application thread, while the test's own
 * thread waits for results. The recorder joins the two: its slots append under a mutex and wake
 * whoever waits in WaitForState. SetUp redirects the services before it touches any manager, and
 * TearDown drains the queues before it takes those settings away.
 */
#include "tests/src/core/account/account_fixture.h"

#include <chrono>
#include <thread>

#include "src/core/account/attachment_manager.h"
#include "src/core/account/collection_manager.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/data_protection.h"
#include "src/core/account/ds_object_db.h"
#include "src/core/account/login_manager.h"
#include "src/core/account/message_manager.h"
#include "src/core/account/poll_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/trust.h"
#include "src/core/app/worker_pool.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {

// Each signal gets its own slot so that a batch can be labelled with its source; TearDown drops
// all the connections at once.
void AccountRecorder::Connect() {
  ContactManager::Instance().ChangedSignal.connect(this, &AccountRecorder::OnContacts);
  MessageManager::Instance().ChangedSignal.connect(this, &AccountRecorder::OnMessages);
  MessageManager::Instance().UnreadSignal.connect(this, &AccountRecorder::OnUnread);
  AttachmentManager::Instance().ChangedSignal.connect(this, &AccountRecorder::OnAttachments);
  CollectionManager::Instance().ChangedSignal.connect(this, &AccountRecorder::OnCollections);
  LoginStateChanged().connect(this, &AccountRecorder::OnState);
}

// Batches from all the managers go into one list in order of arrival, so a test can also check the
// order between kinds.
void AccountRecorder::Add(const std::string& kind, const DsObjectManager::NotificationList& n) {
  std::lock_guard<std::mutex> hold(mutex);
  batches.emplace_back(kind, n);
  changed.notify_all();
}

void AccountRecorder::OnState(const std::u16string& state) {
  std::lock_guard<std::mutex> hold(mutex);
  states.push_back(state);
  changed.notify_all();
}

// Looks through the whole history, so a state recorded before the call counts too, and waiting for
// a second occurrence of the same state returns at once. The mutex is released while waiting,
// which lets OnState append. Call it off the application thread, or it holds up the very slot it
// waits for.
bool AccountRecorder::WaitForState(const std::u16string& state) {
  std::unique_lock<std::mutex> hold(mutex);
  return changed.wait_for(hold, ovtest::kWaitDeadline, [&] {
    return std::find(states.begin(), states.end(), state) != states.end();
  });
}

void AccountTest::SetUp() {
  // Nothing leaves the machine: until a test names its server, the services
  // are a closed loopback port over plain http, which account calls refuse.
  const std::u16string closed = Utf8ToWideString(ovtest::TestHttpServer::ClosedUrl("/v1.0/"));
  SetSettingOverride(u"Pyrrax", u"kServiceLogin", closed);
  SetSettingOverride(u"Pyrrax", u"kServiceSharing", closed);
  ovtest::RunOnAppThread([&] {
    profile.OpenSettings();
    // The key and the open database belong to the process, so both are dropped here to be taken
    // afresh from this test's profile.
    ForgetUserKeyForTesting();
    DsObjectDb::Instance().Reopen();
    ResetAccount();
    // Runs for every test; a name that is already registered keeps its first entry, so repeating
    // it changes nothing.
    RegisterDsObjectTypes();
    // Comes after ResetAccount, which raises the "not logged in" state; connected earlier, the
    // recorder would start with that entry.
    recorder.Connect();
  });
}

void AccountTest::TearDown() {
  // Lets the test's own leftover work finish while its settings and connections still stand.
  Flush();
  ovtest::RunOnAppThreadAndFlush([&] {
    recorder.disconnect_all();
    ResetAccount();
  });
  // Work queued by the reset runs here, before the overrides go.
  Flush();
  RemoveSettingOverrides(u"Pyrrax");
  // This fixture sets nothing in this group or the next two; they are cleared for tests that do.
  RemoveSettingOverrides(u"DsObjectDb");
  RemoveSettingOverrides(u"LmServerRequest");
  RemoveSettingOverrides(u"PollManager");
  RemoveSettingOverrides(kSiteHostsSettingsGroup);
  ovtest::RunOnAppThread([] {
    ForgetUserKeyForTesting();
    DsObjectDb::Instance().Reopen();
  });
}

// Replaces the closed port from SetUp. Without the trust setting the account calls would refuse
// this server as well, since it speaks plain http.
void AccountTest::UseServer(const ovtest::TestHttpServer& server) {
  const std::u16string prefix = Utf8ToWideString(server.Url("/v1.0/"));
  SetSettingOverride(u"Pyrrax", u"kServiceLogin", prefix);
  SetSettingOverride(u"Pyrrax", u"kServiceSharing", prefix);
  SetSettingOverride(kSiteHostsSettingsGroup, kTrustHttpKey, u"true");
}

void AccountTest::LogInAsUser5() {
  ovtest::RunOnAppThread([] {
    LoginStore store;
    store.userId = 5;
    store.sessionKey = u"sess";
    store.secretKey = u"secret";
    // Passes through the authorizing state first, as a real login would.
    LoginManager::Instance().SetState(kLoginStateAuthorizing);
    LoginManager::Instance().LoginSucceeded(store);
  });
}

void AccountTest::ResetAccount() {
  LoginManager::Instance().ResetForTesting();
  PollManager::Instance().Reset();
  PollManager::Instance().StopAndDisconnect();
  ContactManager::Instance().SetEnabled(false);
  MessageManager::Instance().SetEnabled(false);
  AttachmentManager::Instance().SetEnabled(false);
  CollectionManager::Instance().SetEnabled(false);
  // Held objects of a test that never logged in go too.
  LoginStateChanged()(kLoginStateNotLoggedIn);
}

// Store work may post to the application queue, and that may queue store work again. The second
// round covers one such round trip; a longer chain needs another Flush.
void AccountTest::Flush() {
  ovtest::FlushPool(GetStoreWorkerPool());
  ovtest::FlushQueue(ApplicationQueue());
  ovtest::FlushPool(GetStoreWorkerPool());
  ovtest::FlushQueue(ApplicationQueue());
}

// Polls every 2 ms. More requests than asked for also count, and a count of 0 succeeds at once.
bool WaitForRequests(const ovtest::TestHttpServer& server, const std::string& path, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + ovtest::kWaitDeadline;
  while (server.RequestsFor(path).size() < count) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The data goes in unescaped so that it can hold elements; callers escape any plain text
// themselves.
std::string ReplyXml(const std::string& data) {
  return "<?xml version=\"1.0\"?><Response><CorrelationId>7</CorrelationId><Data>" + data +
         "</Data></Response>";
}

// The message is not escaped either, and the envelope has no Data element.
std::string ErrorXml(int code, const std::string& message) {
  return "<?xml version=\"1.0\"?><Response><Errors><ErrorCode>" + std::to_string(code) +
         "</ErrorCode><ErrorString>" + message + "</ErrorString></Errors></Response>";
}

}  // namespace lumetra
