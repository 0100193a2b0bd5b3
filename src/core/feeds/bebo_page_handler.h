#pragma once

// The Bebo photo site's pages, which are launchable. A photo thumbnail opens
// the feed of the shown page when it links to its photo page (with its item
// selected), of the album it links to, or of the profile photo albums of the
// member whose profile it links to.
//
// Threading: the application thread only.

#include "src/core/feeds/site_page_handler.h"

namespace lumetra {

struct PageElementInfo;

class BeboPageHandler : public SitePageHandler {
 public:
  BeboPageHandler();

  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
};

}  // namespace lumetra
