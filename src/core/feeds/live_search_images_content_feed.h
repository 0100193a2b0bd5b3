#pragma once

// The answers of the Live Search image service. This first form is the feed
// of its content source; asking the service comes with the image feed.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class LiveSearchImagesContentFeed : public ContentFeed {
 public:
  explicit LiveSearchImagesContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kLiveSearchImages, source_url) {}
};

}  // namespace lumetra
