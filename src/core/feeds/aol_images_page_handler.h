#pragma once

// The AOL image search's pages: its result and image-detail pages are
// launchable, and a result image on a result page opens the feed of the
// result pages, with the image's item selected. The page feed of a search
// page is the search's result pages.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/site_page_handler.h"

namespace lumetra {

struct PageElementInfo;

// The search host of the result pages, a value of the site (a key of
// kSiteHostsSettingsGroup).
inline constexpr char16_t kAolSearchHostKey[] = u"AolSearchHost";
inline constexpr char16_t kDefaultAolSearchHost[] = u"search.aol.com";

class AolImagesPageHandler : public SitePageHandler {
 public:
  AolImagesPageHandler();

  void pageLoaded(WebPage* page) override;
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
  bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed) override;
};

// A result image on a result page of the search host.
bool IsAolResultImage(const PageElementInfo& element);
// The result pages of the search a page names in its "query"; empty when it
// names none.
std::u16string MakeAolSearchFeedUrl(const std::u16string& page_url);

}  // namespace lumetra
