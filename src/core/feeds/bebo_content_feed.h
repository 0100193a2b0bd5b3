#pragma once

// The album pages of the Bebo photo site. This first form is the feed of its
// content source; reading the album pages comes with the scraper.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class BeboContentFeed : public ContentFeed {
 public:
  explicit BeboContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kBebo, source_url) {}
};

}  // namespace lumetra
