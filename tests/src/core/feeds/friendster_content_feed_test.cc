/*
 * Checks the Friendster scraper at three levels: single saved album pages through the parser, the
 * paging rule on bare addresses, and a whole feed that walks an album served by the test server.
 * The parser's item keys and next-page addresses are what the feed walk builds on, so the same
 * photo keys turn up in the parse, walk and element tests. The element tests instead load a page
 * with Visit and ask the page handler which feed a picture opens. In the walk tests the pages must
 * be served before the feed is opened.
 */
#include "src/core/feeds/friendster_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/friendster_page_handler.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// The first page of album 55, written without a page number, which the paging rule counts as page
// 0, so its next page is /photos/55/1.
constexpr char16_t kAlbum[] = u"http://www.friendster.com/photos/55";

// The key is the photo's address without size letter and extension: a key ending in 12/123456
// gives 12/123456m.jpg, 12/123456s.jpg and so on. The "m" size belongs to both lists, and the
// order within each is part of the expectation. The link is passed separately because it can't be
// derived from the key: it has the page number, not the folder, before the photo number.
ExpectedItem Photo(const std::string& key, const std::string& title, const std::string& link) {
  return {key,
          title,
          link,
          {key + "m.jpg", key + "s.jpg", key + "t.jpg"},
          {key + ".jpg", key + "l.jpg", key + "m.jpg"}};
}

class FriendsterTest : public SiteScraperTest {
 protected:
  FriendsterPageHandler handler_;
};

TEST_F(FriendsterTest, AnAlbumPageGivesItsPhotosInEverySizeAndItsNextPage) {
  PageResult page = ParseFixture(ContentSources::kFriendster, "friendster/album0.html", kAlbum);
  EXPECT_TRUE(page.parseResult);
  // Not photos: the logo, a gif, a local file, and profile pictures.
  ExpectItems(page.items, {Photo("http://photos.friendster.com/photos/55/12/123456", "At the lake",
                                 "http://www.friendster.com/photos/55/0/123456"),
                           Photo("http://photos.friendster.com/photos/55/65/654321", "",
                                 "http://www.friendster.com/photos/55/0/654321")});
  // "< prev" to page 0 does not lead back from page 0; "next>" is no label.
  EXPECT_EQ(page.previousPageUrl, u"");
  EXPECT_EQ(page.nextPageUrl, u"http://www.friendster.com/photos/55/1");
}

TEST_F(FriendsterTest, ALaterPagingAnchorThatLeadsTheWrongWayEndsTheAlbum) {
  PageResult page = ParseFixture(ContentSources::kFriendster, "friendster/album2.html",
                                 u"http://www.friendster.com/photos/55/2");
  // Going from page 2 to page 1 is a valid step back, so refusing the next link leaves the
  // previous one untouched.
  EXPECT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.previousPageUrl, u"http://www.friendster.com/photos/55/1");
  EXPECT_EQ(page.nextPageUrl, u"");
}

// The number must strictly rise for next and strictly fall for previous, so a link to the same
// page is dropped. Numbers are compared even between the two address forms: page=2 in a query is
// no next page for /photos/55/3.
TEST(FriendsterPagingLink, FollowsOnlyLinksThatLeadTheRightWay) {
  using D = PagingDirection;
  struct Case {
    const char16_t* link;
    const char16_t* page;
    D direction;
    bool kept;
  } cases[] = {
      {u"http://f/photos/55/3", u"http://f/photos/55/2", D::kNext, true},
      {u"http://f/photos/55/1", u"http://f/photos/55/2", D::kNext, false},
      {u"http://f/photos/55/1", u"http://f/photos/55/2", D::kPrevious, true},
      {u"http://f/photos/55/2", u"http://f/photos/55/2", D::kPrevious, false},
      // No page number counts as page 0.
      {u"http://f/photos/55/0", u"http://f/photos/55", D::kPrevious, false},
      {u"http://f/photos/55/1", u"http://f/photos/55", D::kNext, true},
      // Script pages number their pages in the query.
      {u"http://f/album.php?uid=5&page=4", u"http://f/album.php?uid=5&page=3", D::kNext, true},
      {u"http://f/album.php?uid=5", u"http://f/album.php?uid=5&page=3", D::kPrevious, true},
      {u"http://f/album.php?uid=5&page=2", u"http://f/photos/55/3", D::kNext, false},
      // An address of neither form is taken as it is, either way round.
      {u"http://f/elsewhere", u"http://f/photos/55/3", D::kNext, true},
      {u"http://f/photos/55/1", u"http://f/elsewhere", D::kNext, true},
      // Page numbers past 32 bits give nothing.
      {u"http://f/photos/55/2147483648", u"http://f/photos/55/2", D::kNext, false},
      {u"http://f/photos/55/3", u"http://f/photos/55/99999999999", D::kNext, false},
      {u"http://f/photos/55/2147483647", u"http://f/photos/55/2", D::kNext, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.link) + " from " + WideToUtf8String(c.page));
    // A kept link comes back unchanged and a refused one as an empty string, the same value that
    // marks a missing neighbour page in the parse results.
    EXPECT_EQ(CheckFriendsterPagingLink(c.link, c.page, c.direction),
              c.kept ? std::u16string(c.link) : std::u16string());
  }
}

