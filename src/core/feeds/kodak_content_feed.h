#pragma once

// The album pages of the Kodak Gallery. This first form is the feed of its
// content source; reading the album pages comes with the scraper.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class KodakContentFeed : public ContentFeed {
 public:
  explicit KodakContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kKodak, source_url) {}
};

}  // namespace lumetra
