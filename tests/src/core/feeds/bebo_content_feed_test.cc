/*
 * Checks how photo album pages of Bebo become feed items. Saved HTML is parsed straight into a
 * page result, image URLs are split by MatchBeboImageUrl, a feed is opened against served pages
 * and walked, and the page handler is asked about single thumbnails and about whole pages. One
 * album fixture serves the parser, feed and handler tests alike, so its three photos, with the ids
 * 12345, 777 and an empty one, turn up in all of them. Direct calls to the handler run inside
 * RunOnAppThread.
 */
#include "src/core/feeds/bebo_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/bebo_page_handler.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// The query part of this URL is repeated as the key given to ServeByQuery below, so the two must
// change together.
constexpr char16_t kAlbum[] = u"http://www.bebo.com/PhotoAlbum.jsp?MemberId=77&PhotoAlbumId=5";

class BeboTest : public SiteScraperTest {
 protected:
  BeboPageHandler handler_;
};

TEST_F(BeboTest, AnAlbumPageGivesEveryLinkedPhotoInAllItsSizes) {
  PageResult page = ParseFixture(ContentSources::kBebo, "bebo/album.html", kAlbum);
  EXPECT_TRUE(page.parseResult);
  // Not photos: upper-case JPG, png, another image host, https, and the
  // thumbnails that link to an album, a profile or elsewhere.
  ExpectItems(
      page.items,
      {{"12345",
        "",
        "http://www.bebo.com/PhotoView.jsp?MemberId=77&PhotoAlbumId=5&PhotoId=12345",
        {"http://i3.bebo.com/017/medium/12345m.jpg", "http://i3.bebo.com/017/small/12345s.jpg"},
        {"http://i3.bebo.com/017/large/12345l.jpg", "http://i3.bebo.com/017/mediuml/12345ml.jpg",
         "http://i3.bebo.com/017/medium/12345m.jpg"}},
       // The "mediuml" folder is not taken for "medium".
       {"777",
        "",
        "http://www.bebo.com/PhotoView.jsp?MemberId=77&PhotoAlbumID=5&PhotoID=777",
        {"http://i12.bebo.com/020/medium/777m.jpg", "http://i12.bebo.com/020/small/777s.jpg"},
        {"http://i12.bebo.com/020/large/777l.jpg", "http://i12.bebo.com/020/mediuml/777ml.jpg",
         "http://i12.bebo.com/020/medium/777m.jpg"}},
       // Letters only before ".jpg": the sizes come from an empty id.
       {"",
        "",
        "http://www.bebo.com/PhotoView.jsp?MemberId=77&PhotoAlbumId=5&PhotoId=1",
        {"http://i3.bebo.com/017/medium/m.jpg", "http://i3.bebo.com/017/small/s.jpg"},
        {"http://i3.bebo.com/017/large/l.jpg", "http://i3.bebo.com/017/mediuml/ml.jpg",
         "http://i3.bebo.com/017/medium/m.jpg"}}});
  // Both stay empty, so there is no further page to ask for; TheFeedIsOnePage walks a single page
  // for the same reason.
  EXPECT_EQ(page.previousPageUrl, u"");
  EXPECT_EQ(page.nextPageUrl, u"");
}

