#pragma once

// The configuration chosen for the feed a wall view shows: its ad placement
// (and, with the service's feed configurations, its log settings). One per
// UI controller. A first form: every feed gets the defaults of no feed
// (no ads); matching the feed against the configuration's feed entries
// comes with the feed configuration.
//
// Threading: the application thread only.

#include <memory>

#include "common/proto/PyrraxInterface.pb.h"

namespace lumetra {

class ContentFeed;

class ActiveFeedConfig {
 public:
  ActiveFeedConfig() = default;
  ActiveFeedConfig(const ActiveFeedConfig&) = delete;
  ActiveFeedConfig& operator=(const ActiveFeedConfig&) = delete;

  void SelectForFeed(const std::shared_ptr<ContentFeed>& feed);

  const ClientConfig_FeedConfig_AdPlacement& placement() const { return placement_; }
  const std::shared_ptr<ContentFeed>& feed() const { return feed_; }

 private:
  ClientConfig_FeedConfig_AdPlacement placement_;
  std::shared_ptr<ContentFeed> feed_;
};

}  // namespace lumetra
