#pragma once

// Per-user protection of the secrets the program keeps on disk (the session
// and secret keys of the login row): AES-256-GCM under a random key of the
// user's own, kept in a file only the user may read (0600) in the product
// data folder and made on first use. Protected text is Base64 of nonce,
// cipher text and tag, so a stored value that was not protected here (or
// that was changed) never decrypts.
//
// Threading: any thread; the key is read or made once under a lock.

#include <optional>
#include <string>

namespace lumetra {

inline constexpr char16_t kUserKeyFileName[] = u"orvella_user.key";

// The protected form of |text|; empty when no user key can be had.
std::u16string ProtectUserData(const std::u16string& text);
// The text |data| protects, or nothing when it is not a value that
// ProtectUserData made with this user's key.
std::optional<std::u16string> UnprotectUserData(const std::u16string& data);
// Forgets the key read into memory (tests that change the user).
void ForgetUserKeyForTesting();

}  // namespace lumetra
