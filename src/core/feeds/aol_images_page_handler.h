#pragma once

// The AOL image search's result pages. This first form knows the site by
// its keyword; recognising the result images comes with the scraper.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class AolImagesPageHandler : public WebPageHandler {
 public:
  AolImagesPageHandler() { keywords = {u"aol"}; }
};

}  // namespace lumetra
