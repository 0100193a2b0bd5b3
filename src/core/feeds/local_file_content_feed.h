#pragma once

// The image files of one local folder, named by a file URL. Made only by
// ContentFeed::Create for a caller whose scope allows the folder (the
// person's own choice); it then reads that folder only. This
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
