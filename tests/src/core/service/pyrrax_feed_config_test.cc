/*
 * Checks how a feed's address selects its log settings and its ad placement from the active
 * configuration. Each test puts a configuration in force, calls UpdateToFeed on one
 * PyrraxFeedConfig several times and reads the result, which also shows that nothing from the
 * previous feed remains. Where percentages decide, a fixed draw replaces the random one, and
 * TearDown removes it together with the test's configuration.
 */
#include "src/core/service/pyrrax_feed_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "src/core/feeds/content_feed.h"
#include "src/core/service/pyrrax_config.h"
#include "tests/support/app_thread.h"
#include "tests/support/service_config.h"

namespace lumetra {
namespace {

using Role = UserActivityLog::ItemIntro;

// Global because the draw is replaced through a plain function pointer, which cannot carry a
// captured value.
float g_draw = 0;
float FixedDraw() {
  return g_draw;
}

class FeedConfigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ovtest::RunOnAppThread([] {
      SetPercentDrawForTesting(nullptr);
      ovtest::UseBuiltInConfig();
    });
  }
  static std::shared_ptr<ContentFeed> Feed(const char16_t* url) {
    return std::make_shared<ContentFeed>(0, url);
  }
  // The state without a usable feed or a drawn setting: anonymized logging and no ads.
  static void ExpectDefaults(const PyrraxFeedConfig& config) {
    EXPECT_EQ(config.GetItemLogSetting(Role::kRoleAd), kLogAnonymized);
    EXPECT_EQ(config.GetItemLogSetting(Role::kRoleContent), kLogAnonymized);
    EXPECT_EQ(config.feed_log_setting(), kLogAnonymized);
    EXPECT_EQ(config.placement().placement_mode(), AdPlacement::kNoAds);
  }
};

TEST_F(FeedConfigTest, TheBuiltInConfigurationLogsAdsInFullForEveryFeedWithAnAddress) {
  ovtest::RunOnAppThread([] {
    ovtest::UseBuiltInConfig();
    PyrraxFeedConfig config;
    ExpectDefaults(config);
    config.UpdateToFeed(Feed(u"http://photos.example/feed"));
    EXPECT_EQ(config.GetItemLogSetting(Role::kRoleAd), kLogEverything);
    EXPECT_EQ(config.GetItemLogSetting(Role::kRoleContent), kLogAnonymized);
    EXPECT_EQ(config.feed_log_setting(), kLogAnonymized);
    EXPECT_EQ(config.GetItemLogSetting(7), kLogAnonymized) << "no such role";
    EXPECT_EQ(config.placement().placement_mode(), AdPlacement::kNoAds);
    // An empty address and a null feed both clear the full ad logging that the previous call set.
    config.UpdateToFeed(Feed(u""));
    ExpectDefaults(config);
    config.UpdateToFeed(nullptr);
    ExpectDefaults(config);
  });
}

// Entries are tried in order and the first match decides alone. The photo feed also matches the
// final catch-all entry, but a draw beyond its placements gives no ads instead of moving on to
// that entry.
TEST_F(FeedConfigTest, TheFirstMatchingEntryDrawsTheSettingsAndThePlacement) {
  ovtest::RunOnAppThread([] {
    ClientConfig service;
    service.set_cookie("feeds");
    auto* broken = service.add_feed_config();
    broken->set_feed_uri_regex("([");  // does not compile: matches nothing
    broken->add_log_sampling()->set_percent(100);
    auto* photos = service.add_feed_config();
    photos->set_feed_uri_regex("http://photos\\.example/.*");
    auto* sampling = photos->add_log_sampling();
    sampling->set_percent(100);
    sampling->set_ad_events(kLogNothing);  // content and feed stay anonymized
    for (int mode : {AdPlacement::kAllRows, AdPlacement::kRandomRow}) {
      // Two placements of 20 percent split the draw into 0 up to 20 for all rows and 20 up to 40
      // for a random row. The upper ends are excluded, so 19.999 takes the first and exactly 20
      // the second.
      AdPlacement* placement = photos->add_ad_placement();
      placement->set_percent(20);
      placement->set_placement_mode(static_cast<AdPlacement::PlacementMode>(mode));
      placement->set_column_spacing(4);
    }
    service.add_feed_config()->set_feed_uri_regex(".*");
    PyrraxConfig::Instance().UseConfig(service, PyrraxConfig::Origin::kOther);
    SetPercentDrawForTesting(&FixedDraw);
    struct Case {
      float draw;
      int mode;
    } cases[] = {{0, AdPlacement::kAllRows},
                 {19.999f, AdPlacement::kAllRows},
                 {20, AdPlacement::kRandomRow},
                 {39.9f, AdPlacement::kRandomRow},
                 {40, AdPlacement::kNoAds}};  // the percents add up to 40
    PyrraxFeedConfig config;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.draw);
      g_draw = c.draw;
      config.UpdateToFeed(Feed(u"http://photos.example/feed"));
      EXPECT_EQ(config.GetItemLogSetting(Role::kRoleAd), kLogNothing);
      EXPECT_EQ(config.GetItemLogSetting(Role::kRoleContent), kLogAnonymized);
      EXPECT_EQ(config.feed_log_setting(), kLogAnonymized);
      EXPECT_EQ(config.placement().placement_mode(), c.mode);
      // The spacing of 4 belongs to the drawn placement; without one it falls back to 0.
      EXPECT_EQ(config.placement().column_spacing(), c.mode == AdPlacement::kNoAds ? 0 : 4);
    }
    // Another feed stops at the last entry, which draws nothing.
    config.UpdateToFeed(Feed(u"http://other.example/"));
    ExpectDefaults(config);
  });
}

}  // namespace
}  // namespace lumetra
