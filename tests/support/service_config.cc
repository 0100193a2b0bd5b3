/*
 * Hands whole configurations to the shared PyrraxConfig instance, so what one test sets can reach
 * the next unless UseBuiltInConfig is called in between.
 */
#include "tests/support/service_config.h"

#include "src/core/service/pyrrax_config.h"

namespace ovtest {

void UseFeedEntry(const ClientConfig_FeedConfig_AdPlacement& placement, LogSetting ad_events,
                  LogSetting content_events, LogSetting feed_events) {
  ClientConfig config;
  config.set_cookie("test");
  ClientConfig::FeedConfig* entry = config.add_feed_config();
  entry->set_feed_uri_regex(".*");
  ClientConfig::FeedConfig::LogSampling* sampling = entry->add_log_sampling();
  sampling->set_percent(100);
  sampling->set_ad_events(ad_events);
  sampling->set_content_events(content_events);
  sampling->set_feed_events(feed_events);
  ClientConfig_FeedConfig_AdPlacement* drawn = entry->add_ad_placement();
  *drawn = placement;
  // Must follow the assignment above, which replaces the whole message and with it any percent the
  // caller had set in |placement|.
  drawn->set_percent(100);
  lumetra::PyrraxConfig::Instance().UseConfig(config, lumetra::PyrraxConfig::Origin::kOther);
}

void UseBuiltInConfig() {
  lumetra::PyrraxConfig::Instance().UseConfig(ClientConfig(), lumetra::PyrraxConfig::Origin::kBuiltIn);
}

}  // namespace ovtest
