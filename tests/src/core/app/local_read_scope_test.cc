/*
 * Tests which local files a page or feed may read and which addresses may be fetched. A scope is
 * made from a file the person opened, from a folder, or from the installation's resources, and
 * holds a resolved folder against which later URLs are compared. Decoding, dot segments and links
 * are settled before the comparison, and the resolved path is handed back for reading. A scope
 * that could not be made is empty and refuses every local file, though web addresses stay
 * fetchable. The fixture builds a small real tree because links have to exist on disk.
 */
#include "src/core/app/local_read_scope.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// A person's folder with a feed, a sub-folder, a neighbour beside it and
// links in and out.
class LocalReadScopeTest : public ::testing::Test {
 protected:
  // Folders come first, as an ofstream opened in a missing folder fails without a word. The name
  // "photos-old" begins with "photos" to catch a comparison of bare string prefixes.
  void SetUp() override {
    root_ = dir_.path();
    fs::create_directories(root_ / "photos" / "2009");
    fs::create_directories(root_ / "photos-old");
    for (const char* file :
         {"photos/feed.xml", "photos/2009/a.jpg", "photos-old/b.jpg", "secret.txt"})
      std::ofstream(root_ / file) << "x";
    // One link leads out of the folder and the other stays within it, so the verdict has to come
    // from the target and not from where the link lies.
    fs::create_symlink(root_ / "secret.txt", root_ / "photos" / "out.txt");
    fs::create_symlink(root_ / "photos" / "2009" / "a.jpg", root_ / "photos" / "in.jpg");
  }

  std::u16string Url(const std::string& below) const {
    return u"file://" + Utf8ToWideString((root_ / below).string());
  }

  ovtest::TempDir dir_;
  fs::path root_;
};

