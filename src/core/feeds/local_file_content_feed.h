#pragma once

// The image files of one local folder, named by a file URL. Made only for
// the product's own interface and trusted pages (see FeedRequester). This
// first form is the feed of its content source; listing the folder comes
// with the local folder feed.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class LocalFileContentFeed : public ContentFeed {
 public:
  explicit LocalFileContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kLocalFile, source_url) {}
};

}  // namespace lumetra
