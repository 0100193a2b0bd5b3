#pragma once

// The base of the site scrapers' feeds: a paged feed whose pages are one
// outside site's result or album pages, shown under the site's icon. A
// subclass reads one page (ParsePage) and builds its items with the helpers
// here, which keep only items whose media the feed may fetch: a page from
// the web cannot make the wall read a local file or a script URL.
//
// Also here: the site values the scrapers read from settings, and
// SitePattern, a pattern built from such values.
//
// Threading: as RelativePagingContentFeed. The helpers run on the parse
// thread inside ParsePage; they read only the feed's URL and scope, which
// never change after the factory made the feed.

#include <cstdint>
#include <mutex>
#include <string>

#include "src/core/app/regex.h"
#include "src/core/feeds/relative_paging_content_feed.h"

namespace lumetra {

// A value of the outside sites (a host name, a label) from the settings of
// kSiteHostsSettingsGroup, or |fallback|.
std::u16string GetSiteSetting(const char16_t* key, const char16_t* fallback);

// A pattern spliced together from site settings. It is compiled when first
// asked for and again only when its text changes; a text that does not
// compile matches nothing (TryCompileRegex). Any thread.
class SitePattern {
 public:
  SitePattern() = default;
  SitePattern(const SitePattern&) = delete;
  SitePattern& operator=(const SitePattern&) = delete;

  RegexPtr Get(const std::u16string& pattern);

 private:
  std::mutex lock;
  bool compiled = false;
  std::u16string text;
  RegexPtr regex;
};

class SiteContentFeed : public RelativePagingContentFeed {
 protected:
  // |icon_name| names the navigation-bar icon ("site.aol").
  SiteContentFeed(const std::u16string& feed_url, uint32_t type, const char* icon_name);

  // A new item owned by this feed.
  ContentItemPtr NewItem();
  // A media entry of unknown type and size.
  static MediaContent Media(const std::u16string& url);
  // Appends |item| to the page's items when every thumbnail and content URL
  // is one this feed may fetch (web addresses; files only in a local
  // scope); otherwise the item is dropped.
  void KeepItem(PageResult& page, const ContentItemPtr& item) const;
  // A page gives at most as many items as a feed holds: the feed would drop
  // the rest, and a hostile page of a million images must not have them all
  // built first.
  static bool PageFull(const PageResult& page) {
    return page.items.size() >= static_cast<size_t>(kMaxItems);
  }
};

}  // namespace lumetra
