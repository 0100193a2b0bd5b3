/*
 * Converts text between UTF-8, CESU-8 and UTF-16 and folds ASCII case. Everything that reads UTF-8
 * goes through DecodeAt, which judges one sequence and says how far to advance, so the validator,
 * the single-sequence reader and the strict converter agree on what is well-formed. Decode and
 * Encode hold the conversion loops, and the public wrappers choose their strictness and, for
 * decoding, whether surrogates may pass. Encode joins surrogate pairs before it calls AppendUtf8,
 * while the CESU-8 writer hands over each unit unjoined.
 */
#include "platform/win32/text.h"

#include <cstdint>
#include <cstring>

namespace ovp {
namespace {

// A failed result still has a length of at least 1, so a loop that adds it always moves forward;
// cp is meaningful only when ok is true.
struct Sequence {
  size_t length;  // of the sequence, or of the maximal bad subpart (>= 1)
  bool ok;
  uint32_t cp;
};

// The sequence at |i| (< size). The second byte's range rules out overlong
// forms, values past U+10FFFF and, unless |surrogates| allows them as CESU-8
// does, the UTF-8 forms of surrogates. When the sequence is ill-formed its
// length is that of the longest prefix that could have begun a good one.
Sequence DecodeAt(std::string_view s, size_t i, bool surrogates) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80)
    return {1, true, lead};
  size_t length;
  uint32_t cp;
  uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they end in the
  // last branch with stray continuation bytes and F5 to FF, each a bad part of one byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    // E0 9F BF would spell U+07FF, which fits in two bytes, so the second byte must be at least
    // A0; ED A0 80 would be U+D800, hence the cap of 9F.
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED && !surrogates)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    // F0 8F BF BF would be U+FFFF, which fits in three bytes, and F4 90 80 80 would be U+110000,
    // past the last code point.
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    return {1, false, 0};
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= s.size())
      return {k, false, 0};
    const uint8_t b = byte(i + k);
    // The offending byte is not counted, so the caller reads it again as a possible lead: E2 82 41
    // yields a bad part of length 2, and then the letter A.
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
      return {k, false, 0};
    // Each continuation byte adds six bits: E2 82 AC goes from 02 to 82 to 20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {length, true, cp};
}

// UTF-8 (or CESU-8) to UTF-16; false at the first bad part unless |lossy|.
bool Decode(std::string_view utf8, std::u16string& out, bool lossy, bool surrogates) {
  // No sequence gives more units than it has bytes: the text is written in
  // one pass into that much room, then cut to what was written.
  out.clear();
  out.resize(utf8.size());
  char16_t* const begin = out.data();
  char16_t* to = begin;
  for (size_t i = 0; i < utf8.size();) {
    // Most text is ASCII: eight bytes at a time while no high bit is set.
    while (i + 8 <= utf8.size()) {
      uint64_t block;
      // The copy avoids an unaligned read. The mask tests the top bit of every byte, so byte order
      // doesn't matter.
      std::memcpy(&block, utf8.data() + i, 8);
      if (block & 0x8080808080808080u)
        break;
      for (int k = 0; k < 8; ++k)
        *to++ = static_cast<char16_t>(static_cast<uint8_t>(utf8[i + k]));
      i += 8;
    }
    if (i >= utf8.size())
      break;
    const uint8_t c = static_cast<uint8_t>(utf8[i]);
    // Takes the ASCII bytes the block loop left: those ahead of a non-ASCII byte in the same
    // block, and a tail shorter than eight.
    if (c < 0x80) {
      *to++ = c;
      ++i;
      continue;
    }
    const Sequence seq = DecodeAt(utf8, i, surrogates);
    if (seq.ok && seq.cp >= 0x10000) {
      // U+1F600 leaves F600 here, whose upper ten bits 3D give D83D and lower ten bits 200 give
      // DE00.
      const uint32_t cp = seq.cp - 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else if (seq.ok) {
      *to++ = static_cast<char16_t>(seq.cp);
    } else if (lossy) {
      *to++ = kReplacementCharacter;
    } else {
      out.clear();
      return false;
    }
    i += seq.length;
  }
  out.resize(to - begin);
  return true;
}

bool Encode(std::u16string_view text, std::string& out, bool lossy) {
  out.clear();
  // Every unit yields at least one byte, so this is a lower bound, exact for pure ASCII.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      // A run of ASCII goes over in one append.
      size_t end = i + 1;
      while (end < text.size() && text[end] < 0x80)
        ++end;
      const size_t at = out.size();
      out.resize(at + (end - i));
      for (size_t k = i; k < end; ++k)
        out[at + (k - i)] = static_cast<char>(text[k]);
      // Stops on the last unit of the run because the loop's own increment steps past it.
      i = end - 1;
      continue;
    }
    // A high surrogate without a low one after it consumes only itself, so the following unit is
    // still examined in its own right.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(c)) {
      if (!lossy) {
        out.clear();
        return false;
      }
      c = kReplacementCharacter;
    }
    AppendUtf8(out, c);
  }
  return true;
}

