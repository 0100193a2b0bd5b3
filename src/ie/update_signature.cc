/*
 * Decides whether an update package may be used, by checking a detached signature against a public
 * key. ReadVerifiedUpdatePackage loads the signature and then the package, and passes both to
 * VerifyUpdateBytes, which decodes the key on each call and asks the crypto library. A failure at
 * any step ends in refusal, with no reason given to the caller. The path and URL helpers only work
 * out where the signature is found.
 */
#include "src/ie/update_signature.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "src/core/app/crypto_library.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"

namespace lumetra {
namespace {

constexpr size_t kPublicKeySize = 32;
constexpr size_t kSignatureSize = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole file when it exists and is at most |cap| bytes.
bool ReadWholeFile(const std::u16string& path, uintmax_t cap, std::string& out) {
  const std::filesystem::path native(WideToUtf8String(path));
  std::error_code error;
  // The size is checked before anything is read, so an oversized file costs no memory. The
  // error-code overload reports a missing file without throwing.
  const uintmax_t size = std::filesystem::file_size(native, error);
  if (error || size > cap)
    return false;
  std::ifstream in(native, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

#ifndef OV_UPDATE_PUBLIC_KEY
#define OV_UPDATE_PUBLIC_KEY ""
#endif
// The release's own key: a public key, so no secret is built in.
constexpr char16_t kBuiltInPublicKey[] = u"" OV_UPDATE_PUBLIC_KEY;

bool DecodePublicKey(std::string* key) {
  const std::string hex = WideToUtf8String(
      GetSettingValue(kUpdaterSettingsGroup, kUpdaterPublicKeySetting, kBuiltInPublicKey));
  // Exactly 64 digits are required, which also keeps hex[i + 1] in range in the loop.
  if (hex.size() != 2 * kPublicKeySize)
    return false;
  key->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0)
      return false;
    // Two digits make one byte: "a3" gives 10 << 4 | 3, which is 163. On a bad digit the key is
    // left partly filled, so it may be used only after a true result.
    key->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

}  // namespace

std::u16string UpdateSignaturePath(const std::u16string& package) {
  return package + kUpdateSignatureSuffix;
}

std::u16string UpdateSignatureUrl(const std::u16string& url) {
  Url parsed(url);
  if (!(EqualsNoCase(parsed.scheme(), u"http") || EqualsNoCase(parsed.scheme(), u"https")) ||
      !parsed.has_authority() || parsed.authority().empty())
    return {};
  // The suffix goes on the path, not on the end of the text, so "/p.cab?v=2#top" becomes
  // "/p.cab.sig?v=2".
  parsed.set_path(parsed.path() + kUpdateSignatureSuffix);
  parsed.clear_fragment();
  return parsed.ToString();
}

bool VerifyUpdateBytes(const std::string& package, const std::string& signature) {
  std::string key;
  // The verifier gets bare pointers for key and signature, with no lengths, so both sizes must be
  // settled here: 32 bytes by the decoder, 64 by this test.
  if (!DecodePublicKey(&key) || signature.size() != kSignatureSize)
    return false;
  const CryptoApi* crypto = Crypto();
  // Without a crypto library the answer is false, never an unchecked pass.
  return crypto && crypto->Ed25519Verify(reinterpret_cast<const unsigned char*>(key.data()),
                                         package.data(), package.size(),
                                         reinterpret_cast<const unsigned char*>(signature.data()));
}

std::optional<std::string> ReadVerifiedUpdatePackage(const std::u16string& package) {
  std::string signature, body;
  // The signature is read first, so a missing one is noticed before the large read. Its cap is the
  // exact signature size: a longer file fails here, a shorter one in VerifyUpdateBytes.
  if (!ReadWholeFile(UpdateSignaturePath(package), kSignatureSize, signature) ||
      !ReadWholeFile(package, kMaxUpdatePackageBytes, body) || !VerifyUpdateBytes(body, signature))
    return std::nullopt;
  return body;
}

}  // namespace lumetra
