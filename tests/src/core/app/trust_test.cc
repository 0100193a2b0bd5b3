#include "src/core/app/trust.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// An installation laid out as the real one: <prefix>/data/ holds the
// bundled pages, with other files beside it.
class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = install_.path() / "prefix";
    fs::create_directories(prefix_ / "data" / "gallery");
    fs::create_directories(prefix_ / "data-old");
    for (const char* file : {"data/tab.html", "data/gallery/index.html", "other.html",
                             "data-old/tab.html"})
      std::ofstream(prefix_ / file) << "<p>page</p>";
    fs::create_symlink(prefix_ / "other.html", prefix_ / "data" / "link.html");
    // As the plug-in gives it: "<lib>/../data/".
    resources_.Set(Utf8ToWideString((prefix_ / "lib").string()) + u"/../data/");
    fs::create_directories(prefix_ / "lib");
  }
  void TearDown() override { ClearSettingOverrides(); }
  void Set(const char16_t* key, const char16_t* value) {
    SetSettingOverride(kSiteHostsSettingsGroup, key, value);
  }
  // The file URL of a path below the prefix, as written ("a/../b" kept).
  std::u16string FileUrl(const std::string& below) const {
    return u"file://" + Utf8ToWideString(prefix_.string() + "/" + below);
  }

  ovtest::TempDir install_;
  fs::path prefix_;
  ovtest::TestResourceFolder resources_{u""};
};

TEST_F(TrustTest, TrustsTheMakersHostsOverHttpsAndTheInstallationsPages) {
  struct Case {
    std::u16string url;
    bool trusted;
  } cases[] = {
      // The maker's hosts and their sub-hosts, in any letter case.
      {u"https://orvella.com/config", true},
      {u"https://ORVELLA.com/config", true},
      {u"https://WWW.Lumetra.COM/", true},
      {u"https://www.orvella.com/tab#url=x", true},
      {u"https://api.orvella.com:8443/x", true},
      {u"https://a.b.lumetra.com:8443/x", true},
      {u"https://deep.api.lumetra.com/", true},
      {u"https://user@orvella.com/", true},
      {u"https://.orvella.com/", true},
      // Trust needs https.
      {u"http://orvella.com/config", false},
      {u"http://www.orvella.com/", false},
      {u"ftp://orvella.com/", false},
      // Look-alikes: the same label under someone else's domain.
      {u"https://orvella.net/", false},
      {u"https://orvella.co.uk/", false},
      {u"https://notorvella.com/", false},
      {u"https://orvella.com.example.net/", false},
      {u"https://orvella.com@example.net/", false},
      {u"https://example.net/?orvella.com", false},
      {u"https://example.net/orvella.com", false},
      // No host at all.
      {u"orvella.com/config", false},
      {u"about:blank", false},
      {u"", false},
      // The installation's own pages, and no other local file.
      {FileUrl("data/tab.html"), true},
      {FileUrl("data/gallery/index.html?x=1#y"), true},
      {u"FILE://localhost" + FileUrl("data/tab.html").substr(7), true},
      {FileUrl("lib/../data/tab.html"), true},
      {FileUrl("other.html"), false},
      {FileUrl("data/../other.html"), false},
      {FileUrl("data/%2E%2E/other.html"), false},
      {FileUrl("data/link.html"), false},  // a link out of the folder
      {FileUrl("data-old/tab.html"), false},
      {FileUrl("data"), false},
      {FileUrl("data/"), false},
      {u"file://otherhost" + FileUrl("data/tab.html").substr(7), false},
      {u"file:///home/user/orvella.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    EXPECT_EQ(IsTrustedHost(c.url), c.trusted);
  }
}

TEST_F(TrustTest, NoLocalPageIsTrustedWithoutAnInstallationFolder) {
  ASSERT_TRUE(IsTrustedHost(FileUrl("data/tab.html")));
  resources_.Forget();
  EXPECT_EQ(GetResourceFolder(), u"");
  EXPECT_FALSE(IsTrustedHost(FileUrl("data/tab.html")));
  // A resolver that answers the root would trust every file: it is refused.
  resources_.Set(u"/");
  EXPECT_EQ(GetResourceFolder(), u"/");
  EXPECT_FALSE(IsTrustedHost(FileUrl("data/tab.html")));
  EXPECT_FALSE(IsTrustedHost(u"file:///etc/hostname"));
}

TEST_F(TrustTest, HostListAndPlainHttpComeFromOneSetting) {
  EXPECT_EQ(GetTrustedHosts(), (std::vector<std::u16string>{u"orvella.com", u"lumetra.com"}));
  Set(kTrustedHostsKey, u"Example.test,\tother.test  ,");
  EXPECT_EQ(GetTrustedHosts(), (std::vector<std::u16string>{u"example.test", u"other.test"}));
  EXPECT_TRUE(IsTrustedHost(u"https://www.example.test/"));
  EXPECT_TRUE(IsTrustedHost(u"https://other.test/"));
  EXPECT_FALSE(IsTrustedHost(u"https://orvella.com/"));
  EXPECT_FALSE(IsTrustedHost(u"http://example.test/"));
  // The test setting: the loopback server over plain http.
  Set(kTrustedHostsKey, u"127.0.0.1");
  EXPECT_FALSE(IsTrustedHost(u"http://127.0.0.1:8080/page"));
  Set(kTrustHttpKey, u"true");
  EXPECT_TRUE(IsTrustedHost(u"http://127.0.0.1:8080/page"));
  EXPECT_TRUE(IsTrustedHost(u"https://127.0.0.1:8443/page"));
  EXPECT_FALSE(IsTrustedHost(u"http://127.0.0.2/page"));
  EXPECT_FALSE(IsTrustedHost(u"ftp://127.0.0.1/page"));
  // It opens plain http only: a local file outside the installation stays out.
  EXPECT_FALSE(IsTrustedHost(FileUrl("other.html")));
}

}  // namespace
}  // namespace lumetra
