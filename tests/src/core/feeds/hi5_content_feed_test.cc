/*
 * Checks how hi5 album pages turn into feed items and which elements of such a page open a feed.
 * One stored album page runs through most of the tests: it is handed to the scraper directly,
 * served over its query and read by an opened feed, or shown as a visited page on which the
 * handler is asked about single elements. The photo key links these paths, since the guid that the
 * parser gives an item is also what the element tests expect for a clicked thumbnail.
 */
#include "src/core/feeds/hi5_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/hi5_page_handler.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// The text after the question mark is repeated as the key in the ServeByQuery calls, so both have
// to change together or the request no longer matches the stored page.
constexpr char16_t kAlbum[] =
    u"http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=1234&albumId=9";

class Hi5Test : public SiteScraperTest {
 protected:
  Hi5PageHandler handler_;
};

TEST_F(Hi5Test, APageGivesEveryPhotoLinkInItsSizes) {
  PageResult page = ParseFixture(ContentSources::kHi5, "hi5/album.html", kAlbum);
  EXPECT_TRUE(page.parseResult);
  const std::string photos = "http://photos.hi5.com/";
  // The guid is the run of digits that starts the file name, while the addresses keep the whole
  // name: 5678abc.jpg gives guid 5678 but still 5678abc.medium.jpg. The medium size stands in both
  // address lists.
  ExpectItems(page.items,
              {{"1234",
                "",
                "http://www.hi5.com/friend/photos/displayPhotoUser.do?photoId=1234&ownerId=55",
                {photos + "0033/1234.img.medium.jpg", photos + "0033/1234.img.small.jpg",
                 photos + "0033/1234.img.thumb.jpg"},
                {photos + "0033/1234.img.jpg", photos + "0033/1234.img.medium.jpg"}},
               // Upper-case tags; no ".img" part, so only the extension changes.
               {"5678",
                "",
                "http://www.hi5.com/friend/photos/displayPhotoUser.do?photoId=5678&ownerId=55",
                {photos + "0034/5678abc.medium.jpg", photos + "0034/5678abc.small.jpg",
                 photos + "0034/5678abc.thumb.jpg"},
                {photos + "0034/5678abc.jpg", photos + "0034/5678abc.medium.jpg"}}});
  EXPECT_EQ(page.previousPageUrl, u"");
  EXPECT_EQ(page.nextPageUrl, u"");
}

TEST(Hi5Photo, KeyAndVariantsComeFromTheFileName) {
  // A key needs leading digits in the file name and a .jpg extension; star.jpg fails the first
  // rule and 1234.gif the second.
  EXPECT_EQ(GetHi5PhotoKey(u"http://p/0033/1234.img.thumb.jpg"), u"1234");
  EXPECT_EQ(GetHi5PhotoKey(u"http://p/0034/5678abc.jpg"), u"5678");
  EXPECT_FALSE(GetHi5PhotoKey(u"http://p/icons/star.jpg"));
  EXPECT_FALSE(GetHi5PhotoKey(u"http://p/0033/1234.gif"));
  EXPECT_EQ(GetHi5PhotoVariant(u"http://p/0033/1234.img.small.jpg", u"$1.jpg"),
            u"http://p/0033/1234.img.jpg");
  EXPECT_EQ(GetHi5PhotoVariant(u"http://p/0033/1234.img.jpg", u"$1.thumb.jpg"),
            u"http://p/0033/1234.img.thumb.jpg");
}

TEST_F(Hi5Test, TheFeedIsOnePage) {
  ServeByQuery("/friend/photos/displayUserAlbum.do",
               {{"ownerId=1234&albumId=9", "hi5/album.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kHi5));
  WalkPages(1);
  FeedState state = State();
  EXPECT_EQ(GuidsOf(state.items), (std::vector<std::string>{"1234", "5678"}));
  EXPECT_EQ(state.bounds, (IndexRange{0, 2}));
  EXPECT_EQ(HostsAsked("/friend/photos/displayUserAlbum.do"),
            std::vector<std::string>{"www.hi5.com"});
}

TEST_F(Hi5Test, APageOfAnotherShapeGivesAnEmptyFeed) {
  ServeByQuery("/friend/photos/displayUserAlbum.do",
               {{"ownerId=1234&albumId=9", "other_shape.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kHi5));
  WalkPages(1);
  EXPECT_TRUE(State().items.empty());
  // The empty range matters as much as the empty list: it closes the feed at zero items instead of
  // leaving its end open.
  EXPECT_EQ(State().bounds, (IndexRange{0, 0}));
}

TEST_F(Hi5Test, PhotosAlbumsAndProfilePicturesOpenTheirFeeds) {
  Visit("hi5/album.html", kAlbum);
  // The fields are the element, whether a feed is made, the feed's address, and the guid of the
  // item it opens at, empty where no item is chosen.
  const ElementCase cases[] = {
      {u"thumb", true,
       "http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=1234&albumId=9", "1234"},
      {u"plain", true,
       "http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=1234&albumId=9", "5678"},
      // A photo link whose image has no key: the feed, and no item.
      {u"icon", true, "http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=1234&albumId=9",
       ""},
      {u"album", true, "http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=55&albumId=3",
       ""},
      {u"profile", true, "http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=1234", ""},
      // The profile ending is case-sensitive.
      {u"profile-lower", false, "", ""},
      {u"browse", false, "", ""},
  };
  for (const ElementCase& c : cases)
    ExpectElementFeed(handler_, ContentSources::kHi5, c);
  // The shown page was read once, for its first photo.
  RunOnAppThread([&] {
    // Five cases make a feed, but three of them name album 9, so the page holds three: album 9,
    // album 3 and the profile's albums. Album 9 comes first because the first case asked for it.
    ASSERT_EQ(page_->feeds.size(), 3u);
    EXPECT_EQ(page_->feeds[0]->GetItems().size(), 2u);
  });
}

TEST_F(Hi5Test, TheAlbumListHostIsTheSitesValue) {
  SetSettingOverride(kSiteHostsSettingsGroup, kHi5AlbumHostKey, u"albums.hi5.com");
  Visit("hi5/album.html", kAlbum);
  RunOnAppThread([&] {
    ContentFeedPtr feed;
    ContentItemPtr item;
    ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(u"profile"), feed, item));
    EXPECT_EQ(feed->GetUrl(),
              u"http://albums.hi5.com/friend/photos/displayUserAlbum.do?ownerId=1234");
  });
}

}  // namespace
}  // namespace lumetra
