#include "src/core/app/string_utils.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cryptopp/filters.h>
#include <cryptopp/hmac.h>
#include <cryptopp/sha.h>

namespace lumetra {

size_t DecodeUtf8Sequence(std::string_view utf8, size_t i, uint32_t& cp) {
  if (i >= utf8.size())
    return 0;
  const auto byte = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(utf8[k]));
  };
  const uint32_t lead = byte(i);
  size_t len;
  uint32_t min;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + len > utf8.size())
    return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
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

bool Utf8ToWide(std::u16string& out, const std::string& utf8) {
  out.clear();
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8Sequence(utf8, i, cp);
    if (len == 0) {
      out.clear();
      return false;
    }
    AppendUtf16(out, cp);
    i += len;
  }
  return true;
}

bool WideToUtf8(const std::u16string& wide, std::string& out) {
  out.clear();
  out.reserve(wide.size());
  const size_t n = wide.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= n || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) {
        out.clear();
        return false;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      out.clear();
      return false;
    }
    AppendUtf8(out, c);
  }
  return true;
}

std::u16string Utf8ToWideString(const std::string& utf8) {
  std::u16string out;
  Utf8ToWide(out, utf8);
  return out;
}

std::string WideToUtf8String(const std::u16string& wide) {
  std::string out;
  WideToUtf8(wide, out);
  return out;
}

std::ostream& WriteUtf8(std::ostream& out, const std::u16string& text) {
  std::string utf8;
  if (WideToUtf8(text, utf8))
    out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
  return out;
}

std::u16string IntToWString(int32_t value) {
  char16_t buffer[12];
  char16_t* p = buffer + sizeof(buffer) / sizeof(buffer[0]);
  // Work on the magnitude as unsigned so INT32_MIN needs no special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                 : static_cast<uint32_t>(value);
  do {
    *--p = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *--p = u'-';
  return std::u16string(p, buffer + sizeof(buffer) / sizeof(buffer[0]));
}

int32_t ParseDecimalDigits(std::u16string_view text, size_t* end) {
  uint32_t value = 0;  // unsigned: long digit runs wrap instead of being UB
  size_t i = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
    value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
    ++i;
  }
  if (end)
    *end = i;
  return static_cast<int32_t>(value);
}

namespace {

char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A'))
                                  : c;
}

bool EqualRangeNoCase(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  }
  return true;
}

}  // namespace

void ToLowerWide(std::u16string& text) {
  for (char16_t& c : text)
    c = FoldAscii(c);
}

bool EqualsExact(std::u16string_view a, std::u16string_view b) {
  return a == b;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && EqualRangeNoCase(a.data(), b.data(), a.size());
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return prefix.size() <= text.size() &&
         EqualRangeNoCase(text.data(), prefix.data(), prefix.size());
}

bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return suffix.size() <= text.size() &&
         text.substr(text.size() - suffix.size()) == suffix;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return suffix.size() <= text.size() &&
         EqualRangeNoCase(text.data() + text.size() - suffix.size(),
                          suffix.data(), suffix.size());
}

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  return FindSubstringNoCase(text.data(), text.size(), part.data(),
                             part.size()) != kNotFound;
}

int CompareExact(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b)
      return *a < *b ? -1 : 1;
    if (*a == 0)
      return 0;
  }
}

int CompareNoCase(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t fa = FoldAscii(*a), fb = FoldAscii(*b);
    if (fa != fb)
      return fa < fb ? -1 : 1;
    if (fa == 0)
      return 0;
  }
}

namespace {

template <bool kFold>
size_t FindSubstringImpl(const char16_t* haystack, size_t haystack_length,
                         const char16_t* needle, size_t needle_length) {
  if (needle_length == 0)
    return 0;
  if (haystack_length < needle_length)
    return kNotFound;
  for (size_t start = 0; start + needle_length <= haystack_length; ++start) {
    size_t k = 0;
    while (k < needle_length &&
           (kFold ? FoldAscii(haystack[start + k]) == FoldAscii(needle[k])
                  : haystack[start + k] == needle[k])) {
      ++k;
    }
    if (k == needle_length)
      return start;
  }
  return kNotFound;
}

size_t TerminatedLength(const char16_t* s) {
  return std::char_traits<char16_t>::length(s);
}

}  // namespace

