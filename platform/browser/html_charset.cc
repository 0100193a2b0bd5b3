/*
 * Picks a page's encoding by trying candidates in a fixed order and takes the first that converts.
 * DecodeHtmlBytes drives it: a byte-order mark, then the caller's declared label, then the one
 * PrescanForMeta finds in the markup, then the bytes themselves. Convert does the decoding with
 * ICU, through UTF-16, and its failure is what moves the search on to the next candidate, so an
 * unknown label costs nothing but a try. CharsetFromContentType stands apart: a caller runs it on
 * the response header first and passes its result in as the declared label. No state is shared
 * between calls.
 */
#include "platform/browser/html_charset.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <unicode/ucnv.h>

#include "platform/win32/text.h"

namespace ovp {
namespace {

// How far into the page a <meta> charset is looked for.
constexpr size_t kPrescanBytes = 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Browsers read these labels as windows-1252, a superset of each.
std::string CanonicalLabel(std::string_view label) {
  // Trimming comes before the quote test, so quotes inside outer blanks are still seen at the
  // ends: " 'Latin1' " becomes 'latin1' in quotes, then latin1, then windows-1252.
  std::string name = LowerAscii(TrimSpace(label));
  // The length test keeps size() - 2 from wrapping round when the label is a lone quote.
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) {
    name = name.substr(1, name.size() - 2);
  }
  static const char* const kWestern[] = {"iso-8859-1", "iso8859-1", "latin1", "l1",
                                         "us-ascii",   "ascii",     "cp1252", "x-cp1252",
                                         "windows-1252", "x-user-defined", "iso_8859-1"};
  for (const char* western : kWestern) {
    if (name == western) return "windows-1252";
  }
  if (name == "utf8" || name == "unicode-1-1-utf-8") return "utf-8";
  // A name not listed here goes on unchanged; whether it means anything is left to ucnv_open in
  // Convert.
  return name;
}

// The value after "charset" in a content attribute, as the HTML standard
// extracts it.
std::string CharsetFromMetaContent(std::string_view content) {
  std::string lower = LowerAscii(content);
  size_t at = 0;
  for (;;) {
    // For "text/html; charset=koi8-r" the word is found at 11, the equals sign at 18, and the
    // result is koi8-r. The word without an equals sign after it is passed over and the search
    // goes on behind it.
    at = lower.find("charset", at);
    if (at == std::string::npos) return {};
    size_t i = at + 7;
    while (i < lower.size() && IsSpace(lower[i])) ++i;
    if (i >= lower.size() || lower[i] != '=') {
      at += 7;
      continue;
    }
    ++i;
    while (i < lower.size() && IsSpace(lower[i])) ++i;
    if (i >= lower.size()) return {};
    if (lower[i] == '"' || lower[i] == '\'') {
      const char quote = lower[i];
      const size_t end = lower.find(quote, i + 1);
      // An opening quote that is never closed yields no charset at all, not the rest of the text.
      if (end == std::string::npos) return {};
      return lower.substr(i + 1, end - i - 1);
    }
    size_t end = i;
    while (end < lower.size() && !IsSpace(lower[end]) && lower[end] != ';') ++end;
    return lower.substr(i, end - i);
  }
}

// Reads one attribute of a tag at `i`; false at the end of the tag.
bool NextAttribute(std::string_view text, size_t& i, std::string& name, std::string& value) {
  while (i < text.size() && (IsSpace(text[i]) || text[i] == '/')) ++i;
  if (i >= text.size() || text[i] == '>') return false;
  name.clear();
  value.clear();
  while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
         text[i] != '/') {
    name += ToLowerAscii(text[i++]);
  }
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return true;
  ++i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
    const char quote = text[i++];
    while (i < text.size() && text[i] != quote) value += text[i++];
    if (i < text.size()) ++i;
  } else {
    while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') value += text[i++];
  }
  return true;
}

