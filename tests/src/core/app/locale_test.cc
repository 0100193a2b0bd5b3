#include "src/core/app/locale.h"

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

TEST(Locale, DetectLocaleFromTheUserInterfaceLocale) {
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
  std::u16string first = GetLocale();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(GetLocale(), first);
}

}  // namespace
}  // namespace lumetra
