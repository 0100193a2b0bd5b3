#pragma once

// The images of a page that a quick-feed document describes. This first
// form is the feed of its content source; reading the quick document comes
// with the quick feeds.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class OrvellaQuickContentFeed : public ContentFeed {
 public:
  explicit OrvellaQuickContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kOrvellaQuick, source_url) {}
};

}  // namespace lumetra
