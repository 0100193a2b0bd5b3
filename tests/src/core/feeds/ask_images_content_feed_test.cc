/*
 * Feeds saved Ask pages to the page parser, the feed and the page handler. The parser pairs each
 * image with the anchor nearest to it and takes the full image from that link, and the paging
 * links lead the feed from page to page. Paging links and feeds made for an element have "jss" set
 * to 0, while the feed of a page keeps the page's address. Handler checks visit a page first and
 * then run on the app thread.
 */
#include "src/core/feeds/ask_images_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/feeds/ask_images_page_handler.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// Already in the rewritten form with "jss=0", so the second page's previous link can be compared
// with it directly.
constexpr char16_t kPictures[] = u"http://www.ask.com/pictures?q=cats&jss=0";

class AskImagesTest : public SiteScraperTest {
 protected:
  AskImagesPageHandler handler_;
};

TEST_F(AskImagesTest, AResultPageGivesAnItemPerLinkedImageAndItsPagingLinks) {
  // The links are kept as written, and only the full image is decoded from "imagesrc". In the
  // second item %253A becomes %3A and then a colon, so values encoded twice are decoded twice.
  PageResult page = ParseFixture(ContentSources::kAskImages, "ask/pictures1.html", kPictures);
  EXPECT_TRUE(page.parseResult);
  // Passed over: the logo (no anchor near it), the sponsored image, a link
  // without "desturi" and one whose full image is a script.
  ExpectItems(
      page.items,
      {{"http://cats.example/img/cat1.jpg",
        "www.ask.com",
        "http://www.ask.com/fr?imagesrc=http%3A%2F%2Fcats.example%2Fimg%2Fcat1.jpg"
        "&desturi=http%3A%2F%2Fcats.example%2Fcat1.html&q=cats",
        {"http://thumbs.ask.example/t/cat1.jpg"},
        {"http://cats.example/img/cat1.jpg"}},
       // The anchor beside the image; its keys in capitals, its values
       // encoded twice.
       {"http://cats.example/img/cat2.jpg",
        "www.ask.com",
        "http://www.ask.com/fr?IMAGESRC=http%253A%252F%252Fcats.example%252Fimg%252Fcat2.jpg"
        "&DESTURI=http%253A%252F%252Fcats.example%252F&q=cats",
        {"http://thumbs.ask.example/t/cat2.jpg"},
        {"http://cats.example/img/cat2.jpg"}},
       {"http://cats.example/img/cat3.jpg",
        "www.ask.com",
        "http://www.ask.com/fr?imagesrc=http%3A%2F%2Fcats.example%2Fimg%2Fcat3.jpg"
        "&desturi=http%3A%2F%2Fpets.example%2F&q=cats",
        {"http://www.ask.com/t/cat3.jpg"},
        {"http://cats.example/img/cat3.jpg"}}});
  // Only the anchor of the paging class counts, with jss set to 0.
  EXPECT_EQ(WideToUtf8String(page.nextPageUrl), "http://www.ask.com/pictures?q=cats&page=2&jss=0");
  // The first page has no previous neighbour.
  EXPECT_EQ(page.previousPageUrl, u"");
}

TEST_F(AskImagesTest, TheFirstMatchingPagingAnchorDecides) {
  PageResult page = ParseFixture(ContentSources::kAskImages, "ask/pictures2.html",
                                 u"http://www.ask.com/pictures?q=cats&page=2&jss=0");
  // Two items here, three on the first page; the walk below relies on those counts.
  EXPECT_EQ(page.items.size(), 2u);
  EXPECT_EQ(WideToUtf8String(page.previousPageUrl), WideToUtf8String(kPictures));
  EXPECT_EQ(WideToUtf8String(page.nextPageUrl), "http://www.ask.com/pictures?q=cats&page=3&jss=0");
}

TEST_F(AskImagesTest, TheExcludedImageHostIsTheSitesValue) {
  SetSettingOverride(kSiteHostsSettingsGroup, kAskExcludedImageHostKey, u"thumbs.ask.example");
  PageResult page = ParseFixture(ContentSources::kAskImages, "ask/pictures1.html", kPictures);
  // Now the sponsored image is a result and the site's thumbnails are not.
  EXPECT_EQ(GuidsOf(page.items), (std::vector<std::string>{"http://cats.example/img/cat3.jpg",
                                                           "http://ads.example/banner.jpg"}));
}

