/*
 * Feeds saved AOL result and detail pages to the page parser, the feed and the page handler.
 * Parser tests look at the PageResult of one page; feed tests serve several pages and follow their
 * next links; handler tests first visit a page and then ask about its elements. Feeds and handlers
 * are used on the app thread, so those checks run inside RunOnAppThread. The page keeps the feeds
 * made for it, and asking again must find them there.
 */
#include "src/core/feeds/aol_images_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/aol_images_page_handler.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// Address of the first result page. The second page's previous link has to come out as exactly
// this text.
constexpr char16_t kResults[] = u"http://search.aol.com/aol/image?q=red%20car&gbv=1";

// The full image's URL doubles as the item's guid. The host is both the title and a part of the
// link, so a port given in it shows up in both; page starts with a slash.
ExpectedItem Result(const std::string& n, const std::string& host, const std::string& page) {
  return {"http://cars.example/red" + n + ".jpg",
          host,
          "http://" + host + page,
          {"http://thumbs.aol.example/t/red" + n + ".jpg"},
          {"http://cars.example/red" + n + ".jpg"}};
}

class AolImagesTest : public SiteScraperTest {
 protected:
  // The three pages link to one another by these queries, so a feed opened at the first can reach
  // the rest just by following next links.
  void ServeResults() {
    ServeByQuery("/aol/image", {{"q=red%20car&gbv=1", "aol/results1.html"},
                                {"q=red%20car&gbv=1&page=2", "aol/results2.html"},
                                {"q=red%20car&gbv=1&page=3", "aol/results3.html"}});
  }
  AolImagesPageHandler handler_;
};

TEST_F(AolImagesTest, AResultPageGivesOneItemPerResultAnchorAndItsNextPage) {
  PageResult page = ParseFixture(ContentSources::kAolImages, "aol/results1.html", kResults);
  EXPECT_TRUE(page.parseResult);
  // Skipped: an anchor without a picture, a link without "host", and a
  // result whose full image is a local file.
  ExpectItems(page.items,
              {Result("1", "www.cars.example", "/gallery/red.html"),
               // Keys in capitals; the title keeps the port.
               Result("2", "blog.example:8080", "/post/2"), Result("3", "shop.example", "/cars")});
  EXPECT_EQ(WideToUtf8String(page.nextPageUrl),
            "http://search.aol.com/aol/image?q=red%20car&gbv=1&page=2");
  // The first page has no previous neighbour, and the parser leaves icon and title empty; the icon
  // is checked on the feed further down.
  EXPECT_EQ(page.previousPageUrl, u"");
  EXPECT_EQ(page.iconUrl, u"");
  EXPECT_EQ(page.title, u"");
}

TEST_F(AolImagesTest, ThePagingSpansGiveBothNeighboursAndTheLaterSpanWins) {
  PageResult page = ParseFixture(ContentSources::kAolImages, "aol/results2.html",
                                 u"http://search.aol.com/aol/image?q=red%20car&gbv=1&page=2");
  // Items 4 and 5 follow the three of the first page, and the walk below counts on this numbering.
  EXPECT_EQ(GuidsOf(page.items), (std::vector<std::string>{"http://cars.example/red4.jpg",
                                                           "http://cars.example/red5.jpg"}));
  EXPECT_EQ(WideToUtf8String(page.previousPageUrl), WideToUtf8String(kResults));
  EXPECT_EQ(WideToUtf8String(page.nextPageUrl),
            "http://search.aol.com/aol/image?q=red%20car&gbv=1&page=3");
}

TEST_F(AolImagesTest, TheFeedWalksTheResultPagesAndStopsAtTheLast) {
  ServeResults();
  ASSERT_TRUE(OpenFeed(kResults, ContentSources::kAolImages));
  WalkPages(3);
  FeedState state = State();
  // The second number is one past the last index: 3, 2 and 1 items from the three pages make 0 to
  // 6. Bounds equal to the loaded range mean no further page is expected.
  EXPECT_EQ(state.loaded, (IndexRange{0, 6}));
  EXPECT_EQ(state.bounds, (IndexRange{0, 6}));
  std::vector<std::string> guids;
  for (int n = 1; n <= 6; ++n)
    guids.push_back("http://cars.example/red" + std::to_string(n) + ".jpg");
  EXPECT_EQ(GuidsOf(state.items), guids);
  // Each page is fetched exactly once; a second request would mean the walk went back or read a
  // page anew.
  EXPECT_EQ(RequestsFor("/aol/image", "q=red%20car&gbv=1"), 1u);
  EXPECT_EQ(RequestsFor("/aol/image", "q=red%20car&gbv=1&page=2"), 1u);
  EXPECT_EQ(RequestsFor("/aol/image", "q=red%20car&gbv=1&page=3"), 1u);
  EXPECT_EQ(RequestsFor("/aol/image", "q=red%20car&gbv=1&page=9"), 0u);
  // The pages are served by path and query, so a request to a wrong host would still be answered;
  // the host needs its own check.
  for (const std::string& host : HostsAsked("/aol/image"))
    EXPECT_EQ(host, "search.aol.com");
  RunOnAppThread([&] {
    std::u16string icon;
    feed_->GetPropertyGroup()->Get(kNavBarIconKey, icon);
    EXPECT_TRUE(EndsWith(icon, u"/site.aol.png")) << WideToUtf8String(icon);
  });
}

