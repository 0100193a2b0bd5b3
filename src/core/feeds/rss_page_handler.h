#pragma once

// Pages that advertise their feeds with link elements. This first form
// claims nothing; finding the feed links comes with feed discovery.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class RssPageHandler : public WebPageHandler {
 public:
  RssPageHandler() = default;
};

}  // namespace lumetra