// Walks the head by hand, without a parser, since the text cannot be parsed before its encoding is
// known. The first meta tag that yields a charset wins; tags without one are stepped over.
std::string PrescanForMeta(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min(bytes.size(), kPrescanBytes));
  const std::string lower = LowerAscii(head);
  size_t i = 0;
  while (i < lower.size()) {
    // Comments are skipped whole, so a meta tag commented out does not count. One still open at
    // the end of the head ends the search.
    if (lower.compare(i, 4, "<!--") == 0) {
      const size_t end = lower.find("-->", i + 4);
      if (end == std::string::npos) return {};
      i = end + 3;
      continue;
    }
    // The character after the name must be a blank or a slash, or a tag such as <metadata> would
    // match.
    if (lower.compare(i, 5, "<meta") == 0 && i + 5 < lower.size() &&
        (IsSpace(lower[i + 5]) || lower[i + 5] == '/')) {
      size_t at = i + 5;
      std::string name, value, charset, content;
      bool http_equiv = false;
      while (NextAttribute(lower, at, name, value)) {
        if (name == "charset" && charset.empty()) charset = value;
        if (name == "http-equiv" && TrimSpace(value) == "content-type") http_equiv = true;
        if (name == "content" && content.empty()) content = value;
      }
      // The content attribute counts only along with http-equiv="content-type", and only when the
      // tag has no charset attribute. The test waits until all attributes are read because they
      // may come in either order.
      if (charset.empty() && http_equiv) charset = CharsetFromMetaContent(content);
      if (!charset.empty()) {
        std::string label = CanonicalLabel(charset);
        // A page cannot be in UTF-16 if its markup was readable as ASCII.
        if (label.rfind("utf-16", 0) == 0) label = "utf-8";
        return label;
      }
      i = at;
      continue;
    }
    ++i;
  }
  return {};
}

// False means that this label could not be used (ICU does not know it, or the conversion failed)
// and the caller should try its next candidate. Bad bytes alone are not a failure: ICU's
// converters substitute them by default.
bool Convert(std::string_view bytes, const std::string& label, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(label.c_str(), &status),
                                                               ucnv_close);
  if (U_FAILURE(status) || !converter) return false;
  if (bytes.size() > static_cast<size_t>(INT_MAX / 2)) return false;
  // Two UTF-16 units for each byte and two more: 10 bytes get 22. ICU reports a buffer that is too
  // short as a failure, which would make a good label look unusable.
  std::u16string wide(bytes.size() * 2 + 2, u'\0');
  status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                    static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return false;
  wide.resize(static_cast<size_t>(length));
  // Converters whose own substitute is the SUB control use it for bad bytes.
  std::replace(wide.begin(), wide.end(), u'\x1A', u'\uFFFD');
  return Utf16ToUtf8(wide, out);
}

}  // namespace

std::string CharsetFromContentType(std::string_view content_type) {
  const size_t semicolon = content_type.find(';');
  if (semicolon == std::string_view::npos) return {};
  std::string params = LowerAscii(content_type.substr(semicolon + 1));
  size_t at = params.find("charset");
  while (at != std::string::npos) {
    size_t i = at + 7;
    while (i < params.size() && IsSpace(params[i])) ++i;
    if (i < params.size() && params[i] == '=') {
      // With `text/html; charset="utf-8"; x=y` this takes all that follows the equals sign, cuts
      // it at the next semicolon, trims it and strips the quotes, which leaves utf-8.
      std::string value(TrimSpace(std::string_view(params).substr(i + 1)));
      value = value.substr(0, value.find(';'));
      value = std::string(TrimSpace(value));
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    at = params.find("charset", at + 7);
  }
  return {};
}

std::string DecodeHtmlBytes(std::string_view bytes, std::string_view declared_charset) {
  std::string out;
  // The mark is cut off before conversion so that it does not end up in the text. If the
  // conversion fails, the search goes on below with the mark still in the bytes.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    if (Convert(bytes.substr(3), "utf-8", out)) return out;
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    if (Convert(bytes.substr(2), "utf-16le", out)) return out;
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    if (Convert(bytes.substr(2), "utf-16be", out)) return out;
  }
  // Both labels are worked out before the loop starts, so the prescan runs even when the declared
  // one succeeds. An empty label means that the source named none.
  for (const std::string& label : {CanonicalLabel(declared_charset), PrescanForMeta(bytes)}) {
    if (!label.empty() && Convert(bytes, label, out)) return out;
  }
  // Reached only when no label worked. Plain ASCII passes this test too and is returned as it is.
  if (IsWellFormedUtf8(bytes)) return std::string(bytes);
  if (Convert(bytes, "windows-1252", out)) return out;
  return {};
}

}  // namespace ovp
