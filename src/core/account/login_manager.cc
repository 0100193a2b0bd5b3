/*
 * Runs the account session as a chain of calls driven by the service's replies. Login sets the
 * state to Authorizing and asks for a challenge; Authenticate answers it, and LoginSucceeded or
 * LoginFailed ends the attempt. relogin takes a shorter way with the stored keys and ends in
 * ReauthSucceeded. Both successes meet in EnterLoggedIn, which finds the own contact, changes the
 * state and starts polling. A Login made during another session is parked until LoggedOut or
 * LoginFailed calls StartPendingLogin.
 */
#include "src/core/account/login_manager.h"

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/account/contact_manager.h"
#include "src/core/account/lm_server_api.h"
#include "src/core/account/poll_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/http_request.h"
#include "src/core/app/storage.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/stats_log.h"

namespace lumetra {

namespace {

constexpr char16_t kUserGroup[] = u"User";
constexpr char16_t kLoggedInUserKey[] = u"LoggedInUser";
constexpr char16_t kMiscGroup[] = u"Misc";
constexpr char16_t kLoggedInAtLeastOnceKey[] = u"LoggedInAtLeastOnce";
constexpr char16_t kSessionHeader[] = u"Session";
constexpr char16_t kSignatureHeader[] = u"Signature";

void SetStoredValue(const char16_t* group, const char16_t* key, const std::u16string& value) {
  Storage::Instance().Set(Storage::kPrefs, group, key, value);
}

void LogLogin(UserActivityLog_LoginEvent_LoginEventType type) {
  SharedStatsLog::Instance().LogLoginEvent(type);
}

// Clears a secret held in memory.
void Wipe(std::u16string& secret) {
  std::fill(secret.begin(), secret.end(), u'\0');
  secret.clear();
}

}  // namespace

bool IsSecureAccountUrl(const std::u16string& url) {
  if (StartsWithNoCase(url, u"https://"))
    return true;
  return StartsWithNoCase(url, u"http://") &&
         GetSettingBool(kSiteHostsSettingsGroup, kTrustHttpKey, false);
}

signal1<const std::u16string&>& LoginStateChanged() {
  return LoginManager::Instance().stateChanged;
}

LoginManager& LoginManager::Instance() {
  static LoginManager* manager = new LoginManager;
  return *manager;
}

void LoginManager::SetState(const std::u16string& name) {
  DCHECK_ON_APPLICATION_THREAD();
  if (name == state)
    return;
  // Stored before the signal goes out, so a receiver that asks IsLoggedIn or GetStateName already
  // gets the new state.
  state = name;
  // A copy: a receiver may change the state again while it is told.
  const std::u16string announced = name;
  stateChanged(announced);
}

void LoginManager::ResetForTesting() {
  DCHECK_ON_APPLICATION_THREAD();
  userName.clear();
  Wipe(password);
  Wipe(loginStore.sessionKey);
  Wipe(loginStore.secretKey);
  loginStore.userId = 0;
  ownContact = 0;
  loginPending = false;
  pendingUserName.clear();
  Wipe(pendingPassword);
  SetState(kLoginStateNotLoggedIn);
}

bool LoginManager::IsLoggedOut() const {
  return state == kLoginStateNotLoggedIn || state == kLoginStateLoginFailed;
}

bool LoginManager::IsLoggedIn() const {
  return state == kLoginStateLoggedIn;
}

std::u16string LoginManager::UserDisplayName() const {
  ContactPtr contact = ContactManager::Instance().Find(ownContact);
  return contact ? contact->DisplayName() : std::u16string();
}

void LoginManager::Login(const std::u16string& user_name, const std::u16string& new_password) {
  DCHECK_ON_APPLICATION_THREAD();
  // An attempt still in Authorizing takes this way too. A further Login before the session has
  // ended overwrites the waiting name and password, so the latest one wins.
  if (!IsLoggedOut()) {
    // The session ends first. The login starts once that is done: from the
    // Logout reply (or its failure) on this thread, or at once when no
    // Logout could go out.
    loginPending = true;
    pendingUserName = user_name;
    Wipe(pendingPassword);
    pendingPassword = new_password;
    logout();
    return;
  }
  userName = user_name;
  Wipe(password);
  password = new_password;
  SetState(kLoginStateAuthorizing);
  // A challenge that cannot go out is never answered: the login fails now
  // rather than authorizing for ever.
  if (!LmServerApi::Instance().Challenge())
    LoginFailed();
}

void LoginManager::StartPendingLogin() {
  if (!loginPending)
    return;
  // Cleared before Login runs: a Login that fails at once comes back here through LoginFailed and
  // must find nothing waiting, or it would start again without end.
  loginPending = false;
  std::u16string name = std::move(pendingUserName);
  std::u16string secret = std::move(pendingPassword);
  pendingUserName.clear();
  pendingPassword.clear();
  Login(name, secret);
  Wipe(secret);
}

std::u16string LoginManager::AuthenticationAnswer(const std::u16string& user_name,
                                                  const std::u16string& password,
                                                  const std::u16string& challenge) {
  std::u16string lowered = user_name;
  ToLowerWide(lowered);
  // Only the user name is lowered; password and challenge keep their case. For "Ann", password p
  // and challenge c the hashed text is "ann:", the hex digest of p, then ":c".
  return Sha256Hex(lowered + u":" + Sha256Hex(password) + u":" + challenge);
}

void LoginManager::Authenticate(const std::u16string& challenge) {
  DCHECK_ON_APPLICATION_THREAD();
  // Computed first, since the password is wiped below; a further challenge needs a new Login to
  // store the password again.
  const std::u16string answer = AuthenticationAnswer(userName, password, challenge);
  LmServerApi::Instance().Authenticate(challenge, userName, answer);
  Wipe(password);
}

void LoginManager::LoginSucceeded(const LoginStore& store) {
  DCHECK_ON_APPLICATION_THREAD();
  if (store.IsComplete()) {
    loginStore.userId = store.userId;
    loginStore.sessionKey = store.sessionKey;
    loginStore.secretKey = store.secretKey;
    DsObjectDb::Instance().SaveLogin(loginStore);
  }
  EnterLoggedIn();
  SetStoredValue(kUserGroup, kLoggedInUserKey, userName);
  userName.clear();
  SharedStatsLog::Instance().RecordFeatureUse(UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLogin);
  LogLogin(UserActivityLog_LoginEvent_LoginEventType_kLoginEventLogin);
}

void LoginManager::EnterLoggedIn() {
  ContactManager& contacts = ContactManager::Instance();
  // The contact is added first so that LocalIdOf can find it, and ownContact is set before the
  // state change, whose receivers may ask for the display name.
  contacts.AddSelfContact(loginStore.userId);
  ownContact = contacts.LocalIdOf(loginStore.userId);
  SetStoredValue(kMiscGroup, kLoggedInAtLeastOnceKey, u"true");
  SetState(kLoginStateLoggedIn);
  // Has to follow SetState, because PollManager begins its work only when IsLoggedIn is true.
  PollManager::Instance().Start();
}

void LoginManager::ReauthSucceeded(const std::u16string& session_key) {
  DCHECK_ON_APPLICATION_THREAD();
  LogLogin(UserActivityLog_LoginEvent_LoginEventType_kLoginEventRelogin);
  if (!session_key.empty() && loginStore.userId != 0 && !loginStore.secretKey.empty()) {
    loginStore.sessionKey = session_key;
    DsObjectDb::Instance().SaveLogin(loginStore);
  }
  EnterLoggedIn();
}

void LoginManager::LoginFailed() {
  DCHECK_ON_APPLICATION_THREAD();
  LogLogin(UserActivityLog_LoginEvent_LoginEventType_kLoginEventFailure);
  SetStoredValue(kUserGroup, kLoggedInUserKey, u"");
  userName.clear();
  Wipe(password);
  ClearKeys();
  SetState(kLoginStateLoginFailed);
  // Comes last, because Login would park its request again unless the state counts as logged out,
  // which SetState has just arranged.
  StartPendingLogin();
}

// Keeps the user id and saves it with empty keys, so a relogin that loads this entry finds no keys
// and stops. Without a user id nothing is saved.
void LoginManager::ClearKeys() {
  Wipe(loginStore.sessionKey);
  Wipe(loginStore.secretKey);
  if (loginStore.userId != 0)
    DsObjectDb::Instance().SaveLogin(loginStore);
}

void LoginManager::logout() {
  DCHECK_ON_APPLICATION_THREAD();
  LogLogin(UserActivityLog_LoginEvent_LoginEventType_kLoginEventLogout);
  SetStoredValue(kUserGroup, kLoggedInUserKey, u"");
  // Also drops the signal connection, so LoggedOut has to call Reset itself; the next
  // EnterLoggedIn connects again through Start.
  PollManager::Instance().StopAndDisconnect();
  // A Logout that cannot go out is never answered: the session ends here,
  // as the person asked, instead of staying on for ever.
  if (!LmServerApi::Instance().Logout())
    LoggedOut(true);
}

void LoginManager::LoggedOut(bool clear_keys) {
  DCHECK_ON_APPLICATION_THREAD();
  if (clear_keys)
    ClearKeys();
  PollManager::Instance().Reset();
  SetState(kLoginStateNotLoggedIn);
  StartPendingLogin();
}

void LoginManager::relogin() {
  DCHECK_ON_APPLICATION_THREAD();
  ++restoreCount;
  // Passing false keeps the keys. The state goes through "Not Logged In" first, and it stays there
  // when the load below yields no pair of keys.
  if (state == kLoginStateLoggedIn)
    LoggedOut(false);
  DsObjectDb::Instance().LoadLogin(loginStore);
  if (loginStore.sessionKey.empty() || loginStore.secretKey.empty())
    return;
  SetState(kLoginStateAuthorizing);
  // The stored keys stay for a later try; only the state goes back.
  if (!LmServerApi::Instance().Reauthenticate())
    SetState(kLoginStateNotLoggedIn);
}

void LoginManager::LoginFromScript(const std::u16string& user_id,
                                   const std::u16string& session_key,
                                   const std::u16string& secret_key) {
  DCHECK_ON_APPLICATION_THREAD();
  LoginStore handed;
  handed.userId = ParseInt64Id(user_id);
  handed.sessionKey = session_key;
  handed.secretKey = secret_key;
  if (handed.IsComplete()) {
    loginStore = handed;
    DsObjectDb::Instance().SaveLogin(loginStore);
  }
  PollManager::Instance().Reset();
  SetState(kLoginStateNotLoggedIn);
}

// The checks come before the first header is set, so a false result leaves the request's headers
// untouched. The request must already have its URL, and |body| must be the exact bytes that are
// sent, since the signature covers them.
bool LoginManager::AddSessionSignature(HttpRequest* request, const std::string& body) const {
  if (!request || loginStore.sessionKey.empty() || loginStore.secretKey.empty())
    return false;
  // The session travels over https only (plain http where the setting that
  // trusts it allows, for the loopback server), whoever signs a request.
  std::u16string url;
  if (!request->GetUrl(&url) || !IsSecureAccountUrl(url))
    return false;
  const std::u16string signature = HmacSha256Hex(loginStore.secretKey, body);
  request->SetRequestHeader(kSessionHeader, loginStore.sessionKey);
  request->SetRequestHeader(kSignatureHeader, signature);
  return true;
}

}  // namespace lumetra
