#pragma once

// The album pages of the Hi5 photo site. This first form is the feed of its
// content source; reading the album pages comes with the scraper.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class Hi5ContentFeed : public ContentFeed {
 public:
  explicit Hi5ContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kHi5, source_url) {}
};

}  // namespace lumetra