TEST_F(LocalReadScopeTest, ThePersonsFileBringsItsFolderAndTheFoldersBelow) {
  const LocalReadScope scope = LocalReadScope::ForPersonsFile(Url("photos/feed.xml"));
  ASSERT_TRUE(scope.AllowsAny());
  // The expected folder is made canonical too, since the temporary directory may itself be reached
  // through a link.
  EXPECT_EQ(scope.folder(), fs::weakly_canonical(root_ / "photos").string());
  struct Case {
    std::u16string url;
    bool allowed;
  } cases[] = {
      {Url("photos/feed.xml"), true},
      {Url("photos/2009/a.jpg"), true},
      {Url("photos/not-yet-there.jpg"), true},
      {Url("photos/in.jpg"), true},  // a link that stays inside
      {Url("photos/2009/../feed.xml"), true},
      {Url("photos/feed.xml?x=1#y"), true},
      {u"FILE://localhost" + Url("photos/feed.xml").substr(7), true},
      {Url("photos/2009/%61.jpg"), true},
      {Url("secret.txt"), false},
      {Url("photos/../secret.txt"), false},
      {Url("photos/%2E%2E/secret.txt"), false},
      {Url("photos/out.txt"), false},    // a link out of the folder
      {Url("photos-old/b.jpg"), false},  // shares the name's start only
      {Url("photos"), false},            // the folder is no file in it
      {Url("photos/"), false},
      {u"file://otherhost" + Url("photos/feed.xml").substr(7), false},
      {u"file:photos/feed.xml", false},  // relative
      {u"http://example.test/photos/feed.xml", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    EXPECT_EQ(scope.Allows(c.url), c.allowed);
    // What is read is the resolved path that was checked.
    const std::u16string read = scope.ResolveAllowedFile(c.url);
    // An empty path means refusal, so both methods must reach the same verdict for every URL.
    EXPECT_EQ(!read.empty(), c.allowed);
    if (c.allowed) {
      EXPECT_EQ(read.find(u".."), std::u16string::npos);
    }
  }
  // The folder itself is allowed here although Allows refuses it above: one asks about listing a
  // folder, the other about a file in it.
  EXPECT_TRUE(scope.AllowsFolder(Url("photos")));
  EXPECT_TRUE(scope.AllowsFolder(Url("photos/2009")));
  // An empty name gives the parent of "photos", which must stay out of reach.
  EXPECT_FALSE(scope.AllowsFolder(Url("")));
  EXPECT_FALSE(scope.AllowsFolder(Url("photos-old")));
}

TEST_F(LocalReadScopeTest, OtherScopesAndTheEmptyOne) {
  // A folder named on the command line stands for itself.
  EXPECT_EQ(LocalReadScope::ForPersonsFile(Url("photos")),
            LocalReadScope::ForFolder(Url("photos")));
  EXPECT_TRUE(LocalReadScope::ForFolder(Url("photos")).Allows(Url("photos/2009/a.jpg")));
  EXPECT_FALSE(LocalReadScope::ForFolder(Url("photos/2009")).Allows(Url("photos/feed.xml")));

  // A file in the root brings only itself; the root is never a folder.
  const LocalReadScope root_file = LocalReadScope::ForPersonsFile(u"file:///feed.xml");
  // The containing folder is "/", and taking it as the scope would open the whole file system. The
  // scope therefore matches this one path.
  EXPECT_TRUE(root_file.Allows(u"file:///feed.xml"));
  EXPECT_FALSE(root_file.Allows(u"file:///etc/passwd"));
  EXPECT_FALSE(LocalReadScope::ForFolder(u"file:///").AllowsAny());
  EXPECT_FALSE(LocalReadScope::ForPersonsFile(u"file:///").AllowsAny());

  // Nothing at all for what is no local file URL.
  for (const char16_t* url : {u"http://example.test/feed.xml", u"feed:file:///tmp/x", u"",
                              u"file://otherhost/tmp/x", u"file:relative"}) {
    SCOPED_TRACE(WideToUtf8String(url));
    EXPECT_FALSE(LocalReadScope::ForPersonsFile(url).AllowsAny());
    EXPECT_FALSE(LocalReadScope::ForFolder(url).AllowsAny());
  }

  // A default-constructed scope is the refusing one, so forgetting to set a scope denies access
  // instead of granting it.
  const LocalReadScope none;
  EXPECT_FALSE(none.AllowsAny());
  EXPECT_FALSE(none.Allows(Url("photos/feed.xml")));
  EXPECT_FALSE(none.AllowsFolder(Url("photos")));
  EXPECT_EQ(none.ResolveAllowedFile(Url("photos/feed.xml")), u"");
}

TEST_F(LocalReadScopeTest, TheInstallationsFolderComesFromTheResourceResolver) {
  // No resource folder has been set at this point, so there is nothing to allow.
  EXPECT_FALSE(LocalReadScope::ForInstallation().AllowsAny());
  // The detour through "2009/.." and the trailing slash must vanish for the two scopes to compare
  // equal.
  ovtest::TestResourceFolder resources(Utf8ToWideString((root_ / "photos").string()) +
                                       u"/2009/../");
  EXPECT_EQ(LocalReadScope::ForInstallation(), LocalReadScope::ForFolder(Url("photos")));
  // The root is refused here as well, even when it comes from the resource resolver.
  resources.Set(u"/");
  EXPECT_FALSE(LocalReadScope::ForInstallation().AllowsAny());
}

TEST_F(LocalReadScopeTest, TheInstallationsPagesAlsoReadTheSharedPhotographs) {
  EXPECT_FALSE(LocalReadScope::ForInstallationPages().AllowsAny());
  ovtest::TestResourceFolder resources(Utf8ToWideString((root_ / "photos").string()));
  const LocalReadScope pages = LocalReadScope::ForInstallationPages();
  const std::u16string photographs = u"file://" + Utf8ToWideString(kSamplePhotographsFolder);
  // The two flags tell the wider scope for pages from the installation's own. Shared photographs
  // are readable under the first but not the second. "/nature/../abstract" stays inside the
  // photographs folder, "/../other" leaves it, and "-old" shares only the start of its name.
  struct Case {
    std::u16string url;
    bool pages, own;
  } cases[] = {
      {Url("photos/feed.xml"), true, true},
      {photographs + u"/nature/Garden.jpg", true, false},
      {photographs + u"/nature/../abstract/Silk.png", true, false},
      {photographs + u"/../other/x.jpg", false, false},
      {photographs + u"-old/x.jpg", false, false},
      {Url("secret.txt"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    EXPECT_EQ(pages.Allows(c.url), c.pages);
    // Only the installation's own files count as the product's own.
    EXPECT_EQ(LocalReadScope::ForInstallation().Allows(c.url), c.own);
  }
  EXPECT_TRUE(pages.AllowsFolder(photographs + u"/nature"));
  EXPECT_FALSE(pages.AllowsFolder(u"file:///usr/share"));
}

TEST(LocalReadScope, WebAddressesAreFetchableWithoutAnyScope) {
  struct Case {
    const char16_t* url;
    bool web;
  } cases[] = {
      {u"http://example.test/a", true},     {u"HTTPS://Example.test:8443/", true},
      {u"http://user@example.test/", true}, {u"http:///no-host", false},
      {u"http://user@/x", false},           {u"https:relative", false},
      {u"ftp://example.test/", false},      {u"file:///tmp/x", false},
      {u"javascript:alert(1)", false},      {u"data:text/plain,x", false},
      {u"//example.test/x", false},         {u"", false},
      {u"http://a@b@example.test/", true},  {u"http://example.test:80@x/", true},
      {u"http://u@:80/", false},            {u"http://:80/", false},
      {u"http://example.test?q", true},     {u"http:/example.test/", false},
      {u"http://example.test/\xD800", false},
  };
  const LocalReadScope none;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    EXPECT_EQ(IsWebUrl(c.url), c.web);
    // With an empty scope the two answers must agree, because nothing local can add to what may be
    // fetched.
    EXPECT_EQ(none.MayFetch(c.url), c.web);
  }
}

}  // namespace
}  // namespace lumetra
