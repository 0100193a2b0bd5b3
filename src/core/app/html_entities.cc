/*
 * Escapes five special characters through one shared map and undoes that with the same map, and
 * separately decodes named and numeric references in page text. The two directions differ in
 * strictness: unescaping gives the whole input back at the first thing it cannot match, while the
 * page decoder carries on past whatever it does not recognise. The decoder is a state machine that
 * reads one byte at a time, looks names up in a table built on first use, and sends its results
 * through an output object that joins surrogate halves. The wide-text form wraps the UTF-8 stream
 * form.
 */
#include "src/core/app/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>

#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"

namespace lumetra {

// Each character has exactly one spelling here, and HtmlUnescape accepts only that one: "&#039;"
// is undone, but "&#39;" or "&apos;" makes it return its input.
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

// A single pass over the input, so the "&" of an inserted entity is not escaped again: "<&" gives
// "&lt;&amp;". Input that already holds entities is escaped once more.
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
  // Item descriptions and XML carry local file names, whose bytes that are
  // not UTF-8 must survive rather than empty the whole text.
  return WideToUtf8EscapingBytes(escaped);
}

// All or nothing: "&lt;b&foo;" comes back whole, with its "&lt;" still in place, because "&foo;"
// is unknown. Decoded characters are not scanned again, so "&amp;lt;" gives "&lt;" and one call
// undoes one level of escaping.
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
      // Near the end of the text substr yields a shorter piece, which simply compares unequal.
      // Every entity ends in ";", so none is the beginning of another and the order of the map
      // does not affect the match.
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

// The 16-bit code point is wide enough for every entry in the table; a character past U+FFFF would
// need a wider field.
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

// Lookup is case-sensitive, as it must be: "prime" is 8242 and "Prime" is 8243.
const std::map<std::string, uint32_t>& NamedEntityMap() {
  static const std::map<std::string, uint32_t> map = [] {
    std::map<std::string, uint32_t> m;
    // Stops at the entry with the empty name, so a new entity has to be added before it to be
    // found.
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
  // A high surrogate still waiting when the input ends is written as U+FFFD here, so the output is
  // complete only once this object is gone.
  ~EntityOutput() { FlushPending(); }

  // Bytes of a multi-byte character pass through one by one, unchanged. Flushing first keeps the
  // order: "&#xD83D;a" gives U+FFFD, then "a".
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
      // Of two high surrogates in a row, the first becomes U+FFFD and the second starts waiting.
      FlushPending();
      pending_high_ = cp;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      // Zero can mean "none waiting" because a stored high surrogate is at least 0xD800.
      if (pending_high_ == 0) {
        Encode(kReplacement);
        return;
      }
      // For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((pending_high_ - 0xD800) << 10) + (cp - 0xDC00);
      // Cleared before the flush below, which would otherwise write a U+FFFD in front of the
      // joined character.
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
  // Does not look at the waiting surrogate; callers settle it first.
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
  // Reads the raw buffer, so white space is kept.
  std::istreambuf_iterator<char> it(in), end;
  for (; it != end; ++it) {
    const char byte = *it;
    const int c = static_cast<unsigned char>(byte);
    // In this switch "continue" means the byte was consumed by the reference, while "break" means
    // the reference ended without it, and the byte is then handled as text below.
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
        // In "a & b" the space shows that no reference follows, so the held "&" is written before
        // it.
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
        // Without ";" or with an unknown name the text stays as it was: "&copy 2" is unchanged,
        // and for "&foo;" the ";" follows as text.
        output.Text("&" + name);
        break;
      case State::kNumeric:
        if (IsAsciiDigit(c)) {
          value = static_cast<uint32_t>(c - '0');
          state = State::kDecimal;
          continue;
        }
        if (c == 'x' || c == 'X') {
          // Clears what an earlier reference left; the decimal branch instead starts from its
          // first digit.
          value = 0;
          state = State::kHex;
          continue;
        }
        break;  // "&#" is dropped
      case State::kDecimal:
        if (IsAsciiDigit(c)) {
          // The capped value times 10 or 16 plus a digit still fits in 32 bits. "&#9999999999;"
          // stays at the cap, which CodePoint turns into U+FFFD.
          value = std::min(kValueCap, value * 10 + static_cast<uint32_t>(c - '0'));
          continue;
        }
        if (c == ';') {
          output.CodePoint(value);
          state = State::kText;
          continue;
        }
        // "&#65 x" gives " x": the digits vanish, but the byte that ended them is kept.
        break;  // the unfinished reference is dropped
      case State::kHex:
        if (HexDigitValue(byte) >= 0) {
          value = std::min(kValueCap, value * 16 + static_cast<uint32_t>(HexDigitValue(byte)));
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
      // The "&" is held back, not written, until the next byte shows what it is. One that cuts off
      // a reference can start another: "&&lt;" gives "&<".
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

// Goes through UTF-8 because the decoder works on bytes. The call returns only after its output
// object has flushed, so the string read from the stream includes a final U+FFFD.
std::u16string DecodeHtmlEntities(const std::u16string& text) {
  std::istringstream in(WideToUtf8String(text));
  std::ostringstream out;
  DecodeHtmlEntitiesUtf8(in, out);
  return Utf8ToWideString(out.str());
}

}  // namespace lumetra
