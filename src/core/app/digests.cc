#include "src/core/app/digests.h"

#include <cryptopp/filters.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

#include "src/core/app/utf.h"

namespace lumetra {

std::u16string HexEncode(std::string_view bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

std::u16string Sha256Hex(const std::u16string& text) {
  const std::string utf8 = WideToUtf8String(text);
  CryptoPP::SHA256 hash;
  std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
  hash.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                       reinterpret_cast<const CryptoPP::byte*>(utf8.data()),
                       utf8.size());
  return HexEncode(digest);
}

std::u16string ShortHash(const std::u16string& text) {
  return Sha256Hex(text).substr(0, 12);
}

std::u16string HmacSha256Hex(const std::u16string& key,
                             std::string_view message) {
  const std::string utf8_key = WideToUtf8String(key);
  CryptoPP::HMAC<CryptoPP::SHA256> hmac(
      reinterpret_cast<const CryptoPP::byte*>(utf8_key.data()),
      utf8_key.size());
  std::string digest(CryptoPP::HMAC<CryptoPP::SHA256>::DIGESTSIZE, '\0');
  hmac.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                       reinterpret_cast<const CryptoPP::byte*>(message.data()),
                       message.size());
  return HexEncode(digest);
}

}  // namespace lumetra
