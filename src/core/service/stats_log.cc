#include "src/core/service/stats_log.h"

#include <algorithm>

namespace lumetra {

void StatsLog::LogButtonClick(int32_t button) {
  events_.push_back({kButtonClick, button, nullptr, {}});
}

void StatsLog::LogItemEvent(const std::shared_ptr<ContentItem>& item, int32_t type) {
  events_.push_back({kItemEvent, type, item, {}});
}

void StatsLog::LogStartFeed(const std::u16string& feed_url, int32_t origin) {
  events_.push_back({kStartFeed, origin, nullptr, feed_url});
}

SharedStatsLog& SharedStatsLog::Instance() {
  static SharedStatsLog* log = new SharedStatsLog;
  return *log;
}

void SharedStatsLog::RecordFeatureUse(int32_t feature) {
  uses_.push_back(feature);
}

int32_t SharedStatsLog::GetFeatureUseCount(int32_t feature) const {
  return static_cast<int32_t>(std::count(uses_.begin(), uses_.end(), feature));
}

}  // namespace lumetra
