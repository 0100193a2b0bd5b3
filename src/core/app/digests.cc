/*
 * Digests bytes with the loaded crypto library, turning text into UTF-8 first, and writes the
 * result as hex. With no library or a failed call the answer is an empty string, which callers
 * must tell from a digest.
 */
#include "src/core/app/digests.h"

#include "src/core/app/crypto_library.h"
#include "src/core/app/utf.h"

namespace lumetra {

namespace {
constexpr size_t kDigestSize = 32;
}  // namespace

std::u16string HexEncode(std::string_view bytes) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xAF would be negative and index before the table;
    // unsigned, it gives 10 and 15, "af".
    const unsigned char c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

std::u16string Sha256Hex(const std::u16string& text) {
  const std::string utf8 = WideToUtf8String(text);
  unsigned char digest[kDigestSize];
  const CryptoApi* crypto = Crypto();
  if (!crypto || !crypto->Sha256(utf8.data(), utf8.size(), digest))
    return {};
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::u16string ShortHash(const std::u16string& text) {
  // An empty digest stays empty, as substr from 0 is allowed on an empty string.
  return Sha256Hex(text).substr(0, 12);
}

std::u16string HmacSha256Hex(const std::u16string& key,
                             std::string_view message) {
  const std::string utf8_key = WideToUtf8String(key);
  unsigned char digest[kDigestSize];
  const CryptoApi* crypto = Crypto();
  if (!crypto ||
      !crypto->HmacSha256(utf8_key.data(), utf8_key.size(), message.data(), message.size(), digest))
    return {};
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace lumetra
