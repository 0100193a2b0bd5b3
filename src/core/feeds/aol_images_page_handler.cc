/*
 * Recognises result images and works out which result pages to open for them. CanHandle tests the
 * element; CreateFeedForElement then chooses between the shown page and the search named by a
 * detail page, and the inherited OpenElementFeed does the opening. GetFeedForPage needs no element
 * and derives its address from the page's query through MakeAolSearchFeedUrl.
 */
#include "src/core/feeds/aol_images_page_handler.h"

#include <map>

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/url_coding.h"
#include "src/core/feeds/site_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

// The two forms ending in "?" match only addresses with a query. The bare path below serves where
// the query is tested or set separately.
constexpr char16_t kDetailsPage[] = u"/imageDetails?";
constexpr char16_t kResultsPage[] = u"/aol/image?";
constexpr char16_t kResultsPath[] = u"/aol/image";

}  // namespace

AolImagesPageHandler::AolImagesPageHandler()
    : SitePageHandler(ContentSources::kAolImages, u"aol") {}

void AolImagesPageHandler::pageLoaded(WebPage* page) {
  MarkLaunchableForForms(page, {kDetailsPage, kResultsPage});
}

// All conditions must hold, and an empty host setting turns the recognition off altogether.
bool IsAolResultImage(const PageElementInfo& element) {
  std::u16string page_url = element.GetPageUrlText();
  std::u16string search_host = GetSiteSetting(kAolSearchHostKey, kDefaultAolSearchHost);
  return !search_host.empty() && ContainsNoCase(page_url, search_host) &&
         ContainsNoCase(page_url, kResultsPath) && EqualsNoCase(element.tag_name, u"img") &&
         ContainsNoCase(element.link, u"src=image");
}

// The page argument is not needed, because the element carries its own page address.
bool AolImagesPageHandler::CanHandle(WebPage*, const PageElementInfo& element) {
  return IsSitePage(element.page_url) && IsAolResultImage(element);
}

// Checks the page and the site but not IsAolResultImage; that test is made in CanHandle.
bool AolImagesPageHandler::CreateFeedForElement(WebPage* page,
                                                const PageElementInfo& element,
                                                ContentFeedPtr& feed,
                                                ContentItemPtr& item) {
  if (!page || !IsSitePage(element.page_url))
    return false;
  std::map<std::u16string, std::u16string> link_query = QueryOf(element.link);
  std::map<std::u16string, std::u16string> page_query = QueryOf(page->url);
  FeedChoice choice;
  // A detail page opens the result pages of its search; the decoded query
  // goes in as it is.
  if (ContainsNoCase(page->url, kDetailsPage) && !page_query[u"query"].empty()) {
    // The leading slash keeps the page's host and replaces its path. With "query=red%20car" the
    // text handed to ResolveUrl ends in "query=red car".
    choice.feedUrl = ResolveUrl(page->url, u"/aol/image?query=" + UrlDecode(page_query[u"query"]));
  } else {
    choice.feedUrl = page->url;
    choice.fromThisPage = true;
  }
  // Indexing the map gives an empty string for a missing parameter, so a link without "imgurl"
  // leads to an empty key, not a failure here.
  choice.itemKey = UrlDecode(link_query[u"imgurl"]);
  return OpenElementFeed(page, choice, feed, item);
}

// Rewrites path and query in place, so scheme and host stay those of the given page. "query=cats"
// without an image size becomes "q=cats&gbv=1" under the results path.
std::u16string MakeAolSearchFeedUrl(const std::u16string& page_url) {
  static constexpr const char16_t* kNames[] = {u"query", nullptr};
  Url url(page_url);
  std::map<std::u16string, std::u16string> query;
  if (!url.HasQueryParameters(query, kNames))
    return {};
  // The search's own words go over as the page wrote them.
  std::u16string search = u"q=" + query[u"query"];
  if (!query[u"imgsz"].empty())
    search += u"&imgsz=" + query[u"imgsz"];
  search += u"&gbv=1";
  url.set_path(kResultsPath);
  url.set_query(search);
  return url.ToString();
}

bool AolImagesPageHandler::GetFeedForPage(WebPage* page, ContentFeedPtr& feed) {
  if (!page || !IsSitePage(page->url))
    return false;
  // A page that names no search passes an empty address on.
  return OpenPageFeed(page, MakeAolSearchFeedUrl(page->url), feed);
}

}  // namespace lumetra
