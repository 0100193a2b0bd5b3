/*
 * Gives generated pages to the scrapers of several photo and image sites, and checks that item
 * counts stay bounded and odd markup is read to its end. Each entry of kSites can write a numbered
 * result in its site's markup, so a test can build a page of any length and tell from the guids
 * which results were taken. Two tests parse such pages directly through the fixture; the last one
 * loads a page from the test server, so that the request's body limit applies.
 */
#include "src/core/feeds/site_content_feed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/ie/http_request_ie.h"
#include "tests/src/core/feeds/site_scraper_fixture.h"

namespace lumetra {
namespace {

// One result of each site, numbered, in the shape its scraper reads.
struct Site {
  const char* name;
  uint32_t type;
  const char16_t* pageUrl;
  // A plain function pointer, so the lambdas in the table cannot capture anything. |n| must be
  // digits, because LastNumber reads it back from the guid.
  std::string (*result)(const std::string& n);
};

// The body limit test takes the first entry by index and serves that entry's path, so the two have
// to change together.
const Site kSites[] = {
    {"aol", ContentSources::kAolImages, u"http://search.aol.com/aol/image?q=x&gbv=1",
     [](const std::string& n) {
       return "<a href=\"/r?img=http://i.example/" + n +
              ".jpg&amp;thumburl=http://t.example/" + n +
              ".jpg&amp;host=http://h.example/\"><img></a>";
     }},
    {"ask", ContentSources::kAskImages, u"http://www.ask.com/pictures?q=x&jss=0",
     [](const std::string& n) {
       // The image address is percent-encoded inside the link, so the scraper has to decode it:
       // for 3, the end %2F3.jpg becomes /3.jpg.
       return "<p><a href=\"/fr?imagesrc=http%3A%2F%2Fi.example%2F" + n +
              ".jpg&amp;desturi=x\"><img src=\"/t/" + n + ".jpg\"></a></p>";
     }},
    {"bebo", ContentSources::kBebo, u"http://www.bebo.com/PhotoAlbum.jsp?PhotoAlbumId=5",
     [](const std::string& n) {
       return "<a href=\"/PhotoView.jsp?PhotoAlbumID=5&amp;PhotoID=" + n +
              "\"><img src=\"http://i3.bebo.com/017/small/" + n + "s.jpg\"></a>";
     }},
    {"friendster", ContentSources::kFriendster, u"http://www.friendster.com/photos/55",
     [](const std::string& n) {
       return "<a href=\"/photos/55/" + n + "\"><img src=\"/photos/55/" + n + "m.jpg\"></a>";
     }},
    {"hi5", ContentSources::kHi5, u"http://www.hi5.com/friend/photos/displayUserAlbum.do?ownerId=5",
     [](const std::string& n) {
       return "<a href=\"/friend/photos/displayPhotoUser.do?photoId=" + n +
              "\"><img src=\"http://photos.hi5.com/0033/" + n + ".img.thumb.jpg\"></a>";
     }},
    {"kodak", ContentSources::kKodak, u"http://www.kodakgallery.com/BrowsePhotos.jsp?collid=7",
     [](const std::string& n) {
       // The only result without an anchor: the number can come from nothing but the image's
       // address.
       return "<img src=\"http://images.kodakgallery.com/photos/7/" + n + "_SM.jpg\">";
     }},
};

std::string Page(const std::string& body) {
  return "<html><body>" + body + "</body></html>";
}

// Reserving the full length first avoids repeated copying as the string grows. The longest use
// below repeats 32 characters 30000 times, which makes 960000.
std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// The last run of digits in |text|, or -1.
int LastNumber(const std::u16string& text) {
  size_t end = text.find_last_of(u"0123456789");
  if (end == std::u16string::npos)
    return -1;
  // Looks back from the last digit to the nearest non-digit. In "55/12m" that is the slash, so the
  // result is 12. If there is none, the digits start the text and begin is 0.
  size_t begin = text.find_last_not_of(u"0123456789", end);
  begin = begin == std::u16string::npos ? 0 : begin + 1;
  return std::stoi(WideToUtf8String(text.substr(begin, end + 1 - begin)));
}

using SiteScrapers = SiteScraperTest;

// Each page holds 25 results more than the limit, numbered from 0, so item i of a correct page
// carries the number i.
TEST_F(SiteScrapers, APageGivesNoMoreItemsThanAFeedHolds) {
  constexpr int kResults = ContentFeed::kMaxItems + 25;
  for (const Site& site : kSites) {
    SCOPED_TRACE(site.name);
    std::string body;
    for (int n = 0; n < kResults; ++n)
      body += site.result(std::to_string(n));
    PageResult page = ParseMarkup(site.type, Page(body), site.pageUrl);
    ASSERT_EQ(page.items.size(), static_cast<size_t>(ContentFeed::kMaxItems));
    // The first ones of the page, in page order.
    for (size_t i = 0; i < page.items.size(); ++i) {
      // Stops at the first mismatch, since one skipped result would shift the items after it and
      // fail for each of them.
      if (LastNumber(page.items[i]->guid) != static_cast<int>(i)) {
        ADD_FAILURE() << "item " << i << ": " << WideToUtf8String(page.items[i]->guid);
        break;
      }
    }
  }
}

TEST_F(SiteScrapers, HostilePagesAreReadToTheirEnd) {
  // Values built to make the sites' patterns backtrack, a megabyte long.
  const std::string runaway =
      "http://i1.bebo.com/" + Repeat("small/1234.img.small.x/photos/9/", 30000) + "PhotoID";
  struct Shape {
    const char* name;
    std::string markup;
  } shapes[] = {
      {"deep", Repeat("<div><a href=\"/photos/1/PhotoAlbumID=PhotoID\"><img src=\"/photos/1/"
                      "1m.jpg\"></a>",
                      3000)},
      {"long values",
       "<a href=\"" + runaway + "\"><img src=\"" + runaway + "\"></a><span class=\"nextRes\">" +
           "</span><a class=\"L7\" href=\"" + runaway + "\">Next</a><a href=\"" + runaway +
           "\">next &gt;</a>"},
      {"unclosed anchors", Repeat("<a href=\"/photos/2/3\" title=\"t\">next &gt;<img src=\"/p\">",
                                  400)},
      {"many images without anchors", Repeat("<img src=\"/photos/4/5m.jpg\">", 20000)},
  };
  // Each site's scraper gets each shape, including markup in the style of other sites.
  for (const Site& site : kSites) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(site.name) + ": " + shape.name);
      PageResult page = ParseMarkup(site.type, Page(shape.markup), site.pageUrl);
      EXPECT_TRUE(page.parseResult);
      // An upper bound only: 20000 is the number of images in the last shape, which has more of
      // them than the others.
      EXPECT_LE(page.items.size(), 20000u);
    }
  }
}

TEST_F(SiteScrapers, APageBeyondTheBodyLimitEndsTheFeedEmpty) {
  // Each result is more than 110 characters long, so the 200 below come to over 22000 bytes, far
  // beyond this limit. The fixture's destructor clears the override.
  SetSettingOverride(HttpRequestIE::kSettingsGroup, HttpRequestIE::kMaxBodyBytesKey, u"4096");
  std::string body;
  for (int n = 0; n < 200; ++n)
    body += kSites[0].result(std::to_string(n));
  server_.Route("/aol/image", [page = Page(body)](const ovtest::TestHttpServer::Request&) {
    return ovtest::TestHttpServer::Response::Text(page, "text/html");
  });
  ASSERT_TRUE(OpenFeed(kSites[0].pageUrl, kSites[0].type));
  // The refused page still counts as one change, and the walk then checks that no further page is
  // asked for.
  WalkPages(1);
  FeedState state = State();
  EXPECT_TRUE(state.items.empty());
  // Empty bounds with loading off mean that the feed has ended, not that it is waiting for more.
  EXPECT_EQ(state.bounds, (IndexRange{0, 0}));
  EXPECT_FALSE(state.loading);
}

}  // namespace
}  // namespace lumetra
