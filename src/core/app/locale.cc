/*
 * Reduces a user-interface locale text to a language or language-country tag with one regular
 * expression, and keeps the process's own answer from the first request on.
 */
#include "src/core/app/locale.h"

#include <mutex>

#include "src/core/app/string_utils.h"
#include "src/core/app/ui_locale.h"

namespace lumetra {

namespace {

constexpr char16_t kDefaultLocale[] = u"en-US";

}  // namespace

std::u16string DetectLocale(const std::u16string& uiLocale) {
  // Never destroyed, as other threads may ask while the process exits.
  static const RegexPtr& pattern =
      *new RegexPtr(CompileRegex(u"^([a-zA-Z]+)([_-]([a-zA-Z]+))?.*"));
  RegexMatchResult match;
  if (uiLocale.empty() || EqualsNoCase(uiLocale, u"C") ||
      !RegexMatchWithGroups(pattern, match, uiLocale))
    return kDefaultLocale;
  // "en_us.UTF-8" gives "en", "_us" and "us": group 2 carries the separator, so the country is
  // group 3, and the result is "en-US".
  std::u16string language, country;
  match.GetGroup(1, language);
  match.GetGroup(3, country);
  if (country.empty())
    return language;
  for (char16_t& c : country) {
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return language + u"-" + country;
}

std::u16string GetLocale() {
  static std::once_flag once;
  static std::u16string locale;
  // Threads that arrive during the first call wait here until the text is complete.
  std::call_once(once, [] { locale = DetectLocale(GetUserUiLocale()); });
  return locale;
}

}  // namespace lumetra