size_t FindSubstring(const char16_t* haystack, size_t haystack_length,
                     const char16_t* needle, size_t needle_length) {
  return FindSubstringImpl<false>(haystack, haystack_length, needle,
                                  needle_length);
}

size_t FindSubstringNoCase(const char16_t* haystack, size_t haystack_length,
                           const char16_t* needle, size_t needle_length) {
  return FindSubstringImpl<true>(haystack, haystack_length, needle,
                                 needle_length);
}

size_t FindNoCase(const char16_t* haystack, const char16_t* needle) {
  return FindSubstringNoCase(haystack, TerminatedLength(haystack), needle,
                             TerminatedLength(needle));
}

bool IsWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

void TrimRange(std::u16string_view text, size_t& start, size_t& length) {
  if (start > text.size())
    start = text.size();
  length = std::min(length, text.size() - start);
  while (length > 0 && IsWhiteSpace(text[start + length - 1]))
    --length;
  while (length > 0 && IsWhiteSpace(text[start])) {
    ++start;
    --length;
  }
}

std::u16string Trim(std::u16string_view text) {
  size_t start = 0, length = text.size();
  TrimRange(text, start, length);
  return std::u16string(text.substr(start, length));
}

size_t SplitAtChar(std::u16string_view text, char16_t separator,
                   std::vector<std::u16string>& out) {
  out.clear();
  if (text.empty())
    return 0;
  std::u16string token;
  for (char16_t c : text) {
    if (c == separator) {
      out.push_back(std::move(token));
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  out.push_back(std::move(token));
  return out.size();
}

size_t SplitPathSegments(std::u16string_view text,
                         std::vector<std::u16string>& out) {
  if (StartsWith(text, u"file:")) {
    std::u16string copy(text);
    std::replace(copy.begin(), copy.end(), u'\\', u'/');
    return SplitAtChar(copy, u'/', out);
  }
  return SplitAtChar(text, u'/', out);
}

namespace {

constexpr size_t kVersionComponents = 4;

// As a lenient decimal conversion: leading blanks and a sign allowed, stops
// at the first non-digit, text without digits gives 0. Saturates.
int64_t LenientDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    negative = s[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{1} << 40;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    value = std::min(kLimit, value * 10 + (s[i] - '0'));
  return negative ? -value : value;
}

// Components past the end of a short version count as 0, so no caller can
// make the comparison read outside the list.
void VersionComponents(const std::string& version, int64_t (&out)[4]) {
  size_t n = 0, start = 0;
  while (n < kVersionComponents && start <= version.size()) {
    size_t dot = version.find('.', start);
    if (dot == std::string::npos)
      dot = version.size();
    out[n++] = LenientDecimal(std::string_view(version).substr(start, dot - start));
    start = dot + 1;
  }
  for (; n < kVersionComponents; ++n)
    out[n] = 0;
}

}  // namespace

int CompareVersionsUtf8(const std::string& a, const std::string& b) {
  int64_t ca[kVersionComponents], cb[kVersionComponents];
  VersionComponents(a, ca);
  VersionComponents(b, cb);
  for (size_t i = 0; i < kVersionComponents; ++i) {
    if (ca[i] != cb[i])
      return ca[i] > cb[i] ? 1 : -1;
  }
  return 0;
}

int CompareVersions(const std::u16string& a, const std::u16string& b) {
  return CompareVersionsUtf8(WideToUtf8String(a), WideToUtf8String(b));
}

std::string UrlEncodeUtf8(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0)
      break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z') || c == '.') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string UrlDecodeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" near the end or before non-hex characters is kept as it is
    // rather than decoded from whatever follows the text.
    if (text[i] == '%' && i + 2 < text.size() &&
        HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 +
                                      HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::u16string UrlEncode(const std::u16string& text) {
  return Utf8ToWideString(UrlEncodeUtf8(WideToUtf8String(text)));
}

std::u16string UrlDecode(const std::u16string& text) {
  return Utf8ToWideString(UrlDecodeUtf8(WideToUtf8String(text)));
}

const std::map<char16_t, std::u16string>& GetHtmlEntityMap() {
  static const std::map<char16_t, std::u16string> map = {
      {u'>', u"&gt;"},
      {u'<', u"&lt;"},
      {u'&', u"&amp;"},
      {u'\'', u"&#039;"},
      {u'"', u"&quot;"},
  };
  return map;
}

std::string HtmlEscape(const std::u16string& text) {
  const auto& map = GetHtmlEntityMap();
  std::u16string escaped;
  escaped.reserve(text.size());
  for (char16_t c : text) {
    auto it = map.find(c);
    if (it != map.end())
      escaped += it->second;
    else
      escaped.push_back(c);
  }
  return WideToUtf8String(escaped);
}

std::u16string HtmlUnescape(const std::u16string& text) {
  const auto& map = GetHtmlEntityMap();  // ordered by character
  std::u16string out;
  out.reserve(text.size());
  const std::u16string_view view(text);
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'"' || c == u'\'' || c == u'<' || c == u'>')
      return text;
    if (c != u'&') {
      out.push_back(c);
      ++i;
      continue;
    }
    bool found = false;
    for (const auto& [ch, entity] : map) {
      if (view.substr(i, entity.size()) == entity) {
        out.push_back(ch);
        i += entity.size();
        found = true;
        break;
      }
    }
    if (!found)
      return text;
  }
  return out;
}

namespace {

struct NamedEntity {
  const char* name;
  uint16_t code_point;
};

// The character entity references of HTML 4.01 but "ang", which clashes
// with a common abbreviation in page text. Ends with an empty name.
constexpr NamedEntity kNamedEntities[] = {
    {"nbsp", 160}, {"iexcl", 161}, {"cent", 162}, {"pound", 163},
    {"curren", 164}, {"yen", 165}, {"brvbar", 166}, {"sect", 167},
    {"uml", 168}, {"copy", 169}, {"ordf", 170}, {"laquo", 171},
    {"not", 172}, {"shy", 173}, {"reg", 174}, {"macr", 175},
    {"deg", 176}, {"plusmn", 177}, {"sup2", 178}, {"sup3", 179},
    {"acute", 180}, {"micro", 181}, {"para", 182}, {"middot", 183},
    {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187},
    {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191},
    {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195},
    {"Auml", 196}, {"Aring", 197}, {"AElig", 198}, {"Ccedil", 199},
    {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202}, {"Euml", 203},
    {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207},
    {"ETH", 208}, {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211},
    {"Ocirc", 212}, {"Otilde", 213}, {"Ouml", 214}, {"times", 215},
    {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},
    {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223},
    {"agrave", 224}, {"aacute", 225}, {"acirc", 226}, {"atilde", 227},
    {"auml", 228}, {"aring", 229}, {"aelig", 230}, {"ccedil", 231},
    {"egrave", 232}, {"eacute", 233}, {"ecirc", 234}, {"euml", 235},
    {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239},
    {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243},
    {"ocirc", 244}, {"otilde", 245}, {"ouml", 246}, {"divide", 247},
    {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
    {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
    {"fnof", 402},
    {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916},
    {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919}, {"Theta", 920},
    {"Iota", 921}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924},
    {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928},
    {"Rho", 929}, {"Sigma", 931}, {"Tau", 932}, {"Upsilon", 933},
    {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948},
    {"epsilon", 949}, {"zeta", 950}, {"eta", 951}, {"theta", 952},
    {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956},
    {"nu", 957}, {"xi", 958}, {"omicron", 959}, {"pi", 960},
    {"rho", 961}, {"sigmaf", 962}, {"sigma", 963}, {"tau", 964},
    {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968},
    {"omega", 969}, {"thetasym", 977}, {"upsih", 978}, {"piv", 982},
    {"bull", 8226}, {"hellip", 8230}, {"prime", 8242}, {"Prime", 8243},
    {"oline", 8254}, {"frasl", 8260},
    {"weierp", 8472}, {"image", 8465}, {"real", 8476}, {"trade", 8482},
    {"alefsym", 8501},
    {"larr", 8592}, {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595},
    {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657},
    {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660},
    {"forall", 8704}, {"part", 8706}, {"exist", 8707}, {"empty", 8709},
    {"nabla", 8711}, {"isin", 8712}, {"notin", 8713}, {"ni", 8715},
    {"prod", 8719}, {"sum", 8721}, {"minus", 8722}, {"lowast", 8727},
    {"radic", 8730}, {"prop", 8733}, {"infin", 8734}, {"and", 8743},
    {"or", 8744}, {"cap", 8745}, {"cup", 8746}, {"int", 8747},
    {"there4", 8756}, {"sim", 8764}, {"cong", 8773}, {"asymp", 8776},
    {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805},
    {"sub", 8834}, {"sup", 8835}, {"nsub", 8836}, {"sube", 8838},
    {"supe", 8839}, {"oplus", 8853}, {"otimes", 8855}, {"perp", 8869},
    {"sdot", 8901},
    {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970}, {"rfloor", 8971},
    {"lang", 9001}, {"rang", 9002}, {"loz", 9674},
    {"spades", 9824}, {"clubs", 9827}, {"hearts", 9829}, {"diams", 9830},
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353},
    {"Yuml", 376}, {"circ", 710}, {"tilde", 732},
    {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204},
    {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211},
    {"mdash", 8212}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218},
    {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224},
    {"Dagger", 8225}, {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250},
    {"euro", 8364},
    {"", 0},
};

const std::map<std::string, uint32_t>& NamedEntityMap() {
  static const std::map<std::string, uint32_t> map = [] {
    std::map<std::string, uint32_t> m;
    for (const NamedEntity* e = kNamedEntities; e->name[0] != 0; ++e)
      m.emplace(e->name, e->code_point);
    return m;
  }();
  return map;
}

bool IsAsciiLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }

