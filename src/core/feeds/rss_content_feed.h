#pragma once

// An RSS 2.0, Atom or Media RSS feed. This first form is the feed of its
// content source; reading the feed document comes with the feed reader.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class RssContentFeed : public ContentFeed {
 public:
  explicit RssContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kRss, source_url) {}
};

}  // namespace lumetra
