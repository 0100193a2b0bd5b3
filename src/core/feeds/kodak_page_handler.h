#pragma once

// The Kodak Gallery's pages, which are launchable. An album-link image
// opens the album it links to; an album thumbnail opens the shown album
// page with its item selected, or, on a photo view page, the album the
// page's breadcrumbs lead back to. The store and ordering pages offer no
// element.
//
// Threading: the application thread only.

#include "src/core/feeds/site_page_handler.h"

namespace lumetra {

struct PageElementInfo;

class KodakPageHandler : public SitePageHandler {
 public:
  KodakPageHandler();

  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
};

}  // namespace lumetra
