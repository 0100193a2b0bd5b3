/*
 * Chooses log settings and an ad placement for the current feed from the service configuration.
 * UpdateToFeed restores the defaults, remembers the feed and lets the first matching entry make
 * two separate draws, one for the settings and one for the placement. The getters answer from
 * those results until the next update, and ComputeAdRows turns a placement into row numbers for
 * one column.
 */
#include "src/core/service/pyrrax_feed_config.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/regex.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/service/pyrrax_config.h"

namespace lumetra {

PyrraxFeedConfig::PyrraxFeedConfig() {
  UpdateToFeed(nullptr);
}

void PyrraxFeedConfig::ResetToDefaults() {
  logSettings = {{kLogSamplingAdEvents, kLogAnonymized},
                 {kLogSamplingContentEvents, kLogAnonymized},
                 {kLogSamplingFeedEvents, kLogAnonymized}};
  placement_.Clear();
}

void PyrraxFeedConfig::UpdateToFeed(const std::shared_ptr<ContentFeed>& feed) {
  DCHECK_ON_APPLICATION_THREAD();
  // Comes first, so that whatever the new feed's entry leaves out does not keep the previous
  // feed's value.
  ResetToDefaults();
  feed_ = feed;
  if (!feed)
    return;
  const std::u16string url = feed->GetUrl();
  for (const ClientConfig::FeedConfig& entry : PyrraxConfig::Instance().current_config().feed_config()) {
    // A pattern that does not compile matches nothing.
    if (!RegexMatches(TryCompileRegex(Utf8ToWideString(entry.feed_uri_regex())), url))
      continue;
    // The search ends with this entry even if neither draw yields anything; later matching entries
    // are not consulted.
    DrawLogSettings(entry);
    DrawAdPlacement(entry);
    return;
  }
}

void PyrraxFeedConfig::DrawLogSettings(const ClientConfig::FeedConfig& entry) {
  const int drawn = DrawByPercent(entry.log_sampling());
  // A negative index means nothing was drawn, and the defaults stay.
  if (drawn < 0)
    return;
  const ClientConfig::FeedConfig::LogSampling& sampling = entry.log_sampling(drawn);
  // Each kind is set on its own: a sampling that names only ad events leaves content and feed
  // events anonymized.
  if (sampling.has_ad_events())
    logSettings[kLogSamplingAdEvents] = sampling.ad_events();
  if (sampling.has_content_events())
    logSettings[kLogSamplingContentEvents] = sampling.content_events();
  if (sampling.has_feed_events())
    logSettings[kLogSamplingFeedEvents] = sampling.feed_events();
}

void PyrraxFeedConfig::DrawAdPlacement(const ClientConfig::FeedConfig& entry) {
  const int drawn = DrawByPercent(entry.ad_placement());
  if (drawn >= 0)
    placement_ = entry.ad_placement(drawn);
}

LogSetting PyrraxFeedConfig::GetLogSetting(LogSamplingType type) const {
  auto it = logSettings.find(type);
  return it == logSettings.end() ? kLogAnonymized : it->second;
}

LogSetting PyrraxFeedConfig::GetItemLogSetting(int32_t role) const {
  switch (role) {
    case UserActivityLog::ItemIntro::kRoleContent:
      return GetLogSetting(kLogSamplingContentEvents);
    case UserActivityLog::ItemIntro::kRoleAd:
      return GetLogSetting(kLogSamplingAdEvents);
    default:
      return kLogAnonymized;
  }
}

std::vector<int32_t> ComputeAdRows(const AdPlacement& placement, int32_t seed, int32_t rows) {
  std::vector<int32_t> out;
  switch (placement.placement_mode()) {
    case AdPlacement::kAllRows:
      for (int32_t r = 0; r < rows; ++r)
        out.push_back(r);
      break;
    case AdPlacement::kRandomRow: {
      if (rows <= 0)
        break;
      // 32-bit arithmetic that wraps, as the service computes it.
      const uint32_t c = static_cast<uint32_t>(seed);
      // The same seed and row count give the same row. Seed 1 on 4 rows: (1 * 12 + 23) * 31 =
      // 1085, and 1085 % 4 is row 1.
      const int32_t v = static_cast<int32_t>((c * (c + 11u) + 23u) * 31u);
      out.push_back(v % rows);
      break;
    }
    case AdPlacement::kIndexedRows:
      out.assign(placement.rows().begin(), placement.rows().end());
      break;
    default:
      break;
  }
  return out;
}

}  // namespace lumetra