TEST_F(FriendsterTest, TheFeedWalksTheAlbumPagesAndStopsAtTheEnd) {
  ServeByQuery("/photos/55", {{"", "friendster/album0.html"}});
  ServeByQuery("/photos/55/1", {{"", "friendster/album1.html"}});
  ServeByQuery("/photos/55/2", {{"", "friendster/album2.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kFriendster));
  WalkPages(3);
  FeedState state = State();
  // The three pages hold 2, 2 and 1 photos, so the items fill indexes 0 to 4 and the range ends
  // before 5. Bounds equal to the loaded range mean that both ends of the album are known.
  EXPECT_EQ(state.loaded, (IndexRange{0, 5}));
  EXPECT_EQ(state.bounds, (IndexRange{0, 5}));
  const std::string photos = "http://photos.friendster.com/photos/55/";
  EXPECT_EQ(
      GuidsOf(state.items),
      (std::vector<std::string>{photos + "12/123456", photos + "65/654321", photos + "20/200001",
                                photos + "20/200002", photos + "30/300001"}));
  // Index 2 is the first photo of the second page, so this also shows that pages are appended in
  // album order.
  EXPECT_EQ(state.items[2]->title, u"Harbour");
  for (const char* path : {"/photos/55", "/photos/55/1", "/photos/55/2"})
    EXPECT_EQ(HostsAsked(path), std::vector<std::string>{"www.friendster.com"}) << path;
  EXPECT_TRUE(server_.RequestsFor("/photos/55/3").empty());
  EXPECT_TRUE(server_.RequestsFor("/photos/55/7").empty());
}

TEST_F(FriendsterTest, APageOfAnotherShapeGivesAnEmptyFeed) {
  ServeByQuery("/photos/55", {{"", "other_shape.html"}});
  ASSERT_TRUE(OpenFeed(kAlbum, ContentSources::kFriendster));
  WalkPages(1);
  EXPECT_TRUE(State().items.empty());
  // Closed bounds tell an album known to be empty from a feed that has merely not answered yet,
  // which also has no items.
  EXPECT_EQ(State().bounds, (IndexRange{0, 0}));
  EXPECT_TRUE(server_.RequestsFor("/diary/3").empty());
}

TEST_F(FriendsterTest, PhotosOpenTheShownAlbumAndProfilePicturesTheMembersPhotos) {
  Visit("friendster/album0.html", kAlbum);
  // The flag and the feed address are separate expectations: "profile-query" has true but an empty
  // address. A photo opens the album being shown at its own item, whereas a profile picture opens
  // another address, the member's photos, and so names no item.
  const ElementCase cases[] = {
      {u"lake", true, "http://www.friendster.com/photos/55",
       "http://photos.friendster.com/photos/55/12/123456"},
      {u"profile", true, "http://www.friendster.com/photos/12345/0", ""},
      // Anything after the member number: no feed.
      {u"profile-query", true, "", ""},
      {u"logo", false, "", ""},
  };
  for (const ElementCase& c : cases)
    ExpectElementFeed(handler_, ContentSources::kFriendster, c);
}

TEST_F(FriendsterTest, TheProfileHostAndPhotoAddressAreTheSitesValues) {
  SetSettingOverride(kSiteHostsSettingsGroup, kFriendsterProfilePrefixKey, u"http://people.");
  SetSettingOverride(kSiteHostsSettingsGroup, kFriendsterProfileHostKey, u"people.friendster.com");
  SetSettingOverride(kSiteHostsSettingsGroup, kFriendsterPhotosAddressKey,
                     u"http://www.friendster.com/pictures/");
  Visit("friendster/album0.html", kAlbum);
  RunOnAppThread([&] {
    // The same picture is accepted with the default settings in the test above; here the changed
    // prefix alone no longer fits its address.
    EXPECT_FALSE(handler_.CanHandle(page_.get(), Element(u"profile")));
    EXPECT_EQ(GetFriendsterMemberNumber(u"http://people.friendster.com/42"), u"42");
    EXPECT_EQ(GetFriendsterMemberNumber(u"http://profiles.friendster.com/42"), u"");
  });
  // A profile host that is no pattern matches nothing.
  SetSettingOverride(kSiteHostsSettingsGroup, kFriendsterProfileHostKey, u"people(");
  // The address repeats the setting letter for letter, so a plain text comparison would yield 42;
  // the empty result shows that the host is used as a pattern and that an unclosed parenthesis is
  // tolerated.
  EXPECT_EQ(GetFriendsterMemberNumber(u"http://people(/42"), u"");
}

TEST_F(FriendsterTest, AProfilePictureMakesNoFeedWhenOneIsHandedIn) {
  Visit("friendster/album0.html", kAlbum);
  RunOnAppThread([&] {
    // The feed argument is input as well as output: a profile picture yields a feed only when it
    // arrives null. With one already present the call fails and leaves the page's feed list empty.
    ContentFeedPtr feed = ContentFeed::CreateEmpty();
    ContentItemPtr item;
    EXPECT_FALSE(handler_.CreateFeedForElement(page_.get(), Element(u"profile"), feed, item));
    EXPECT_TRUE(page_->feeds.empty());
  });
}

}  // namespace
}  // namespace lumetra