// Writes decoded characters as UTF-8. A high surrogate waits for the low
// surrogate of a following reference, so that "&#xD83D;&#xDE00;" becomes one
// character; a surrogate without its partner becomes U+FFFD, so the output
// is always well-formed.
class EntityOutput {
 public:
  explicit EntityOutput(std::ostream& out) : out_(out) {}
  ~EntityOutput() { FlushPending(); }

  void Byte(char c) {
    FlushPending();
    out_.put(c);
  }
  void Text(const std::string& s) {
    FlushPending();
    out_.write(s.data(), static_cast<std::streamsize>(s.size()));
  }
  void CodePoint(uint32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      FlushPending();
      pending_high_ = cp;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (pending_high_ == 0) {
        Encode(kReplacement);
        return;
      }
      cp = 0x10000 + ((pending_high_ - 0xD800) << 10) + (cp - 0xDC00);
      pending_high_ = 0;
    }
    FlushPending();
    Encode(cp > 0x10FFFF ? kReplacement : cp);
  }

 private:
  static constexpr uint32_t kReplacement = 0xFFFD;

  void FlushPending() {
    if (pending_high_ != 0) {
      pending_high_ = 0;
      Encode(kReplacement);
    }
  }
  void Encode(uint32_t c) {
    std::string bytes;
    AppendUtf8(bytes, c);
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::ostream& out_;
  uint32_t pending_high_ = 0;
};

}  // namespace