TEST_F(AolImagesTest, APageOfAnotherShapeGivesAnEmptyFeed) {
  ServeByQuery("/aol/image", {{"q=red%20car&gbv=1", "other_shape.html"}});
  ASSERT_TRUE(OpenFeed(kResults, ContentSources::kAolImages));
  WalkPages(1);
  FeedState state = State();
  // A page without results is no error: the feed opens, holds nothing and is known to end at 0.
  EXPECT_TRUE(state.items.empty());
  EXPECT_EQ(state.bounds, (IndexRange{0, 0}));
}

TEST_F(AolImagesTest, ResultAndDetailPagesOfTheSiteAreLaunchable) {
  const LaunchCase cases[] = {
      {u"http://search.aol.com/aol/image?query=red", true},
      {u"http://search.AOL.com/aol/imageDetails?img=x", true},
      {u"http://search.aol.co.uk/AOL/IMAGE?q=red", true},
      {u"http://search.aol.com/aol/video?query=red", false},
      {u"http://search.aolx.com/aol/image?query=red", false},
      {u"http://aol.example.net/aol/image?query=red", false},
  };
  // Host and path ignore case, and the country ending may vary. The "aol" label must match whole
  // and stand in its place, so "aolx" and "aol.example.net" are refused.
  for (const LaunchCase& c : cases)
    ExpectLaunchable(handler_, "aol/results1.html", c);
}

TEST_F(AolImagesTest, OnlyLinkedResultImagesOfTheSearchHostAreOffered) {
  Visit("aol/results1.html", u"http://search.aol.com/aol/image?query=red%20car");
  RunOnAppThread([&] {
    // The "src=image" mark in the link decides here. Element "i2" is offered even though its link
    // names no image, which matters again when a feed is made for it.
    EXPECT_TRUE(handler_.CanHandle(page_.get(), Element(u"i1")));
    EXPECT_TRUE(handler_.CanHandle(page_.get(), Element(u"i2")));
    // No "src=image" in its link; the anchor itself is no image.
    EXPECT_FALSE(handler_.CanHandle(page_.get(), Element(u"i3")));
    EXPECT_FALSE(handler_.CanHandle(page_.get(), Element(u"r1")));
    EXPECT_FALSE(handler_.CanHandle(page_.get(), Element(u"logo")));
  });
  // Another search host, set as the site's value: the page is not a result page.
  SetSettingOverride(kSiteHostsSettingsGroup, kAolSearchHostKey, u"images.aol.com");
  // The setting is read at each call, so the handler made before the change already follows it.
  RunOnAppThread([&] { EXPECT_FALSE(handler_.CanHandle(page_.get(), Element(u"i1"))); });
}

TEST_F(AolImagesTest, AResultImageOpensTheShownPageWithItsItemOnce) {
  const std::u16string url = u"http://search.aol.com/aol/image?query=red%20car";
  Visit("aol/results1.html", url);
  RunOnAppThread([&] {
    ContentFeedPtr feed;
    ContentItemPtr item;
    ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(u"i1"), feed, item));
    ASSERT_TRUE(feed);
    // The feed takes the shown page's address as it stands, with "query" and not "q".
    EXPECT_EQ(feed->GetUrl(), url);
    EXPECT_EQ(feed->type, ContentSources::kAolImages);
    EXPECT_EQ(feed->GetItems().size(), 3u);  // the shown page is its first page
    ASSERT_TRUE(item);
    EXPECT_EQ(item->guid, u"http://cars.example/red1.jpg");
    ASSERT_EQ(page_->feeds.size(), 1u);

    // The second time the page's feed is found, not made or read again.
    ContentFeedPtr again;
    ContentItemPtr again_item;
    // CanHandle turns "i3" down, but CreateFeedForElement does not repeat that check and still
    // gives its feed and item.
    ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(u"i3"), again, again_item));
    EXPECT_EQ(again, feed);
    EXPECT_EQ(again_item, feed->FindItemByGuid(u"http://cars.example/red3.jpg"));
    EXPECT_EQ(feed->GetItems().size(), 3u);
    EXPECT_EQ(page_->feeds.size(), 1u);

    // A link without "imgurl" gets the feed and no item.
    ContentFeedPtr third;
    ContentItemPtr none;
    // Success with an empty item is a valid result, so callers have to test the item separately.
    ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(u"i2"), third, none));
    EXPECT_EQ(third, feed);
    EXPECT_FALSE(none);
  });
}

