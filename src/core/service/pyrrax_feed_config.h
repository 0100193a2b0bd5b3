#pragma once

// The settings the service configuration gives the feed on the wall: how
// the session log records ad items, content items and feed events, and how
// sponsored items are placed. One per UI controller; the feed controller
// calls UpdateToFeed at every feed switch, before the session log records
// the new feed's start. Every switch draws anew, so coming back to a feed
// can give it other settings.
//
// Threading: the application thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"

namespace lumetra {

class ContentFeed;

using AdPlacement = ClientConfig_FeedConfig_AdPlacement;

class PyrraxFeedConfig {
 public:
  enum LogSamplingType : int32_t {
    kLogSamplingAdEvents = 0,
    kLogSamplingContentEvents = 1,
    kLogSamplingFeedEvents = 2,
  };

  PyrraxFeedConfig();
  PyrraxFeedConfig(const PyrraxFeedConfig&) = delete;
  PyrraxFeedConfig& operator=(const PyrraxFeedConfig&) = delete;

  // Back to the defaults, then the first feed entry of the configuration
  // in force whose pattern matches the whole feed URL draws the log
  // settings and the placement. Without a feed the defaults stay.
  void UpdateToFeed(const std::shared_ptr<ContentFeed>& feed);
  // Every kind kLogAnonymized, no ads.
  void ResetToDefaults();

  // kRoleContent or kRoleAd (ItemIntro.ItemRole); kLogAnonymized for any
  // other value.
  LogSetting GetItemLogSetting(int32_t role) const;
  LogSetting GetLogSetting(LogSamplingType type) const;
  LogSetting feed_log_setting() const { return GetLogSetting(kLogSamplingFeedEvents); }

  const AdPlacement& placement() const { return placement_; }
  // The feed the settings were drawn for.
  const std::shared_ptr<ContentFeed>& feed() const { return feed_; }

 private:
  void DrawLogSettings(const ClientConfig::FeedConfig& entry);
  void DrawAdPlacement(const ClientConfig::FeedConfig& entry);

  std::map<LogSamplingType, LogSetting> logSettings;
  AdPlacement placement_;
  std::shared_ptr<ContentFeed> feed_;
};

// The rows of the ad column with index |seed| on a wall of |rows| rows,
// from the placement in force. A wall without rows gets none.
std::vector<int32_t> ComputeAdRows(const AdPlacement& placement, int32_t seed, int32_t rows);
inline std::vector<int32_t> ComputeAdRows(const PyrraxFeedConfig& config, int32_t seed,
                                          int32_t rows) {
  return ComputeAdRows(config.placement(), seed, rows);
}

}  // namespace lumetra