void DecodeHtmlEntitiesUtf8(std::istream& in, std::ostream& out) {
  enum class State { kText, kAmpersand, kName, kNumeric, kDecimal, kHex };
  // Larger values are all past U+10FFFF; capping keeps long digit runs from
  // overflowing.
  constexpr uint32_t kValueCap = 0x110000;
  const auto& names = NamedEntityMap();
  EntityOutput output(out);
  State state = State::kText;
  std::string name;
  uint32_t value = 0;
  std::istreambuf_iterator<char> it(in), end;
  for (; it != end; ++it) {
    const char byte = *it;
    const int c = static_cast<unsigned char>(byte);
    switch (state) {
      case State::kText:
        break;
      case State::kAmpersand:
        if (c == '#') {
          state = State::kNumeric;
          continue;
        }
        if (IsAsciiLetter(c)) {
          name.assign(1, byte);
          state = State::kName;
          continue;
        }
        output.Byte('&');
        break;
      case State::kName:
        if (IsAsciiLetter(c) || IsAsciiDigit(c)) {
          name.push_back(byte);
          continue;
        }
        if (c == ';') {
          auto found = names.find(name);
          if (found != names.end()) {
            output.CodePoint(found->second);
            state = State::kText;
            continue;
          }
        }
        output.Text("&" + name);
        break;
      case State::kNumeric:
        if (IsAsciiDigit(c)) {
          value = static_cast<uint32_t>(c - '0');
          state = State::kDecimal;
          continue;
        }
        if (c == 'x' || c == 'X') {
          value = 0;
          state = State::kHex;
          continue;
        }
        break;  // "&#" is dropped
      case State::kDecimal:
        if (IsAsciiDigit(c)) {
          value = std::min(kValueCap, value * 10 + static_cast<uint32_t>(c - '0'));
          continue;
        }
        if (c == ';') {
          output.CodePoint(value);
          state = State::kText;
          continue;
        }
        break;  // the unfinished reference is dropped
      case State::kHex:
        if (HexValue(byte) >= 0) {
          value = std::min(kValueCap, value * 16 + static_cast<uint32_t>(HexValue(byte)));
          continue;
        }
        if (c == ';') {
          output.CodePoint(value);
          state = State::kText;
          continue;
        }
        break;  // the unfinished reference is dropped
    }
    // The byte is handled as text.
    if (c == '&') {
      name.clear();
      state = State::kAmpersand;
    } else {
      output.Byte(byte);
      state = State::kText;
    }
  }
  // Text that merely ends in "&" or "&name" (as in 'AT&T') keeps it, as it
  // would before any other character; an unfinished numeric reference is
  // dropped as it is mid-text.
  if (state == State::kAmpersand)
    output.Byte('&');
  else if (state == State::kName)
    output.Text("&" + name);
}

