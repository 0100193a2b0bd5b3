#pragma once

// A feed whose items come from a script object of a web page, named by the
// text after "jsfeed:". This first form makes the initialised feed for that
// text; finding the page handler that serves it, or loading its page in the
// background, comes with the script feeds.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class JavaScriptContentFeed : public ContentFeed {
 public:
  JavaScriptContentFeed() : ContentFeed(ContentSources::kJavaScript, std::u16string()) {}

  // A new initialised feed whose URL is |url|.
  static std::shared_ptr<ContentFeed> Create(const std::u16string& url);
};

}  // namespace lumetra
