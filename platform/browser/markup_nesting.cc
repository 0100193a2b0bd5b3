#include "platform/browser/markup_nesting.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/win32/text.h"

namespace ovp {
namespace {

// End tags that pages may leave out: the parser closes these itself, so
// they never deepen the tree.
bool ClosesItself(std::string_view tag) {
  static const char* const kTags[] = {
      "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
      "source", "track", "wbr", "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th",
      "thead", "tbody", "tfoot", "colgroup", "caption", "rb", "rt", "rp", "html", "head",
      "body", "basefont", "bgsound", "frame", "keygen", "image", "isindex", "menuitem"};
  for (const char* name : kTags) {
    if (tag == name) return true;
  }
  return false;
}

bool IsRawText(std::string_view tag) {
  return tag == "script" || tag == "style" || tag == "textarea" || tag == "title" ||
         tag == "xmp" || tag == "iframe" || tag == "noembed" || tag == "noframes" ||
         tag == "noscript" || tag == "plaintext";
}

}  // namespace

// An upper bound of how deep the markup's elements nest: start tags minus
// end tags, counting only elements that need an end tag.
int MarkupNesting(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    ++i;
    if (text.compare(i, 3, "!--") == 0) {
      const size_t end = text.find("-->", i + 3);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    const bool closing = i < text.size() && text[i] == '/';
    if (closing) ++i;
    size_t end = i;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    if (end == i) continue;
    std::string tag(text.substr(i, end - i));
    LowerAsciiInPlace(tag);
    i = end;
    if (!closing && IsRawText(tag)) {
      // Script and the like hold text, not markup: "a<b" there is no tag.
      size_t stop = i;
      for (;;) {
        stop = text.find("</", stop);
        if (stop == std::string_view::npos) return deepest;
        std::string name(text.substr(stop + 2, tag.size()));
        LowerAsciiInPlace(name);
        if (name == tag) break;
        stop += 2;
      }
      i = stop + 2 + tag.size();
      continue;
    }
    if (ClosesItself(tag)) continue;
    const size_t close = text.find('>', i);
    const bool self_closing = close != std::string_view::npos && close > i && text[close - 1] == '/';
    if (closing) {
      depth = std::max(0, depth - 1);
    } else if (!self_closing) {
      deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

}  // namespace ovp
