#pragma once

// The base of the site scrapers' page handlers: a keyword handler whose
// keyword is the site's second-level label, with the steps every site
// handler follows to find or make the feed that an element or a whole page
// opens. Feeds are made by the feed factory with the page's local-read
// scope, so a page can open web addresses only.
//
// Threading: the application thread only, as every page handler.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "src/core/app/url.h"
#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class SitePageHandler : public WebPageHandler {
 public:
  // The plain page feed: every page of the site is a feed of itself, read
  // from the shown document.
  bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed) override;

 protected:
  // |feed_type| is the ContentSources id of the site's feed.
  SitePageHandler(uint32_t feed_type, std::u16string keyword);

  // The site test: the second-level label of the page's host is the keyword
  // (ignoring case). For element operations the page is the element's.
  bool IsSitePage(const Url& page_url) const;
  bool IsSitePage(const std::u16string& page_url) const;
  // Marks a page of the site launchable when its URL holds one of |forms|
  // (ignoring case): the search sites' result pages, not every page.
  void MarkLaunchableForForms(WebPage* page, std::initializer_list<const char16_t*> forms) const;
  // The query parameters of |url| (keys lower-cased, values as written).
  static std::map<std::u16string, std::u16string> QueryOf(const std::u16string& url);

  // What a handler worked out for a pointed-at element.
  struct FeedChoice {
    // Empty when the element opens nothing.
    std::u16string feedUrl;
    // The feed is the shown page itself: its document becomes the first page
    // of a new feed, and the element's item is looked up in the feed.
    bool fromThisPage = false;
    // The guid of the element's item; may be empty.
    std::u16string itemKey;
  };
  // The page's feed of that URL (URLs compare ignoring case), or a new one;
  // added to the page. False for an empty URL or one the page may not open.
  bool OpenElementFeed(WebPage* page,
                       const FeedChoice& choice,
                       ContentFeedPtr& feed,
                       ContentItemPtr& item) const;
  // The same for the whole page: a new feed reads the shown page as its
  // first page whatever |feed_url| is.
  bool OpenPageFeed(WebPage* page, const std::u16string& feed_url, ContentFeedPtr& feed) const;

 private:
  ContentFeedPtr FindOrMakeFeed(WebPage* page,
                                const std::u16string& feed_url,
                                bool read_shown_page) const;

  const uint32_t feedType;
};

}  // namespace lumetra
