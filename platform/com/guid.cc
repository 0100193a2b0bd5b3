/*
 * Converts GUIDs to and from braced text and makes random ones. One template formats and another
 * parses for both char and char16_t; the public functions check their arguments and go through
 * these. Text that does not parse gives no value, so a partly filled GUID does not get out.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <random>

namespace ovp {
namespace {

// 32 hex digits, 4 dashes and 2 braces. The terminator is not counted, so a buffer needs 39
// characters.
constexpr size_t kGuidTextLength = 38;  // braces included

template <typename Char>
std::basic_string<Char> Format(const GUID& g) {
  char buf[kGuidTextLength + 1];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // The text is ASCII, so copying it character by character also widens it to UTF-16.
  return std::basic_string<Char>(buf, buf + kGuidTextLength);
}

// Taking char32_t serves both text widths; a negative char turns into a huge value and falls
// through to -1.
int HexValue(char32_t c) {
  if (c >= '0' && c <= '9')
    return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<int>(c - 'A' + 10);
  return -1;
}

template <typename Char>
std::optional<GUID> Parse(std::basic_string_view<Char> text) {
  if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}')
    return std::nullopt;
  // Positions of the dashes inside the braces.
  auto is_dash = [](size_t i) { return i == 9 || i == 14 || i == 19 || i == 24; };
  uint8_t bytes[16];
  size_t n = 0;
  int high = -1;
  // Walks the 36 characters between the braces: 4 dashes and 32 digits, which fill exactly 16
  // bytes. |high| keeps the first digit of a pair, so '6' then 'A' stores 0x6A.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (is_dash(i)) {
      if (text[i] != '-')
        return std::nullopt;
      continue;
    }
    int v = HexValue(static_cast<char32_t>(text[i]));
    if (v < 0)
      return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      bytes[n++] = static_cast<uint8_t>(high << 4 | v);
      high = -1;
    }
  }
  GUID g;
  // The text has the most significant byte first, so shifts build the integers whatever the host's
  // byte order: 6A 1E 0C 53 gives 0x6A1E0C53.
  g.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
            static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(g.Data4, bytes + 8, 8);
  return g;
}

}  // namespace

std::string GuidToString(const GUID& guid) {
  return Format<char>(guid);
}

std::u16string GuidToU16String(const GUID& guid) {
  return Format<char16_t>(guid);
}

std::optional<GUID> ParseGuid(std::string_view text) {
  return Parse(text);
}

std::optional<GUID> ParseGuid(std::u16string_view text) {
  return Parse(text);
}

}  // namespace ovp

int StringFromGUID2(REFGUID guid, LPOLESTR out, int max) {
  if (!out || max < static_cast<int>(ovp::kGuidTextLength + 1))
    return 0;
  std::u16string text = ovp::GuidToU16String(guid);
  std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
  out[text.size()] = 0;
  return static_cast<int>(text.size() + 1);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!out)
    return E_INVALIDARG;
  if (!text)
    return CO_E_CLASSSTRING;
  std::optional<GUID> g = ovp::ParseGuid(std::u16string_view(text));
  if (!g)
    return CO_E_CLASSSTRING;
  *out = *g;
  return S_OK;
}

HRESULT CoCreateGuid(GUID* out) {
  if (!out)
    return E_INVALIDARG;
  // The system's random source: these ids name installations and sessions.
  std::random_device source;
  uint8_t bytes[16];
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = source();
    std::memcpy(bytes + i, &r, 4);
  }
  std::memcpy(out, bytes, 16);
  // Sets the version bits, then the variant bits: a Data3 of 0xABCD becomes 0x4BCD, and a Data4[0]
  // of 0xFF becomes 0xBF.
  out->Data3 = static_cast<uint16_t>((out->Data3 & 0x0FFF) | 0x4000);
  out->Data4[0] = static_cast<uint8_t>((out->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}
