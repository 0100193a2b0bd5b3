#pragma once

// The Ask image search's pages: its picture and frame pages ("/pictures?",
// "/fr?") are launchable, and a result image opens the feed of the result
// pages that the page or the image's link names ("ftburi"), or of the shown
// page itself with the image's item selected.
//
// Threading: the application thread only.

#include <string>

#include "src/core/feeds/site_page_handler.h"

namespace lumetra {

struct PageElementInfo;

class AskImagesPageHandler : public SitePageHandler {
 public:
  AskImagesPageHandler();

  void pageLoaded(WebPage* page) override;
  bool CanHandle(WebPage* page, const PageElementInfo& element) override;
  bool CreateFeedForElement(WebPage* page,
                            const PageElementInfo& element,
                            ContentFeedPtr& feed,
                            ContentItemPtr& item) override;
};

// An image that links to a frame page, or a linked image on one.
bool IsAskResultImage(const PageElementInfo& element);

}  // namespace lumetra
