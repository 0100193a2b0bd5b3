#pragma once

// The Friendster photo site's pages, which are launchable. This first form
// knows the site by its keyword; recognising the photos comes with the
// scraper.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class FriendsterPageHandler : public WebPageHandler {
 public:
  FriendsterPageHandler() { keywords = {u"friendster"}; }
  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
};

}  // namespace lumetra
