#pragma once

// The check an update package must pass before anything is unpacked: a
// detached Ed25519 signature (64 raw bytes, in the package's path + ".sig")
// over the whole package, made with the key whose public half is the
// setting "Updater"/"PublicKey" (64 hex digits). No key set, a bad key, a
// missing or malformed signature, or a package above the size cap: refused.
//
// Threading: any thread.

#include <cstdint>
#include <string>

namespace lumetra {

inline constexpr char16_t kUpdaterSettingsGroup[] = u"Updater";
inline constexpr char16_t kUpdaterPublicKeySetting[] = u"PublicKey";
inline constexpr char16_t kUpdateSignatureSuffix[] = u".sig";
// Packages are small; anything larger is not read into memory at all.
inline constexpr uintmax_t kMaxUpdatePackageBytes = 256u << 20;

// The signature file of |package|.
std::u16string UpdateSignaturePath(const std::u16string& package);
bool VerifyUpdatePackage(const std::u16string& package);

}  // namespace lumetra