TEST_F(AskImagesTest, TheFeedWalksTheResultPagesAndStopsAtTheLast) {
  ServeByQuery("/pictures", {{"q=cats&jss=0", "ask/pictures1.html"},
                             {"q=cats&page=2&jss=0", "ask/pictures2.html"},
                             {"q=cats&page=3&jss=0", "ask/pictures3.html"}});
  ASSERT_TRUE(OpenFeed(kPictures, ContentSources::kAskImages));
  WalkPages(3);
  FeedState state = State();
  // 3, 2 and 1 items from the three pages give the range 0 to 6, whose end is one past the last
  // item.
  EXPECT_EQ(state.loaded, (IndexRange{0, 6}));
  EXPECT_EQ(state.bounds, (IndexRange{0, 6}));
  std::vector<std::string> guids;
  for (int n = 1; n <= 6; ++n)
    guids.push_back("http://cats.example/img/cat" + std::to_string(n) + ".jpg");
  EXPECT_EQ(GuidsOf(state.items), guids);
  // One request for each page: none is read twice and none is asked for past the last.
  EXPECT_EQ(server_.RequestsFor("/pictures").size(), 3u);
  for (const std::string& host : HostsAsked("/pictures"))
    EXPECT_EQ(host, "www.ask.com");
}

TEST_F(AskImagesTest, APageOfAnotherShapeGivesAnEmptyFeed) {
  ServeByQuery("/pictures", {{"q=cats&jss=0", "other_shape.html"}});
  ASSERT_TRUE(OpenFeed(kPictures, ContentSources::kAskImages));
  WalkPages(1);
  FeedState state = State();
  EXPECT_TRUE(state.items.empty());
  // The feed opens all the same and is known to be empty, so nothing waits for more items.
  EXPECT_EQ(state.bounds, (IndexRange{0, 0}));
  // Nothing on a page that is no result list may send the feed on to "/diary".
  EXPECT_EQ(server_.RequestsFor("/diary").size(), 0u);
}

TEST_F(AskImagesTest, APageOfManyImagesWithoutAnchorsIsReadInOneWalk) {
  // Looking for each image's anchor among the children of all its ancestors
  // anew would take hours here; the page must be read like any other.
  std::string markup = "<html><body><div>";
  // All these images are children of one div and have no anchor. Searching all the siblings for
  // each would take 20000 times 20000, or 400 million, steps.
  for (int i = 0; i < 20000; ++i)
    markup += "<img src=\"/t/" + std::to_string(i) + ".jpg\">";
  markup +=
      "</div><p><a href=\"/fr?imagesrc=http%3A%2F%2Fcats.example%2Flast.jpg&amp;desturi=x\">"
      "<img src=\"/t/last.jpg\"></a></p></body></html>";
  // Only the last image has a link, so finding its item also proves that the walk reached the end
  // of the page.
  PageResult page = ParseMarkup(ContentSources::kAskImages, markup, kPictures);
  EXPECT_EQ(GuidsOf(page.items), std::vector<std::string>{"http://cats.example/last.jpg"});
}

TEST(AskJss, TheLastJssDigitBecomesZeroOrJssZeroIsAppended) {
  struct Case {
    const char16_t* url;
    const char16_t* want;
  } cases[] = {
      {u"http://www.ask.com/pictures?q=cats&jss=1", u"http://www.ask.com/pictures?q=cats&jss=0"},
      {u"http://www.ask.com/pictures?q=cats", u"http://www.ask.com/pictures?q=cats&jss=0"},
      {u"http://www.ask.com/pictures?q=cats&jss=12", u"http://www.ask.com/pictures?q=cats&jss=02"},
      {u"http://www.ask.com/fr?jss=3&q=x&jss=4", u"http://www.ask.com/fr?jss=3&q=x&jss=0"},
      {u"http://www.ask.com/", u"http://www.ask.com/&jss=0"},
      {u"", u""},
  };
  // Just one character after the last "jss=" is replaced: "jss=12" becomes "jss=02", and of two
  // "jss" keys the first keeps its 3. An empty address stays empty and gets nothing added.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.url));
    std::u16string url = c.url;
    SetAskJssZero(url);
    EXPECT_EQ(url, c.want);
  }
}

TEST_F(AskImagesTest, AnImageFindsTheAnchorOfItsNearestAncestor) {
  Visit("ask/pictures1.html", kPictures);
  RunOnAppThread([&] {
    struct Case {
      const char16_t* image;
      const char* href;  // empty: no anchor
    } cases[] = {
        {u"inside", "/fr?imagesrc=http%3A%2F%2Fcats.example%2Fimg%2Fcat1.jpg"},
        {u"beside", "/fr?IMAGESRC="},
        {u"logo-image", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.image));
      // The anchor may enclose the image or stand beside it; the search goes outward from the
      // image, and the nearest one wins.
      DomNodePtr anchor = FindAnchorNearImage(page_->document->GetElementById(c.image));
      // An empty href in the table means that no anchor may be found, as for the logo.
      if (!*c.href) {
        EXPECT_FALSE(anchor);
        continue;
      }
      // Ends the lambda on a null anchor, before it is used below.
      ASSERT_TRUE(anchor);
      // The start of the link is enough to tell the anchors apart, as the one beside its image has
      // its key in capitals.
      EXPECT_TRUE(StartsWith(anchor->GetAttribute(u"href"), Utf8ToWideString(c.href)))
          << WideToUtf8String(anchor->GetAttribute(u"href"));
    }
  });
}

