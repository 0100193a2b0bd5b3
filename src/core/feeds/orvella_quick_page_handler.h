#pragma once

// Pages that link a quick-feed document. This first form claims nothing;
// finding the quick-feed links comes with the quick feeds.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class OrvellaQuickPageHandler : public WebPageHandler {
 public:
  OrvellaQuickPageHandler() { keywords = {u"orvellaquick"}; }
};

}  // namespace lumetra