// The size letters before ".jpg" are cut from the id: 12345s.jpg gives 12345 and 5ml.jpg gives 5.
// They need not fit the folder, and everything between the folder and the letters belongs to the
// id, slashes included, so large/x/9ml.jpg gives x/9.
TEST(BeboImageUrl, SplitsBaseSizeFolderAndPhotoId) {
  struct Case {
    const char16_t* url;
    bool matched;
    const char16_t* base;
    const char16_t* size;
    const char16_t* id;
  } cases[] = {
      {u"http://i3.bebo.com/017/small/12345s.jpg", true, u"http://i3.bebo.com/017", u"small",
       u"12345"},
      {u"http://i3.bebo.com/a/b/large/x/9ml.jpg", true, u"http://i3.bebo.com/a/b", u"large",
       u"x/9"},
      {u"http://i3.bebo.com/017/mediuml/5ml.jpg", true, u"http://i3.bebo.com/017", u"mediuml",
       u"5"},
      {u"http://i3.bebo.com/small/12345s.jpg", false, u"", u"", u""},  // no folder before
      {u"http://i3.bebo.com/017/small/12345s.JPG", false, u"", u"", u""},
      {u"http://img3.bebo.com/017/small/12345s.jpg", false, u"", u"", u""},
      {u"http://i3.bebo.co.uk/017/small/12345s.jpg", false, u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    std::optional<BeboImageUrl> parts = MatchBeboImageUrl(c.url);
    ASSERT_EQ(parts.has_value(), c.matched);
    // The texts listed for a refused URL are only fillers; there are no parts to compare them
    // with.
    if (!parts)
      continue;
    EXPECT_EQ(parts->base, c.base);
    EXPECT_EQ(parts->size, c.size);
    EXPECT_EQ(parts->photoId, c.id);
  }
}

TEST(BeboImageUrl, TheImageHostLabelIsASettingTakenLiterally) {
  SetSettingOverride(kSiteHostsSettingsGroup, kBeboImageHostLabelKey, u"pics.bebo");
  EXPECT_TRUE(MatchBeboImageUrl(u"http://i3.pics.bebo.com/017/small/1s.jpg"));
  // The dot of the label is no wildcard.
  EXPECT_FALSE(MatchBeboImageUrl(u"http://i3.picsxbebo.com/017/small/1s.jpg"));
  // An override replaces the default label and does not add to it, so the usual host stops
  // matching until the overrides are cleared.
  EXPECT_FALSE(MatchBeboImageUrl(u"http://i3.bebo.com/017/small/1s.jpg"));
  // A label that would break the pattern stays text.
  SetSettingOverride(kSiteHostsSettingsGroup, kBeboImageHostLabelKey, u"a(b");
  EXPECT_TRUE(MatchBeboImageUrl(u"http://i3.a(b.com/017/small/1s.jpg"));
  // Overrides outlive a single call, so they are cleared here. The checks above are EXPECT and not
  // ASSERT, which means a failing one still lets the test reach this line.
  ClearSettingOverrides();
  EXPECT_TRUE(MatchBeboImageUrl(u"http://i3.bebo.com/017/small/1s.jpg"));
}

TEST_F(BeboTest, TheFeedIsOnePage) {
  ServeByQuery("/PhotoAlbum.jsp", {{"MemberId=77&PhotoAlbumId=5", "bebo/album.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kBebo));
  WalkPages(1);
  FeedState state = State();
  EXPECT_EQ(GuidsOf(state.items), (std::vector<std::string>{"12345", "777", ""}));
  // The feed closes at three items; the photo with the empty guid counts like the others.
  EXPECT_EQ(state.bounds, (IndexRange{0, 3}));
  EXPECT_EQ(HostsAsked("/PhotoAlbum.jsp"), std::vector<std::string>{"www.bebo.com"});
}

TEST_F(BeboTest, APageOfAnotherShapeGivesAnEmptyFeed) {
  ServeByQuery("/PhotoAlbum.jsp", {{"MemberId=77&PhotoAlbumId=5", "other_shape.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kBebo));
  WalkPages(1);
  EXPECT_TRUE(State().items.empty());
  // A page without photos still ends the feed: its bounds close at zero instead of staying open.
  EXPECT_EQ(State().bounds, (IndexRange{0, 0}));
}

TEST_F(BeboTest, ThumbnailsByTheKindOfPageTheyLinkTo) {
  Visit("bebo/album.html", kAlbum);
  const ElementCase cases[] = {
      // Its photo page: the shown page, with the photo selected.
      {u"photo", true, "http://www.bebo.com/PhotoAlbum.jsp?MemberId=77&PhotoAlbumId=5", "12345"},
      {u"album", true, "http://www.bebo.com/PhotoAlbum.jsp?MemberId=77&PhotoAlbumId=6", ""},
      {u"profile", true, "http://www.bebo.com/PhotoAlbums.jsp?ProfilePhoto=Y&MemberID=77", ""},
      // A profile link without a member.
      {u"anonymous", true, "", ""},
      {u"home", false, "", ""},
      {u"png", false, "", ""},
  };
  for (const ElementCase& c : cases)
    ExpectElementFeed(handler_, ContentSources::kBebo, c);
  // Four of the cases are handled but only three have a URL. The profile link without a member
  // adds no feed to the page.
  RunOnAppThread([&] { EXPECT_EQ(page_->feeds.size(), 3u); });
}

TEST_F(BeboTest, PagesOfTheSiteAreLaunchableAndArePageFeeds) {
  // The host is matched in any letter case, and the feed's URL keeps the case the page had.
  WebPage* page = Visit("bebo/album.html", u"http://WWW.BEBO.COM/Home.jsp");
  RunOnAppThread([&] {
    handler_.pageLoaded(page);
    EXPECT_TRUE(page->launchable);
    ContentFeedPtr feed;
    ASSERT_TRUE(handler_.GetFeedForPage(page, feed));
    EXPECT_EQ(feed->GetUrl(), u"http://WWW.BEBO.COM/Home.jsp");
    EXPECT_EQ(feed->GetItems().size(), 3u);
  });
  // The same HTML under a host that merely ends in the same letters: the address decides, not the
  // content.
  page = Visit("bebo/album.html", u"http://www.notbebo.com/Home.jsp");
  RunOnAppThread([&] {
    handler_.pageLoaded(page);
    EXPECT_FALSE(page->launchable);
    ContentFeedPtr feed;
    EXPECT_FALSE(handler_.GetFeedForPage(page, feed));
    EXPECT_FALSE(handler_.CanHandle(page, Element(u"photo")));
  });
}

}  // namespace
}  // namespace lumetra
