#pragma once

// The Bebo photo site's pages, which are launchable. This first form knows
// the site by its keyword; recognising the photos comes with the scraper.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class BeboPageHandler : public WebPageHandler {
 public:
  BeboPageHandler() { keywords = {u"bebo"}; }
  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
};

}  // namespace lumetra
