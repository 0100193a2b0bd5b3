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
  int32_t restore_count() const { return restoreCount; }

  signal1<const std::u16string&> stateChanged;

 private:
  LoginManager() = default;
  std::u16string stateName = kLoginStateNotLoggedIn;
  int32_t restoreCount = 0;
};

}  // namespace lumetra
