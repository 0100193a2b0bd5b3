/*
 * Opens Ask result pages as a feed for a clicked image. CanHandle accepts the element, then
 * CreateFeedForElement finds the address of the result pages, normalises it with SetAskJssZero and
 * passes it with the image's key to OpenElementFeed.
 */
#include "src/core/feeds/ask_images_page_handler.h"

#include <map>

#include "src/core/app/page_element_info.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/url.h"
#include "src/core/app/url_coding.h"
#include "src/core/feeds/ask_images_content_feed.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

constexpr char16_t kPicturesPage[] = u"/pictures?";
constexpr char16_t kFramePage[] = u"/fr?";
// Not among the launchable forms; it only decides where the feed address is taken from.
constexpr char16_t kWebPage[] = u"/web?";

}  // namespace

AskImagesPageHandler::AskImagesPageHandler()
    : SitePageHandler(ContentSources::kAskImages, u"ask") {}

void AskImagesPageHandler::pageLoaded(WebPage* page) {
  MarkLaunchableForForms(page, {kPicturesPage, kFramePage});
}

// A link to a frame page is enough on any page of the site. On a frame page itself any non-empty
// link will do.
bool IsAskResultImage(const PageElementInfo& element) {
  return EqualsNoCase(element.tag_name, u"img") &&
         (ContainsNoCase(element.link, kFramePage) ||
          (ContainsNoCase(element.GetPageUrlText(), kFramePage) && !element.link.empty()));
}

bool AskImagesPageHandler::CanHandle(WebPage*, const PageElementInfo& element) {
  return IsSitePage(element.page_url) && IsAskResultImage(element);
}

bool AskImagesPageHandler::CreateFeedForElement(WebPage* page,
                                                const PageElementInfo& element,
                                                ContentFeedPtr& feed,
                                                ContentItemPtr& item) {
  if (!page || !IsSitePage(element.page_url))
    return false;
  std::map<std::u16string, std::u16string> link_query = QueryOf(element.link);
  std::map<std::u16string, std::u16string> page_query = QueryOf(page->url);
  FeedChoice choice;
  // On a web page the image's link names the result pages; on a frame page the page's own address
  // does. A link with "ftburi=%2Fpictures%3Fq%3Dcats" gives "/pictures?q=cats", and
  // "/pictures?q=cats&jss=0" after the step below.
  if (ContainsNoCase(page->url, kWebPage) && !link_query[u"ftburi"].empty()) {
    choice.feedUrl = UrlDecode(link_query[u"ftburi"]);
  } else if (ContainsNoCase(page->url, kFramePage) && !page_query[u"ftburi"].empty()) {
    choice.feedUrl = UrlDecode(page_query[u"ftburi"]);
  } else {
    choice.feedUrl = page->url;
    choice.fromThisPage = true;
  }
  if (choice.feedUrl.empty())
    return false;
  // Done after the choice so that it covers every branch. The feed address can therefore differ
  // from the page's even when fromThisPage is set.
  SetAskJssZero(choice.feedUrl);
  // The decoded "imagesrc" is also what AskImagesContentFeed uses as an item's guid.
  choice.itemKey = UrlDecode(link_query[u"imagesrc"]);
  return OpenElementFeed(page, choice, feed, item);
}

}  // namespace lumetra
