#pragma once

// The album pages of the Friendster photo site. This first form is the feed
// of its content source; reading the album pages comes with the scraper.

#include "src/core/feeds/content_feed.h"

namespace lumetra {

class FriendsterContentFeed : public ContentFeed {
 public:
  explicit FriendsterContentFeed(const std::u16string& source_url)
      : ContentFeed(ContentSources::kFriendster, source_url) {}
};

}  // namespace lumetra
