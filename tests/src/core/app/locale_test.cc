/*
 * Tests how the user's locale name becomes a language tag, and that the process settles on one tag
 * for its lifetime. The second test changes the environment after the first request and compares a
 * fresh detection with the remembered value.
 */
#include "src/core/app/locale.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"
#include "src/core/app/ui_locale.h"

namespace lumetra {
namespace {

TEST(Locale, DetectLocaleFromTheUserInterfaceLocale) {
  // The first part is the language and the second is put in upper case; later parts, encoding and
  // modifier are dropped. "C", empty text and a language that is not letters fall back to en-US.
  struct Case {
    const char16_t* ui;
    const char16_t* locale;
  } cases[] = {
      {u"en_us", u"en-US"}, {u"en_US", u"en-US"},   {u"de", u"de"},
      {u"pt-br-x", u"pt-BR"}, {u"zh_tw", u"zh-TW"}, {u"sr_LATN-cs", u"sr-LATN"},
      {u"C", u"en-US"},     {u"c", u"en-US"},       {u"", u"en-US"},
      {u"12_ab", u"en-US"}, {u"fr_FR.UTF-8", u"fr-FR"}, {u"de_DE@euro", u"de-DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.ui));
    EXPECT_EQ(DetectLocale(c.ui), c.locale);
  }
}

TEST(Locale, GetLocaleIsWorkedOutOnce) {
  const std::u16string first = GetLocale();
  EXPECT_FALSE(first.empty());
  // The user's locale changes under the process; the process keeps its own.
  const char* kept = std::getenv("LC_ALL");
  // Copied at once, since setenv may invalidate the pointer that getenv returned.
  const std::string saved = kept ? kept : "";
  // The replacement must differ from the remembered locale, or the test could not tell a cached
  // answer from a new one.
  const char* other = first == u"de-DE" ? "fr_FR.UTF-8" : "de_DE.UTF-8";
  setenv("LC_ALL", other, 1);
  const std::u16string now = DetectLocale(GetUserUiLocale());
  const std::u16string again = GetLocale();
  if (kept)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_NE(now, first) << "the user's locale did change";
  EXPECT_EQ(again, first);
}

}  // namespace
}  // namespace lumetra
