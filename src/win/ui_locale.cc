/*
 * Converts hyphenated language tags to locale names with an underscore, so "en-us" becomes
 * "en_US"; a tag with no hyphen, or an empty one, passes through unchanged.
 */
#include "src/core/app/ui_locale.h"

#include <vector>

#include "platform/win32/shell.h"

namespace lumetra {

std::u16string UiLocaleFromRfc1766(const std::u16string& name) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t dash = name.find(u'-', start);
    // For the last part dash is npos, and substr clamps the huge count to the end.
    parts.push_back(name.substr(start, dash - start));
    if (dash == std::u16string::npos)
      break;
    start = dash + 1;
  }
  if (parts.size() < 2)
    return name;
  std::u16string out = parts[0] + u"_";
  for (char16_t c : parts[1])
    out.push_back((c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c);
  // Later parts keep their hyphen and case: "zh-hant-tw" gives "zh_HANT-tw".
  for (size_t i = 2; i < parts.size(); ++i)
    out += u"-" + parts[i];
  return out;
}

std::u16string GetUserUiLocale() {
  std::u16string name = ovp::UserDefaultLocaleRfc1766();
  return name.empty() ? name : UiLocaleFromRfc1766(name);
}

}  // namespace lumetra
