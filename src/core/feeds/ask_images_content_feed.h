#pragma once

// The result pages of the Ask image search. This first form is the feed of
// its content source; reading the result pages comes with the scraper.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class AskImagesContentFeed : public ContentFeed {
 public:
  explicit AskImagesContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kAskImages, source_url) {}
};

}  // namespace lumetra
