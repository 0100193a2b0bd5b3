#include "src/ie/update_signature.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <cryptopp/hex.h>
#include <cryptopp/xed25519.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"

namespace lumetra {
namespace {

// The whole file when it exists and is at most |cap| bytes.
bool ReadWholeFile(const std::u16string& path, uintmax_t cap, std::string& out) {
  const std::filesystem::path native(WideToUtf8String(path));
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(native, error);
  if (error || size > cap)
    return false;
  std::ifstream in(native, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

bool DecodePublicKey(std::string* key) {
  const std::string hex = WideToUtf8String(
      GetSettingValue(kUpdaterSettingsGroup, kUpdaterPublicKeySetting, u""));
  if (hex.size() != 2 * CryptoPP::ed25519PrivateKey::PUBLIC_KEYLENGTH ||
      hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  key->clear();
  CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(*key)));
  return key->size() == CryptoPP::ed25519PrivateKey::PUBLIC_KEYLENGTH;
}

}  // namespace

std::u16string UpdateSignaturePath(const std::u16string& package) {
  return package + kUpdateSignatureSuffix;
}

bool VerifyUpdatePackage(const std::u16string& package) {
  std::string key, signature, body;
  if (!DecodePublicKey(&key) ||
      !ReadWholeFile(UpdateSignaturePath(package), CryptoPP::ed25519PrivateKey::SIGNATURE_LENGTH,
                     signature) ||
      signature.size() != CryptoPP::ed25519PrivateKey::SIGNATURE_LENGTH ||
      !ReadWholeFile(package, kMaxUpdatePackageBytes, body))
    return false;
  try {
    CryptoPP::ed25519Verifier verifier(reinterpret_cast<const CryptoPP::byte*>(key.data()));
    return verifier.VerifyMessage(reinterpret_cast<const CryptoPP::byte*>(body.data()), body.size(),
                                  reinterpret_cast<const CryptoPP::byte*>(signature.data()),
                                  signature.size());
  } catch (const CryptoPP::Exception&) {
    return false;
  }
}

}  // namespace lumetra
