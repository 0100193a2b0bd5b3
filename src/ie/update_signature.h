#pragma once

// The check an update package must pass before anything is unpacked: a
// detached Ed25519 signature (64 raw bytes, in the package's path + ".sig")
// over the whole package, made with the key whose public half is the
// setting "Updater"/"PublicKey" (64 hex digits), whose default is the
// release's key built in (ORVELLA_UPDATE_PUBLIC_KEY at configure time; none
// unless a release sets it). No key, a bad key, a missing or malformed
// signature, or a package above the size cap: refused.
//
// Threading: any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace lumetra {

inline constexpr char16_t kUpdaterSettingsGroup[] = u"Updater";
inline constexpr char16_t kUpdaterPublicKeySetting[] = u"PublicKey";
inline constexpr char16_t kUpdateSignatureSuffix[] = u".sig";
// Packages are small; anything larger is not read into memory at all.
inline constexpr uintmax_t kMaxUpdatePackageBytes = 256u << 20;

// The signature file of |package|.
std::u16string UpdateSignaturePath(const std::u16string& package);
// Where the signature of the package at |url| is served: ".sig" after the
// URL's path, its query kept and its fragment (never sent) dropped; empty
// for a URL that is not http(s).
std::u16string UpdateSignatureUrl(const std::u16string& url);
// The package's bytes, read once, when its signature verifies over exactly
// those bytes; nothing otherwise. What is unpacked is what was checked.
std::optional<std::string> ReadVerifiedUpdatePackage(const std::u16string& package);
// The check itself, over bytes at hand and a signature's 64 bytes.
bool VerifyUpdateBytes(const std::string& package, const std::string& signature);

}  // namespace lumetra
