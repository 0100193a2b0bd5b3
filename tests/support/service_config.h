#pragma once

// Service configurations for tests: one whose single feed entry gives every
// feed the same settings, and the way back to the built-in default. Call on
// the application thread.

#include "common/proto/PyrraxInterface.pb.h"

namespace ovtest {

using lumetra::ClientConfig;
using lumetra::ClientConfig_FeedConfig_AdPlacement;
using lumetra::LogSetting;

// Every feed (any URL, also an empty one) gets |placement| and the three
// log settings.
void UseFeedEntry(const ClientConfig_FeedConfig_AdPlacement& placement,
                  LogSetting ad_events = lumetra::kLogAnonymized,
                  LogSetting content_events = lumetra::kLogAnonymized,
                  LogSetting feed_events = lumetra::kLogAnonymized);
void UseBuiltInConfig();

}  // namespace ovtest
