#pragma once

// HTML character references: the five the program escapes and unescapes,
// and decoding of the named (HTML 4) and numeric ones in page text. The
// named table is built once under the language's static-init guard; any
// thread.

#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace lumetra {

// '>', '<', '&', '\'' and '"' to their entities.
const std::map<char16_t, std::u16string>& GetHtmlEntityMap();
// UTF-8 text with the five characters escaped. A file-name byte that is not
// UTF-8 (U+DC80..U+DCFF, see NativeToPath) is written as "%XX"; any other
// ill-formed input gives the empty string.
std::string HtmlEscape(const std::u16string& text);
// Undoes HtmlEscape; returns the input unchanged when it cannot be the
// output of HtmlEscape (a bare special character or an unknown entity).
std::u16string HtmlUnescape(const std::u16string& text);
// Decodes named (HTML 4) and numeric character references. References to a
// surrogate pair written as two numeric references combine into one
// character; a lone surrogate and values past U+10FFFF become U+FFFD.
void DecodeHtmlEntitiesUtf8(std::istream& in, std::ostream& out);
std::u16string DecodeHtmlEntities(const std::u16string& text);

}  // namespace lumetra
