#pragma once

// The Hi5 social network's pages, which are launchable. A photo opens the
// feed of the shown page with its item selected, an album image the album
// it links to, a profile picture the member's album list.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/site_page_handler.h"

namespace lumetra {

struct PageElementInfo;

// The site's host, where a member's album list is (a key of
// kSiteHostsSettingsGroup).
inline constexpr char16_t kHi5AlbumHostKey[] = u"Hi5AlbumHost";
inline constexpr char16_t kDefaultHi5AlbumHost[] = u"www.hi5.com";

class Hi5PageHandler : public SitePageHandler {
 public:
  Hi5PageHandler();

  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
};

}  // namespace lumetra
