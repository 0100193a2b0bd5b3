/*
 * Decides whether a page belongs to the site, then finds or makes the feed that an element or the
 * whole page opens. Both open methods go through FindOrMakeFeed, which prefers a feed the page
 * already has, and add the result to the page so that a later request can find it. Failed calls
 * leave the caller's feed and item untouched.
 */
#include "src/core/feeds/site_page_handler.h"

#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

SitePageHandler::SitePageHandler(uint32_t feed_type, std::u16string keyword) : feedType(feed_type) {
  keywords = {std::move(keyword)};
}

bool SitePageHandler::IsSitePage(const Url& page_url) const {
  return MatchesKeyword(page_url.GetSecondLevelDomain());
}

bool SitePageHandler::IsSitePage(const std::u16string& page_url) const {
  return IsSitePage(Url(page_url));
}

void SitePageHandler::MarkLaunchableForForms(WebPage* page,
                                             std::initializer_list<const char16_t*> forms) const {
  if (!page || !IsSitePage(page->url))
    return;
  for (const char16_t* form : forms) {
    if (ContainsNoCase(page->url, form)) {
      MarkLaunchable(page);
      return;
    }
  }
}

std::map<std::u16string, std::u16string> SitePageHandler::QueryOf(const std::u16string& url) {
  std::map<std::u16string, std::u16string> query;
  Url(url).GetQueryParameters(query);
  return query;
}

// The read_shown_page flag matters only for a new feed: one found on the page is returned as it
// stands, without reading the document again.
ContentFeedPtr SitePageHandler::FindOrMakeFeed(WebPage* page,
                                               const std::u16string& feed_url,
                                               bool read_shown_page) const {
  if (ContentFeedPtr found = page->FindFeed(feed_url))
    return found;
  ContentFeedPtr made = ContentFeed::Create(feed_url, feedType, page->localScope);
  if (made && read_shown_page)
    made->LoadFromDocument(page->document, page->url);
  return made;
}

bool SitePageHandler::OpenElementFeed(WebPage* page,
                                      const FeedChoice& choice,
                                      ContentFeedPtr& feed,
                                      ContentItemPtr& item) const {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page || choice.feedUrl.empty())
    return false;
  ContentFeedPtr opened = FindOrMakeFeed(page, choice.feedUrl, choice.fromThisPage);
  if (!opened)
    return false;
  feed = opened;
  // A new feed has been given the shown document by now, so its items can be searched. Otherwise
  // item keeps the caller's value.
  if (choice.fromThisPage && !choice.itemKey.empty())
    item = feed->FindItemByGuid(choice.itemKey);
  page->AddFeed(feed);
  return true;
}

bool SitePageHandler::OpenPageFeed(WebPage* page,
                                   const std::u16string& feed_url,
                                   ContentFeedPtr& feed) const {
  DCHECK_ON_APPLICATION_THREAD();
  if (!page || feed_url.empty())
    return false;
  ContentFeedPtr opened = FindOrMakeFeed(page, feed_url, true);
  if (!opened)
    return false;
  feed = opened;
  page->AddFeed(feed);
  return true;
}

// The page's own address serves as the feed address, so asking again for the same page finds the
// feed added the first time.
bool SitePageHandler::GetFeedForPage(WebPage* page, ContentFeedPtr& feed) {
  if (!page || !IsSitePage(page->url))
    return false;
  return OpenPageFeed(page, page->url, feed);
}

}  // namespace lumetra
