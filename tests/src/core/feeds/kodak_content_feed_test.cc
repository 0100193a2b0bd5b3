/*
 * Checks how Kodak Gallery pages are read into items, and when the site's handler offers a feed
 * for a whole page or for one element on it. An image's address without size suffix and extension
 * is its key, and that key serves as guid and as the stem from which the other sizes are built.
 * The parsing and feed tests compare these keys, while the handler tests load a stored page under
 * a chosen address, because the answer depends on the address as well as on the content.
 */
#include "src/core/feeds/kodak_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/kodak_page_handler.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

constexpr char16_t kAlbum[] = u"http://www.kodakgallery.com/BrowsePhotos.jsp?collid=77&page=1";
const std::string kPhotos = "http://images.kodakgallery.com/photos/77/";

ExpectedItem Photo(const std::string& name, const std::string& title, const std::string& link) {
  std::string key = kPhotos + name;
  return {
      key, title, link, {key + "_ALB.jpg", key + "_SM.jpg"}, {key + "_BG.jpg", key + "_ALB.jpg"}};
}

class KodakTest : public SiteScraperTest {
 protected:
  KodakPageHandler handler_;
};

TEST_F(KodakTest, AnAlbumPageGivesItsThumbnailsInEverySize) {
  PageResult page = ParseFixture(ContentSources::kKodak, "kodak/album.html", kAlbum);
  EXPECT_TRUE(page.parseResult);
  ExpectItems(page.items, {Photo("beach", "Beach",
                                 "http://www.kodakgallery.com/PhotoView.jsp?collid=77&photoid=1"),
                           // A script link gives the page's address.
                           Photo("dune", "Dune", WideToUtf8String(kAlbum)),
                           // The big size of the first photo: the same key, no anchor.
                           Photo("beach", "Beach again", "")});
  EXPECT_EQ(page.previousPageUrl, u"");
  EXPECT_EQ(page.nextPageUrl, u"");
}

TEST_F(KodakTest, ASlideshowPageGivesOnlyItsWellImages) {
  PageResult page = ParseFixture(ContentSources::kKodak, "kodak/slideshow.html",
                                 u"http://www.kodakgallery.com/slideshow.JSP?collid=77");
  // Only guids are compared here; titles, links and sizes are checked on the album page.
  EXPECT_EQ(GuidsOf(page.items), (std::vector<std::string>{kPhotos + "beach", kPhotos + "dune"}));
}

// The key stays a full address. Only the size suffix, the .jpg extension and a query after it go,
// so beach_SM.jpg, beach_BG.jpg and beach_ALB.jpg?x=1 share one key, and a name without suffix,
// such as abc.jpg, is accepted too.
TEST(KodakImageKey, DropsTheSizeSuffixAndExtension) {
  struct Case {
    const char16_t* source;
    const char16_t* key;  // null: no key
  } cases[] = {
      {u"http://i/photos/77/beach_SM.jpg", u"http://i/photos/77/beach"},
      {u"http://i/photos/77/beach_BG.jpg", u"http://i/photos/77/beach"},
      {u"http://i/photos/77/beach_ALB.jpg?x=1", u"http://i/photos/77/beach"},
      {u"http://i/photos/77/abc.jpg?x=1", u"http://i/photos/77/abc"},
      {u"http://i/photos/77/anim.gif", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.source));
    std::optional<std::u16string> key = GetKodakImageKey(c.source);
    // A failed assertion leaves the test here, so the comparison below is reached with a key only
    // when the case also has one, and never reads a null pointer.
    ASSERT_EQ(key.has_value(), c.key != nullptr);
    if (key) {
      EXPECT_EQ(*key, c.key);
    }
  }
}