TEST_F(AskImagesTest, PictureAndFramePagesAreLaunchable) {
  const LaunchCase cases[] = {
      {u"http://www.ask.com/pictures?q=cats", true},
      {u"http://www.ask.com/FR?q=cats", true},
      {u"http://www.ask.com/web?q=cats", false},
      {u"http://www.task.com/pictures?q=cats", false},
  };
  for (const LaunchCase& c : cases)
    ExpectLaunchable(handler_, "ask/web.html", c);
}

TEST_F(AskImagesTest, LinkedImagesOfFramePagesAreOffered) {
  struct Case {
    const char16_t* page;
    const char16_t* image;
    bool offered;
  } cases[] = {
      {u"http://www.ask.com/web?q=cats", u"strip", true},   // links to a frame page
      {u"http://www.ask.com/web?q=cats", u"plain", false},  // links elsewhere
      {u"http://www.ask.com/fr?q=cats", u"plain", true},    // any link on a frame page
      {u"http://www.task.com/fr?q=cats", u"strip", false},
  };
  // An image qualifies in two ways: its link leads to a frame page, or the page shown is a frame
  // page itself. Hence "plain" is refused on /web and offered on /fr. A wrong host rules out both.
  for (const Case& c : cases) {
    std::string trace = WideToUtf8String(c.page) + " " + WideToUtf8String(c.image);
    Visit("ask/web.html", c.page);
    RunOnAppThread([&] {
      // Set inside the lambda because gtest keeps traces per thread.
      SCOPED_TRACE(trace);
      EXPECT_EQ(handler_.CanHandle(page_.get(), Element(c.image)), c.offered);
    });
  }
}

TEST_F(AskImagesTest, AnElementOpensTheFeedItsPageOrLinkNames) {
  struct Case {
    const char16_t* page;
    const char16_t* image;
    const char* feed;
    const char* item;  // the selected item's guid, or empty
    // Also picks the saved page below: a row that expects items gets the result page, the others
    // get the web page.
    size_t items;      // read from the shown page
  } cases[] = {
      // A web page's image strip names the picture results in its link.
      {u"http://www.ask.com/web?q=cats", u"strip", "http://www.ask.com/pictures?q=cats&jss=0", "",
       0},
      // A frame page names them in its own address.
      {u"http://www.ask.com/fr?q=dogs&ftburi=http%3A%2F%2Fwww.ask.com%2Fpictures%3Fq%3Ddogs",
       u"framed", "http://www.ask.com/pictures?q=dogs&jss=0", "", 0},
      // A result page is a feed of itself, with jss set to 0.
      {u"http://www.ask.com/pictures?q=cats&jss=1", u"inside",
       "http://www.ask.com/pictures?q=cats&jss=0", "http://cats.example/img/cat1.jpg", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.page));
    Visit(c.items ? "ask/pictures1.html" : "ask/web.html", c.page);
    RunOnAppThread([&] {
      SCOPED_TRACE(WideToUtf8String(c.page));
      ContentFeedPtr feed;
      ContentItemPtr item;
      ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(c.image), feed, item));
      ASSERT_TRUE(feed);
      EXPECT_EQ(WideToUtf8String(feed->GetUrl()), c.feed);
      EXPECT_EQ(feed->GetItems().size(), c.items);
      // A missing item is compared as an empty guid, so a row can demand that none is selected.
      EXPECT_EQ(item ? WideToUtf8String(item->guid) : "", c.item);
      // The new feed is kept with the page, where a later call can find it.
      EXPECT_EQ(page_->feeds.size(), 1u);
    });
  }
}

TEST_F(AskImagesTest, ThePageFeedKeepsThePagesOwnAddress) {
  // Only element feeds and paging links are rewritten, so the page feed and
  // the feed of a result on a page without jss are two feeds.
  Visit("ask/pictures1.html", u"http://www.ask.com/pictures?q=cats");
  RunOnAppThread([&] {
    ContentFeedPtr page_feed;
    // The page feed comes first, so the element call has a chance to find it by mistake.
    ASSERT_TRUE(handler_.GetFeedForPage(page_.get(), page_feed));
    EXPECT_EQ(page_feed->GetUrl(), u"http://www.ask.com/pictures?q=cats");
    EXPECT_EQ(page_feed->GetItems().size(), 3u);
    ContentFeedPtr element_feed;
    ContentItemPtr item;
    // The address looked for now ends in "&jss=0", which does not match the page feed, so a second
    // one is made and kept beside it.
    ASSERT_TRUE(handler_.CreateFeedForElement(page_.get(), Element(u"inside"), element_feed, item));
    EXPECT_EQ(element_feed->GetUrl(), u"http://www.ask.com/pictures?q=cats&jss=0");
    EXPECT_NE(element_feed, page_feed);
    EXPECT_EQ(page_->feeds.size(), 2u);
  });
}

}  // namespace
}  // namespace lumetra
