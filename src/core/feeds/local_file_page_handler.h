#pragma once

// Folder views of the local disk: gives a page the local folder feed that
// was added to the page under the page's own URL. It makes no feed itself,
// so only the product's own interface, which adds such feeds, can open one.

#include "src/core/feeds/web_page_handler.h"

namespace lumetra {

class LocalFilePageHandler : public WebPageHandler {
 public:
  bool GetFeedForPage(WebPage* page, ContentFeedPtr& feed) override;
};

}  // namespace lumetra