TEST_F(KodakTest, TheFeedIsOnePage) {
  ServeByQuery("/BrowsePhotos.jsp", {{"collid=77&page=1", "kodak/album.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kKodak));
  WalkPages(1);
  FeedState state = State();
  // Three items for two distinct keys: the feed keeps both beach entries, so its length is not the
  // number of guids.
  EXPECT_EQ(state.items.size(), 3u);
  EXPECT_EQ(state.bounds, (IndexRange{0, 3}));
  EXPECT_EQ(HostsAsked("/BrowsePhotos.jsp"), std::vector<std::string>{"www.kodakgallery.com"});
  RunOnAppThread([&] {
    // Two photos under one key: the later one answers for it.
    EXPECT_EQ(feed_->FindItemByGuid(Utf8ToWideString(kPhotos + "beach")), state.items[2]);
  });
}

TEST_F(KodakTest, APageOfAnotherShapeGivesAnEmptyFeed) {
  ServeByQuery("/BrowsePhotos.jsp", {{"collid=77&page=1", "other_shape.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kKodak));
  WalkPages(1);
  EXPECT_TRUE(State().items.empty());
  EXPECT_EQ(State().bounds, (IndexRange{0, 0}));
}

TEST_F(KodakTest, ElementsOpenTheirAlbum) {
  // File and address vary independently, so the same stored page can stand for an album, a cart or
  // a photo view. The photo view without breadcrumbs expects true with an empty feed address,
  // unlike the false of pages that offer nothing.
  struct Case {
    const char* file;
    const char16_t* page;
    ElementCase element;
  } cases[] = {
      {"kodak/album.html", kAlbum, u"small", true,
       "http://www.kodakgallery.com/BrowsePhotos.jsp?collid=77&page=1",
       "http://images.kodakgallery.com/photos/77/beach"},
      {"kodak/album.html", kAlbum, u"album", true,
       "http://www.kodakgallery.com/BrowsePhotos.jsp?collid=78", ""},
      {"kodak/album.html", kAlbum, u"elsewhere", false, "", ""},
      // A photo view page leads back to the album of its breadcrumbs; an
      // album-link image there still opens its own album.
      {"kodak/photoview.html", u"http://www.kodakgallery.com/PhotoView.jsp?collid=77&photoid=1",
       u"thumb", true, "http://www.kodakgallery.com/BrowsePhotos.jsp?collid=77", ""},
      {"kodak/photoview.html", u"http://www.kodakgallery.com/PhotoView.jsp?collid=77&photoid=1",
       u"album", true, "http://www.kodakgallery.com/BrowsePhotos.jsp?collid=78", ""},
      // Without breadcrumbs a photo view page opens nothing.
      {"kodak/album.html", u"http://www.kodakgallery.com/PhotoView.jsp?collid=77&photoid=1",
       u"small", true, "", ""},
      // Store and slideshow pages offer nothing.
      {"kodak/album.html", u"http://www.kodakgallery.com/ViewCart.jsp", u"small", false, "", ""},
      {"kodak/album.html", u"http://www.kodakgallery.com/Slideshow.jsp?collid=77", u"album", false,
       "", ""},
      {"kodak/album.html", u"http://www.kodak-gallery.com/BrowsePhotos.jsp", u"small", false, "",
       ""},
  };
  for (const Case& c : cases) {
    Visit(c.file, c.page);
    ExpectElementFeed(handler_, ContentSources::kKodak, c.element);
  }
}

TEST_F(KodakTest, EveryPageOfTheSiteIsAPageFeedEvenAnExcludedOne) {
  // The cart page gives no feed for its elements, as the cases above show, yet the page as a whole
  // still gets one.
  WebPage* page = Visit("kodak/album.html", u"http://www.kodakgallery.com/ViewCart.jsp");
  RunOnAppThread([&] {
    handler_.pageLoaded(page);
    EXPECT_TRUE(page->launchable);
    ContentFeedPtr feed;
    ASSERT_TRUE(handler_.GetFeedForPage(page, feed));
    EXPECT_EQ(feed->GetUrl(), u"http://www.kodakgallery.com/ViewCart.jsp");
    EXPECT_EQ(feed->type, ContentSources::kKodak);
    // The items are already there when the feed is returned; no range is requested first.
    EXPECT_EQ(feed->GetItems().size(), 3u);
  });
}

TEST_F(KodakTest, TheImageHostIsTheSitesValue) {
  // The value is a prefix with its closing slash. With it set, the stored page's image on
  // cdn.example is the only match and the beach and dune images drop out; under the default host
  // it is the other way round.
  SetSettingOverride(kSiteHostsSettingsGroup, kKodakImageHostPrefixKey, u"cdn.example/");
  PageResult page = ParseFixture(ContentSources::kKodak, "kodak/album.html", kAlbum);
  EXPECT_EQ(GuidsOf(page.items), (std::vector<std::string>{"http://cdn.example/photos/77/sea"}));
}

}  // namespace
}  // namespace lumetra
