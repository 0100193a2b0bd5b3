#pragma once

// The signed-in user of the account service: the login state, the user id
// and the session key and secret key that sign every data request. It runs
// the challenge-response login, restores a stored session when the first
// wall view opens (relogin), logs out, takes over a session that a page
// hands to the scripting object, and announces every change of state on
// LoginStateChanged. The password is kept only until the Authenticate
// request is built; neither it nor the keys are ever logged.
//
// Threading: the application thread only; LoginStateChanged's receivers
// run synchronously inside SetState.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/account/ds_object_db.h"
#include "src/core/account/login_state.h"
#include "src/core/app/signals.h"

namespace lumetra {

class HttpRequest;

// Whether account calls and session headers may use |url|: https, or plain
// http where the setting that trusts it (tests, the loopback server) allows.
bool IsSecureAccountUrl(const std::u16string& url);

class LoginManager {
 public:
  static LoginManager& Instance();

  // Ends a current session first, then runs Challenge and Authenticate.
  void Login(const std::u16string& user_name, const std::u16string& password);
  // Sends Auth/Logout; the state changes when its reply arrives.
  void logout();
  // Restores the stored session with Auth/Reauthenticate, when both keys
  // are stored.
  void relogin();
  // A session handed over by a page: taken when complete, then the state
  // becomes "Not Logged In" until the next relogin takes it up.
  void LoginFromScript(const std::u16string& user_id, const std::u16string& session_key,
                       const std::u16string& secret_key);

  // Service replies (LmServerApi).
  void Authenticate(const std::u16string& challenge);
  void LoginSucceeded(const LoginStore& store);
  void ReauthSucceeded(const std::u16string& session_key);
  void LoginFailed();
  void LoggedOut(bool clear_keys);

  // The answer to a challenge: SHA-256 of the user name with A-Z lowered,
  // ":", the password's SHA-256 and ":" with the challenge.
  static std::u16string AuthenticationAnswer(const std::u16string& user_name,
                                             const std::u16string& password,
                                             const std::u16string& challenge);

  // Sets "Session" and "Signature" (HMAC-SHA-256 of |body| with the secret
  // key) on |request|; false, with nothing set, without both keys.
  bool AddSessionSignature(HttpRequest* request, const std::string& body) const;

  bool IsLoggedOut() const;
  bool IsLoggedIn() const;
  // The own contact's display name; empty without one.
  std::u16string UserDisplayName() const;

  const std::u16string& GetStateName() const { return state; }
  // The name of the latest login, as typed.
  const std::u16string& login_user() const { return userName; }
  const LoginStore& login_store() const { return loginStore; }
  int64_t own_contact() const { return ownContact; }
  // relogin calls so far.
  int32_t restore_count() const { return restoreCount; }

  // Sets the state and emits LoginStateChanged when it differs.
  void SetState(const std::u16string& name);
  // Back to a fresh process's manager: no user, no keys, "Not Logged In".
  void ResetForTesting();

  // The process-wide state signal (also LoginStateChanged()).
  signal1<const std::u16string&> stateChanged;

 private:
  LoginManager() = default;
  void EnterLoggedIn();
  void ClearKeys();
  // Begins the login that waited for the Logout reply.
  void StartPendingLogin();

  std::u16string userName;
  std::u16string password;
  std::u16string state = kLoginStateNotLoggedIn;
  LoginStore loginStore;
  int64_t ownContact = 0;
  int32_t restoreCount = 0;
  // A login asked for while a session was still being ended.
  bool loginPending = false;
  std::u16string pendingUserName;
  std::u16string pendingPassword;
};

}  // namespace lumetra