std::u16string DecodeHtmlEntities(const std::u16string& text) {
  std::istringstream in(WideToUtf8String(text));
  std::ostringstream out;
  DecodeHtmlEntitiesUtf8(in, out);
  return Utf8ToWideString(out.str());
}

void GzipCompress(std::string& out, std::string_view in) {
  namespace io = boost::iostreams;
  out.clear();
  io::gzip_params params;  // default level, deflate, 15-bit window, mtime 0
  io::filtering_ostream stream;
  stream.push(io::gzip_compressor(params));
  stream.push(std::back_inserter(out));
  stream.write(in.data(), static_cast<std::streamsize>(in.size()));
  stream.reset();  // closes the chain, which writes the gzip trailer
}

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

class CompiledRegex {
 public:
  CompiledRegex(boost::xpressive::sregex regex, bool from_outside)
      : regex(std::move(regex)), from_outside(from_outside) {}
  const boost::xpressive::sregex regex;
  // Compiled by TryCompileRegex: its subjects are bounded.
  const bool from_outside;
};

namespace {

// The matcher recurses once or more per subject byte for a repeated group
// ("(a|b)*" takes about 200 bytes of stack per byte, five times that in a
// sanitizer build), so a long subject would overflow an ordinary thread
// stack. Longer subjects are matched on a thread of their own with a large
// stack (reserved, committed only as used), and a pattern from outside gets
// no subject past a fixed size at all.
constexpr size_t kInlineSubjectBytes = 1024;
constexpr size_t kLargeStackBytes = size_t{256} << 20;
constexpr size_t kMaxOutsideSubjectBytes = size_t{64} << 10;

// Runs `match` within the bounds above; false when it is not run or the
// library gives up with an error.
template <typename Match>
bool BoundedMatch(const CompiledRegex& regex, size_t subject_bytes,
                  Match&& match) {
  if (regex.from_outside && subject_bytes > kMaxOutsideSubjectBytes)
    return false;
  bool result = false;
  auto run = [&] {
    try {
      result = match();
    } catch (const std::exception&) {
      result = false;
    }
  };
  if (subject_bytes <= kInlineSubjectBytes) {
    run();
    return result;
  }
  using Run = decltype(run);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kLargeStackBytes);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        (*static_cast<Run*>(p))();
        return nullptr;
      },
      &run);
  pthread_attr_destroy(&attr);
  if (started != 0)
    return false;
  pthread_join(thread, nullptr);
  return result;
}

