#pragma once

// The account's login state. The state names are the system's own texts;
// every change is announced on stateChanged with the new name. This first
// form holds the state only; the account exchanges come with the account
// subsystem, which drives SetState.
//
// Threading: the application thread only; the signal runs there.

#include <cstdint>
#include <string>

#include "src/core/app/signals.h"

namespace lumetra {

inline constexpr char16_t kLoginStateNotLoggedIn[] = u"Not Logged In";
inline constexpr char16_t kLoginStateCreatingAnonymous[] = u"Creating Anonymous Account";
inline constexpr char16_t kLoginStateAuthorizing[] = u"Authorizing";
inline constexpr char16_t kLoginStateLoggedIn[] = u"Logged In";
inline constexpr char16_t kLoginStateLoginFailed[] = u"Login Failed";

class LoginManager {
 public:
  static LoginManager& Instance();

  const std::u16string& GetStateName() const { return stateName; }
  // Emits stateChanged when the name differs from the current one.
  void SetState(const std::u16string& name);
  // Drops a signed-in session to "Not Logged In"; reading the stored login
  // and authorising again come with the account exchanges. Counted, so the
  // first wall window's restore can be seen.
  void RestoreSession();
  // "Not Logged In" or "Login Failed".
  bool IsLoggedOut() const {
    return stateName == kLoginStateNotLoggedIn || stateName == kLoginStateLoginFailed;
  }
  // Back to "Not Logged In"; the logout request to the service and the
  // stored user come with the account exchanges.
  void Logout();
  int32_t restore_count() const { return restoreCount; }
  // A login with the name and password as typed: the state goes
  // "Authorizing" until the account exchange answers. Only the name is
  // kept; the password is handed on and never stored.
  void Login(const std::u16string& user_name, const std::u16string& password);
  const std::u16string& login_user() const { return loginUser; }
  // A web login handed over by a trusted page's script: the user is being
  // authorised with the session it names. The keys are held in memory
  // only, for the account exchange that checks them.
  void LoginFromScript(const std::u16string& user_id, const std::u16string& session_key,
                       const std::u16string& secret_key);
  const std::u16string& script_login_user() const { return scriptLoginUser; }

  signal1<const std::u16string&> stateChanged;

 private:
  LoginManager() = default;
  std::u16string stateName = kLoginStateNotLoggedIn;
  int32_t restoreCount = 0;
  std::u16string scriptLoginUser;
  std::u16string loginUser;
  std::u16string scriptSessionKey;
  std::u16string scriptSecretKey;
};

}  // namespace lumetra