TEST_F(AolImagesTest, ADetailPageOpensTheResultsOfItsSearch) {
  Visit("aol/details.html", u"http://search.aol.com/aol/imageDetails?query=red%20car&img=x");
  RunOnAppThread([&] {
    ContentFeedPtr feed;
    ContentItemPtr item;
    ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(u"related"), feed, item));
    ASSERT_TRUE(feed);
    // The query goes in decoded, as the page gave it.
    EXPECT_EQ(feed->GetUrl(), u"http://search.aol.com/aol/image?query=red car");
    // A detail page holds no result list, so nothing is read from it and the feed starts empty.
    EXPECT_TRUE(feed->GetItems().empty());
    EXPECT_FALSE(item);
  });
}

TEST_F(AolImagesTest, ThePageFeedIsTheSearchsResultPages) {
  struct Case {
    const char16_t* page;
    const char* feed;  // empty: no page feed
  } cases[] = {
      {u"http://search.aol.com/aol/image?query=red%20car&imgsz=large",
       "http://search.aol.com/aol/image?q=red%20car&imgsz=large&gbv=1"},
      {u"http://search.aol.com/aol/search?query=red%20car&imgsz=",
       "http://search.aol.com/aol/image?q=red%20car&gbv=1"},
      {u"http://search.aol.com/aol/image?query=red%20car#more",
       "http://search.aol.com/aol/image?q=red%20car&gbv=1#more"},
      {u"http://search.aol.com/aol/image?q=red", ""},
      {u"http://search.example.com/aol/image?query=red", ""},
  };
  // The feed address is built from the page's "query", written as "q", then "imgsz" if it has a
  // value, then "gbv=1"; a fragment stays at the end. A page that has only "q" gets no feed.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.page));
    Visit("aol/results1.html", c.page);
    RunOnAppThread([&] {
      // gtest keeps traces per thread, so the one set outside would not show for failures in here.
      SCOPED_TRACE(WideToUtf8String(c.page));
      ContentFeedPtr feed;
      bool made = handler_.GetFeedForPage(page_.get(), feed);
      // The first character tells whether a feed is expected; an empty string begins with its
      // closing zero.
      EXPECT_EQ(made, *c.feed != 0);
      // Leaves only this lambda; the loop goes on to the next row.
      if (!made)
        return;
      ASSERT_TRUE(feed);
      EXPECT_EQ(WideToUtf8String(feed->GetUrl()), c.feed);
      // The shown page is read at once, under its own address.
      ASSERT_EQ(feed->GetItems().size(), 3u);
      // The items name the visited page as their source, even where the feed's own address was
      // rewritten.
      EXPECT_EQ(feed->GetItems()[0]->sourceUrl, c.page);
      ASSERT_EQ(page_->feeds.size(), 1u);
      ContentFeedPtr again;
      // The second call has to return the same object and add nothing to the page's list.
      EXPECT_TRUE(handler_.GetFeedForPage(page_.get(), again));
      EXPECT_EQ(again, feed);
      EXPECT_EQ(page_->feeds.size(), 1u);
    });
  }
}

TEST(AolResultLink, NeedsAllThreeParametersAndDecodesThem) {
  struct Case {
    const char16_t* link;
    bool parsed;
    const char16_t* img;
  } cases[] = {
      {u"http://s/x?img=a%20b&thumburl=t&host=h", true, u"a b"},
      {u"http://s/x?Img=c&ThumbUrl=t&HOST=h", true, u"c"},
      {u"http://s/x?img=a&thumburl=t", false, u""},
      {u"http://s/x", false, u""},
      {u"", false, u""},
  };
  // Keys match in any case and values are decoded once, so "a%20b" gives "a b". If "img",
  // "thumburl" or "host" is missing, there is no result at all, not a partly filled one.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.link));
    std::optional<AolResultLink> link = ParseAolResultLink(c.link);
    // Stops here on a mismatch, before the fields are looked at.
    ASSERT_EQ(link.has_value(), c.parsed);
    if (link) {
      EXPECT_EQ(link->img, c.img);
      EXPECT_EQ(link->thumburl, u"t");
      EXPECT_EQ(link->host, u"h");
    }
  }
}

}  // namespace
}  // namespace lumetra
