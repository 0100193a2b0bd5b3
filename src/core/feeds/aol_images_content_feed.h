#pragma once

// The result pages of the AOL image search. This first form is the feed of
// its content source; reading the result pages comes with the scraper.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class AolImagesContentFeed : public ContentFeed {
 public:
  explicit AolImagesContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kAolImages, source_url) {}
};

}  // namespace lumetra
