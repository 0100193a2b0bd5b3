/*
 * Checks how RFC 1766 language names become locale names, and how the user's locale is read from
 * the environment.
 */
#include "src/core/app/ui_locale.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

// Sets an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old text is copied because a later setenv may invalidate the pointer from getenv.
    if (const char* old = std::getenv(name))
      old_ = old;
    // A null value removes the variable, which differs from setting it empty.
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Only the first hyphen becomes an underscore, and only the part after it is upper-cased:
// zh-hant-tw-x gives zh_HANT-tw-x.
TEST(UiLocale, FromRfc1766Names) {
  struct Case {
    std::u16string name;
    std::u16string locale;
  } cases[] = {{u"en-us", u"en_US"}, {u"de-de", u"de_DE"}, {u"sr-latn-cs", u"sr_LATN-cs"},
               {u"fr", u"fr"},       {u"", u""},          {u"zh-hant-tw-x", u"zh_HANT-tw-x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(UiLocaleFromRfc1766(c.name), c.locale);
  }
}

TEST(UiLocale, ComesFromTheEnvironment) {
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", nullptr);
  {
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(GetUserUiLocale(), u"de_DE");
  }
  {
    ScopedEnv all("LC_ALL", "C");
    EXPECT_EQ(GetUserUiLocale(), u"en_US");
  }
  {
    ScopedEnv all("LC_ALL", "sr_RS@latin");
    EXPECT_EQ(GetUserUiLocale(), u"sr_RS");
  }
}

}  // namespace
}  // namespace lumetra