template <typename Char>
bool EqualsFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  // Folding ASCII never changes the length, so texts of different sizes cannot match.
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
      return false;
  }
  return true;
}

}  // namespace

// On a 0 return |cp| keeps its former value.
size_t DecodeUtf8Sequence(std::string_view utf8, size_t i, uint32_t& cp) {
  if (i >= utf8.size())
    return 0;
  const Sequence seq = DecodeAt(utf8, i, false);
  if (!seq.ok)
    return 0;
  cp = seq.cp;
  return seq.length;
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// The branches follow how many bits fit: 7, 11, 16, then 21. The value isn't checked, so the
// caller keeps it in range.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  return Decode(utf8, out, false, false);
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
  return Encode(text, out, false);
}

// Skips ASCII blocks as Decode does but writes nothing; empty text is well-formed.
bool IsWellFormedUtf8(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    while (i + 8 <= utf8.size()) {
      uint64_t block;
      std::memcpy(&block, utf8.data() + i, 8);
      if (block & 0x8080808080808080u)
        break;
      i += 8;
    }
    if (i >= utf8.size())
      break;
    const Sequence seq = DecodeAt(utf8, i, false);
    if (!seq.ok)
      return false;
    i += seq.length;
  }
  return true;
}

bool IsWellFormedUtf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
      ++i;
    else if (IsSurrogate(text[i]))
      return false;
  }
  return true;
}

std::u16string Utf8ToUtf16Lossy(std::string_view utf8) {
  std::u16string out;
  // The result can be ignored, since Decode returns false only when it isn't lossy.
  Decode(utf8, out, true, false);
  return out;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
  std::string out;
  Encode(text, out, true);
  return out;
}

std::string Utf16ToCesu8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // U+1F600, held as D83D DE00, becomes the six bytes ED A0 BD ED B8 80 instead of four.
  for (char16_t unit : text)
    AppendUtf8(out, unit);
  return out;
}

std::u16string Cesu8ToUtf16(std::string_view cesu8) {
  std::u16string out;
  // Each three-byte surrogate becomes one unit, so the halves of a pair end up adjacent and form
  // the pair again.
  Decode(cesu8, out, true, true);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  LowerAsciiInPlace(out);
  return out;
}

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string out(text);
  LowerAsciiInPlace(out);
  return out;
}

// Bytes from 80 up are left alone, so multi-byte UTF-8 sequences stay intact.
void LowerAsciiInPlace(std::string& text) {
  for (char& c : text)
    c = ToLowerAscii(c);
}

void LowerAsciiInPlace(std::u16string& text) {
  for (char16_t& c : text)
    c = ToLowerAscii(c);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return EqualsFolded(a, b);
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsFolded(a, b);
}

}  // namespace ovp