// Match results allocate on construction; one per thread is reused.
boost::xpressive::smatch& ReusableMatch() {
  thread_local boost::xpressive::smatch match;
  return match;
}

}  // namespace

RegexPtr CompileRegex(const std::u16string& pattern) {
  return std::make_shared<const CompiledRegex>(
      boost::xpressive::sregex::compile(WideToUtf8String(pattern)), false);
}

RegexPtr TryCompileRegex(const std::u16string& pattern, std::string* error) {
  std::string utf8;
  if (!WideToUtf8(pattern, utf8) && !pattern.empty()) {
    if (error)
      *error = "pattern is not well-formed text";
    return nullptr;
  }
  try {
    return std::make_shared<const CompiledRegex>(
        boost::xpressive::sregex::compile(utf8), true);
  } catch (const std::exception& e) {
    if (error)
      *error = e.what();
    return nullptr;
  }
}

bool RegexMatches(const RegexPtr& regex, const std::u16string& text) {
  if (!regex)
    return false;
  const std::string subject = WideToUtf8String(text);
  return BoundedMatch(*regex, subject.size(), [&] {
    return boost::xpressive::regex_match(subject, ReusableMatch(), regex->regex);
  });
}

bool RegexMatchWithGroups(const RegexPtr& regex, RegexMatchResult& result,
                          const std::u16string& text) {
  result.groups_.clear();
  result.subject_ = WideToUtf8String(text);
  if (!regex)
    return false;
  // The groups are copied out inside the call: a long subject is matched on
  // a helper thread whose match results end with it.
  return BoundedMatch(*regex, result.subject_.size(), [&] {
    boost::xpressive::smatch& match = ReusableMatch();
    if (!boost::xpressive::regex_match(result.subject_, match, regex->regex))
      return false;
    result.groups_.resize(match.size());
    for (size_t i = 0; i < match.size(); ++i) {
      RegexMatchResult::Group& group = result.groups_[i];
      group.matched = match[i].matched;
      if (group.matched) {
        group.begin = static_cast<size_t>(match.position(i));
        group.end = group.begin + static_cast<size_t>(match.length(i));
      }
    }
    return true;
  });
}

bool RegexMatchResult::GetGroup(size_t number, std::u16string& out) const {
  out.clear();
  if (number < 1 || number >= groups_.size() || !groups_[number].matched)
    return false;
  const Group& group = groups_[number];
  return Utf8ToWide(out, subject_.substr(group.begin, group.end - group.begin));
}

std::u16string RegexReplace(const RegexPtr& regex, const std::u16string& text,
                            const std::u16string& format) {
  if (!regex)
    return text;
  const std::string subject = WideToUtf8String(text);
  std::string replaced;
  if (!BoundedMatch(*regex, subject.size(), [&] {
        replaced = boost::xpressive::regex_replace(subject, regex->regex,
                                                   WideToUtf8String(format));
        return true;
      })) {
    return text;
  }
  return Utf8ToWideString(replaced);
}

}  // namespace lumetra
