#pragma once

// The Kodak Gallery's pages, which are launchable. This first form knows
// the site by its keyword; recognising the albums comes with the scraper.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class KodakPageHandler : public WebPageHandler {
 public:
  KodakPageHandler() { keywords = {u"kodakgallery"}; }
  void pageLoaded(WebPage* page) override { KeywordPageLoaded(page); }
};

}  // namespace lumetra
