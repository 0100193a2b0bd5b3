#pragma once

// Hex text of bytes and the SHA-256 digests the program names things and
// signs requests with (Crypto++). Any thread.

#include <string>
#include <string_view>

namespace lumetra {

// Two lower-case hex digits per byte, high nibble first.
std::u16string HexEncode(std::string_view bytes);
// SHA-256 of the UTF-8 form (an ill-formed text hashes as the empty one);
// the digests are empty when the crypto library cannot load.
std::u16string Sha256Hex(const std::u16string& text);
// The first 12 digits of Sha256Hex.
std::u16string ShortHash(const std::u16string& text);
std::u16string HmacSha256Hex(const std::u16string& key,
                             std::string_view message);

}  // namespace lumetra
