#pragma once

// The Hi5 photo site's pages, which are launchable. This first form knows
// the site by its keyword; recognising the photos comes with the scraper.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class Hi5PageHandler : public WebPageHandler {
 public:
  Hi5PageHandler() { keywords = {u"hi5"}; }
  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
};

}  // namespace lumetra
