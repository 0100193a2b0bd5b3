#include "src/core/feeds/cookie_jar.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/site_hosts.h"

namespace lumetra {
namespace {

TEST(CookieJar, PagesUseTheirOwnDomainsAndTheSharedOne) {
  struct Case {
    const char16_t* page;
    const char16_t* domain;
    bool allowed;
  } cases[] = {
      {u"http://www.pics.test/a", u"www.pics.test", true},
      {u"http://www.pics.test/a", u"pics.test", true},
      {u"http://www.pics.test/a", u".pics.test", true},
      {u"http://www.pics.test/a", u"*.PICS.test", true},
      {u"http://www.pics.test/a", u"shared", true},
      {u"http://www.pics.test/a", u"Shared", false},
      {u"http://www.pics.test/a", u"cs.test", false},  // inside a label
      {u"http://www.pics.test/a", u"other.test", false},
      {u"http://www.pics.test/a", u"", false},
      {u"https://www.orvella.com/", u"other.test", true},
      {u"http://www.orvella.com/", u"other.test", false},
      {u"pics.test/a", u"pics.test", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.page) + " " + WideToUtf8String(c.domain));
    EXPECT_EQ(c.allowed, CookieJar::MayUseDomain(c.page, c.domain));
  }
}

TEST(CookieJar, LooksUpParentDomainsAndForgetsExpiredCookies) {
  CookieJar& jar = CookieJar::Instance();
  jar.Clear();
  std::u16string value;
  jar.SetCookie(u"v1", u".pics.test", u"n", -1);
  EXPECT_TRUE(jar.GetCookie(u"n", u"www.pics.test", value));
  EXPECT_EQ(u"v1", value);
  EXPECT_FALSE(jar.GetCookie(u"N", u"www.pics.test", value)) << "names compare exactly";
  jar.SetCookie(u"old", u"pics.test", u"gone", 1);
  EXPECT_FALSE(jar.GetCookie(u"gone", u"pics.test", value));
  EXPECT_TRUE(value.empty());
  jar.SetCookie(u"kept", u"pics.test", u"memory", 0);
  EXPECT_TRUE(jar.GetCookie(u"memory", u"pics.test", value));
  EXPECT_EQ(u"kept", value);
  jar.Clear();
}

TEST(SiteHosts, TheHostOfAUrlIsItsAuthorityWithoutUserAndPort) {
  EXPECT_EQ(u"Host.test", GetUrlHost(Url(u"https://user@Host.test:8080/x")));
  EXPECT_EQ(u"", GetUrlHost(Url(u"host.test/x")));
  EXPECT_EQ(u"", GetUrlHost(Url(u"file:///tmp/x")));
}

}  // namespace
}  // namespace lumetra
