#include "src/core/feeds/site_hosts.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

class SiteHostsTest : public ::testing::Test {
 protected:
  void TearDown() override { GetSettingsOverrideMap().clear(); }
  void Set(const char16_t* key, const char16_t* value) {
    GetSettingsOverrideMap()[kSiteHostsSettingsGroup][key] = value;
  }
};

TEST_F(SiteHostsTest, TrustsTheMakersHostsAndTheirSubHostsOverHttps) {
  struct Case {
    const char16_t* url;
    bool trusted;
  } cases[] = {
      {u"https://orvella.com/config", true},
      {u"https://ORVELLA.com/config", true},
      {u"https://api.orvella.com:8443/x", true},
      {u"https://deep.api.lumetra.com/", true},
      {u"https://user@orvella.com/", true},
      {u"http://orvella.com/config", false},
      {u"https://orvella.net/", false},
      {u"https://orvella.com.example.net/", false},
      {u"https://orvella.co.uk/", false},
      {u"https://notorvella.com/", false},
      {u"https://orvella.com@example.net/", false},
      {u"https://example.net/?orvella.com", false},
      {u"orvella.com/config", false},
      {u"ftp://orvella.com/", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    EXPECT_EQ(IsTrustedHost(c.url), c.trusted);
  }
}

TEST_F(SiteHostsTest, HostListAndPlainHttpComeFromSettings) {
  Set(kTrustedHostsKey, u"example.test, other.test");
  EXPECT_TRUE(IsTrustedHost(u"https://www.example.test/"));
  EXPECT_TRUE(IsTrustedHost(u"https://other.test/"));
  EXPECT_FALSE(IsTrustedHost(u"https://orvella.com/"));
  EXPECT_FALSE(IsTrustedHost(u"http://example.test/"));
  Set(kTrustHttpKey, u"true");
  EXPECT_TRUE(IsTrustedHost(u"http://example.test/"));
}

TEST_F(SiteHostsTest, RecognisesConfiguredPlaceholderImages) {
  const char16_t* placeholder = u"http://img.photos.co.uk/Images/Photo_Unavailable.gif";
  EXPECT_FALSE(IsPhotoUnavailableImage(placeholder));
  Set(kPlaceholderHostLabelsKey, u"pics photos");
  EXPECT_TRUE(IsPhotoUnavailableImage(placeholder));
  EXPECT_FALSE(IsPhotoUnavailableImage(u"http://img.photos.co.uk/images/real.jpg"));
  EXPECT_FALSE(IsPhotoUnavailableImage(u"http://img.other.com/images/photo_unavailable.gif"));
}

}  // namespace
}  // namespace lumetra
