#pragma once

// The login state names and the process-wide signal that announces every
// change of state with the new name. LoginManager owns the state; the
// object managers, the poll manager and the panels follow the signal.
//
// Threading: the signal is emitted on the application thread only, and its
// receivers connect and disconnect there.

#include <string>

#include "src/core/app/signals.h"

namespace lumetra {

inline constexpr char16_t kLoginStateNotLoggedIn[] = u"Not Logged In";
inline constexpr char16_t kLoginStateCreatingAnonymous[] = u"Creating Anonymous Account";
inline constexpr char16_t kLoginStateAuthorizing[] = u"Authorizing";
inline constexpr char16_t kLoginStateLoggedIn[] = u"Logged In";
inline constexpr char16_t kLoginStateLoginFailed[] = u"Login Failed";

// Defined with LoginManager.
signal1<const std::u16string&>& LoginStateChanged();

}  // namespace lumetra
