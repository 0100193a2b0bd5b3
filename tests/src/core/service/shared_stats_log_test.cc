/*
 * Checks what the statistics log collects: the description of the client, service outcomes,
 * launches, logins, feature use and the file it is saved to. The log is a single shared object, so
 * the fixture resets it before and after each test and works on it in tasks on the application
 * thread. Most events go straight into the log message and raise its pending count, while feature
 * use is counted in stored statistics first and enters the log when AddRepeatUsageEvents is
 * called. A fresh profile and a manual clock make stored values and timestamps predictable.
 */
#include "src/core/service/shared_stats_log.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/core/app/app_data.h"
#include "src/core/app/client_version.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/system_info.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/manual_clock.h"

namespace lumetra {
namespace {

using Event = UserActivityLog::RepeatUsageStatusEvent;

class SharedStatsLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ovtest::RunOnAppThread([this] {
      profile_.OpenSettings();
      log().Reset();
      // Both settings start at full logging, since lower ones drop events or anonymize page
      // addresses. Tests that need less lower them afterwards.
      PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogEverything);
    });
  }
  void TearDown() override {
    ovtest::RunOnAppThread([] {
      SharedStatsLog::Instance().Reset();
      PyrraxConfig::Instance().SetLogSettingsForTesting(kLogEverything, kLogEverything);
      // A test can hand over a pointer to its own local variable, so it must be dropped here
      // before anything asks for the network state again.
      SetNetworkConnectedForTesting(nullptr);
      // The renderer description lives in another shared object, which resetting the log does not
      // clear.
      SystemInfo::Instance().renderer_info.Clear();
    });
  }
  // Returns the shared object; log().log() in the tests is the message it has collected so far.
  static SharedStatsLog& log() { return SharedStatsLog::Instance(); }
  static void SetStat(const std::u16string& group, const std::u16string& key,
                      const std::u16string& value) {
    ASSERT_TRUE(Storage::Instance().Set(Storage::kStats, group, key, value));
  }
  // The marker text keeps a missing key apart from one that holds an empty value.
  static std::u16string Stat(const std::u16string& group, const std::u16string& key) {
    std::u16string value;
    return Storage::Instance().Get(Storage::kStats, group, key, value) ? value : u"(absent)";
  }
  // Goes through the live preference group, not straight to Storage as SetStat does, so the change
  // is visible to code that reads the preferences.
  static void SetPref(const std::u16string& key, const std::u16string& value) {
    SharedServiceMgr::Instance().localConfig->Set(key, value, PropertyGroup::ChangeMode(1));
  }
  static ClientInfo Filled() {
    ClientInfo info;
    log().FillClientInfo(info);
    return info;
  }

  ovtest::FreshProfile profile_;
  // Starts at 1.0e9 seconds, which is 1000000000000 in milliseconds. The start time in the login
  // test and the file name in the save test are this same moment.
  ovtest::ManualClock clock_{1.0e9};
};

// With a fresh profile the preferences show their defaults. Presence and value are checked
// separately, because an absent field reads as its default: inverted_scroll is sent as false,
// while multisample_level is not sent at all.
TEST_F(SharedStatsLogTest, FillClientInfoDescribesThisClient) {
  ovtest::RunOnAppThread([] {
    ClientInfo info;
    // Set before the call to show that FillClientInfo adds to the message it is given and does not
    // clear it first.
    info.add_display_info()->set_color_depth(24);
    info.set_alt_config_id("kept");
    log().FillClientInfo(info);
    EXPECT_EQ(info.display_info_size(), 1) << "fields it does not own stay";
    EXPECT_EQ(info.alt_config_id(), "kept");
    EXPECT_TRUE(info.has_config_cookie());
    EXPECT_EQ(info.config_cookie(), WideToUtf8String(PyrraxConfig::Instance().GetCookie()));
    EXPECT_EQ(info.instance_id(), WideToUtf8String(GetInstanceId()));
    EXPECT_EQ(info.partner_id(), "000000000001");
    EXPECT_EQ(info.client_os(), ClientInfo::kSystemLinux);
    EXPECT_EQ(info.client_browser(), ClientInfo::kBrowserIE);
    EXPECT_EQ(info.client_version(), kClientVersion);
    EXPECT_EQ(info.product(), ClientInfo::kProductVarnel);
    EXPECT_EQ(info.client_locale(), "en-US");
    EXPECT_TRUE(info.has_locale());
    EXPECT_TRUE(info.has_tz_offset_minutes());
    EXPECT_TRUE(info.has_client_browser_version());
    EXPECT_TRUE(info.has_system_arch_info());
    EXPECT_FALSE(info.has_flash_version()) << "no Flash on this platform";
    EXPECT_FALSE(info.has_user_name());
    EXPECT_FALSE(info.has_install_timestamp());
    EXPECT_FALSE(info.has_renderer()) << "no renderer chosen yet";
    EXPECT_FALSE(info.has_renderer_info());
    ASSERT_TRUE(info.has_preferences_info());
    const auto& prefs = info.preferences_info();
    EXPECT_FLOAT_EQ(prefs.slideshow_speed(), 2.618f);
    EXPECT_FLOAT_EQ(prefs.wall_tilt(), 45.0f);
    EXPECT_TRUE(prefs.has_inverted_scroll());
    EXPECT_FALSE(prefs.inverted_scroll());
    EXPECT_TRUE(prefs.dithered_gradients());
    EXPECT_EQ(prefs.effects_mode(), "auto");
    EXPECT_FALSE(prefs.has_multisample_level());
    EXPECT_FALSE(prefs.has_save_history());
    std::string bytes;
    EXPECT_TRUE(info.SerializeToString(&bytes)) << "always a complete message";
  });
}

TEST_F(SharedStatsLogTest, FillClientInfoReadsTheStoredValues) {
  ovtest::RunOnAppThread([] {
    // A broken number is still sent, as 0, so the field is present; a missing one leaves the field
    // out, as the previous test shows.
    SetStat(u"StatsV2", u"InstallTimestamp", u"abc");
    // This value does not fit into 32 bits, so it also shows that the timestamp is read at full
    // width.
    SetStat(u"StatsV2", u"LastUpdateTimestamp", u"1234567890123");
    ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"User", u"LoggedInUser", u"ada"));
    ClientInfo info = Filled();
    EXPECT_EQ(info.install_timestamp(), 0) << "a stored text that is not a number";
    EXPECT_TRUE(info.has_install_timestamp());
    EXPECT_EQ(info.last_update_timestamp(), 1234567890123);
    EXPECT_EQ(info.user_name(), "ada");
    // Logging out leaves an empty name in storage, which must be treated like no name.
    ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"User", u"LoggedInUser", u""));
    EXPECT_FALSE(Filled().has_user_name()) << "after a logout";

    struct Case {
      const char16_t* text;
      std::optional<int32_t> sent;
    } cases[] = {{u"auto", std::nullopt}, {u"4", 4}, {u"four", std::nullopt}};
    // Both preferences hold either a number or a word. Just the text 4 yields a field; auto and
    // four leave it out, so a bad value is not reported as 0.
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.text));
      SetPref(kPrefGfxMultisampling, c.text);
      SetPref(kPrefGfxMaxThumbnailSize, c.text);
      const auto prefs = Filled().preferences_info();
      ASSERT_EQ(prefs.has_multisample_level(), c.sent.has_value());
      ASSERT_EQ(prefs.has_max_thumbnail_size(), c.sent.has_value());
      if (c.sent) {
        EXPECT_EQ(prefs.multisample_level(), *c.sent);
      }
    }
    SetPref(kPrefControlsInvertScroll, u"1");
    EXPECT_TRUE(Filled().preferences_info().inverted_scroll());
  });
}

TEST_F(SharedStatsLogTest, RendererInfoCarriesTheClosedWindowsFrameStatistics) {
  ovtest::RunOnAppThread([] {
    // A reference to the shared description, so each change below is seen by the next call of
    // Filled.
    ClientInfo::RendererInfo& renderer = SystemInfo::Instance().renderer_info;
    renderer.set_renderer_version("GL 4.5");
    renderer.set_max_vshader_version("vs_3_0");
    renderer.set_max_pshader_version("ps_3_0");
    renderer.set_gpu_vendor("Mesa");
    // Without a display the whole renderer_info is left out, although the versions and the vendor
    // are already set.
    renderer.set_num_displays(0);
    EXPECT_FALSE(Filled().has_renderer_info()) << "no screen";
    renderer.set_num_displays(1);
    ClientInfo info = Filled();
    ASSERT_TRUE(info.has_renderer_info());
    EXPECT_FALSE(info.renderer_info().has_perf_info_no_flash()) << "no window closed yet";
    EXPECT_FALSE(info.renderer_info().has_fps_sample());

    ClientInfo_PerformanceInfo frames;
    frames.set_average_frame_ms(20);
    frames.set_histogram_min_bucket(5);
    frames.set_histogram_max_bucket(100);
    for (int i = 0; i < 7; ++i)
      frames.add_histogram_buckets(i);
    // The same frames are passed for both the plain and the Flash statistics. Each call appends
    // its 7 buckets to those already held, so two calls give 7 + 7 = 14 entries and are not added
    // up bucket by bucket.
    log().SetPerformanceInfo(frames, frames);
    log().SetPerformanceInfo(frames, frames);
    log().SetFpsSample(50);
    info = Filled();
    EXPECT_FLOAT_EQ(info.renderer_info().fps_sample(), 50);
    EXPECT_EQ(info.renderer_info().perf_info_no_flash().histogram_buckets_size(), 14)
        << "the counts of two closed windows";
    EXPECT_EQ(info.renderer_info().perf_info_flash().histogram_buckets_size(), 14);
    EXPECT_EQ(info.renderer_info().gpu_vendor(), "Mesa");
  });
}

// An outcome counts only when it ends a request that was started, and it is filed under the name
// of its service. The manual clock fixes the latencies, and the connection flag decides how a
// failure is classified.
TEST_F(SharedStatsLogTest, ServiceMonitoringCountsOutcomesPerService) {
  ovtest::RunOnAppThread([this] {
    bool connected = true;
    // The log is given the address of the variable, so setting it to false further down takes
    // effect without another call.
    SetNetworkConnectedForTesting(&connected);
    log().ServiceRequestSuccess(kServicePyrraxLog);
    EXPECT_EQ(log().log().service_monitoring_events_size(), 0) << "no request started";
    log().ServiceRequestInitiated(kServicePyrraxConfig);
    clock_.AdvanceMillis(100);
    log().ServiceRequestSuccess(kServicePyrraxConfig);
    log().ServiceRequestSuccess(kServicePyrraxConfig);  // none in progress: not counted
    // The second request takes 300 milliseconds after a first of 100, so the average is (100 +
    // 300) / 2 = 200 over two successes.
    log().ServiceRequestInitiated(kServicePyrraxConfig);
    clock_.AdvanceMillis(300);
    log().ServiceRequestSuccess(kServicePyrraxConfig);
    log().ServiceRequestInitiated(kServicePyrraxLog);
    log().ServiceRequestTimeout(kServicePyrraxLog);
    log().ServiceRequestInitiated(kServicePyrraxLog);
    log().ServiceRequestFailure(kServicePyrraxLog);
    // With the network down, the same timeout call counts as a missing network, which is why
    // num_timeouts stays at 1.
    connected = false;
    log().ServiceRequestInitiated(kServicePyrraxLog);
    log().ServiceRequestTimeout(kServicePyrraxLog);

    const auto& events = log().log().service_monitoring_events();
    ASSERT_EQ(events.size(), 2);
    // The configuration service comes first although a success for the log service was reported
    // earlier: that one had no request to end and created no row.
    EXPECT_EQ(events[0].service_name(), kServicePyrraxConfig);
    EXPECT_EQ(events[0].num_success_responses(), 2);
    EXPECT_EQ(events[0].avg_success_latency_milliseconds(), 200);
    EXPECT_EQ(events[1].service_name(), kServicePyrraxLog);
    EXPECT_EQ(events[1].num_timeouts(), 1);
    EXPECT_EQ(events[1].num_error_responses(), 1);
    EXPECT_EQ(events[1].num_no_network_failures(), 1);
    EXPECT_EQ(events[1].num_success_responses(), 0) << "every counter present";
    EXPECT_TRUE(events[1].has_avg_success_latency_milliseconds());
    // Ten is two for each of the five requests started and ended above; the two successes without
    // a request add nothing.
    EXPECT_EQ(log().pending_count(), 10);
    // The clock has moved on by 0.4 seconds, but the time of the first pending entry stays where
    // it was.
    EXPECT_DOUBLE_EQ(log().first_pending_time(), 1.0e9);

    // Reset also forgets requests in progress, so a late outcome finds nothing to end and leaves
    // the new log empty.
    log().ServiceRequestInitiated(kServicePyrraxAds);
    log().Reset();
    log().ServiceRequestSuccess(kServicePyrraxAds);
    EXPECT_EQ(log().log().service_monitoring_events_size(), 0)
        << "a request started before the reset is not recorded";
    EXPECT_EQ(log().pending_count(), 0);
  });
}

// With logging off, the calls must leave the message with no content at all, not just without
// events. Script events do not depend on these settings and are still recorded.
TEST_F(SharedStatsLogTest, ClientEventsOffRecordsOnlyScriptEvents) {
  ovtest::RunOnAppThread([] {
    PyrraxConfig::Instance().SetLogSettingsForTesting(kLogNothing, kLogNothing);
    log().LogLaunch(u"http://example.com/", true, kLaunchToolbar);
    log().LogClose();
    log().LogLoginEvent(UserActivityLog::LoginEvent::kLoginEventLogin);
    log().LogBrowserProcessEnd();
    log().ServiceRequestInitiated(kServicePyrraxLog);
    EXPECT_EQ(log().pending_count(), 0);
    EXPECT_EQ(log().log().ByteSizeLong(), 0u);
    log().RecordScriptEvent(u"shown", u"wall");
    EXPECT_EQ(log().pending_count(), 1);
    EXPECT_EQ(log().log().javascript_stats_events_size(), 1);
  });
}

TEST_F(SharedStatsLogTest, LaunchesFileThePageAndTheFirstLaunchSinceAnUpgrade) {
  ovtest::RunOnAppThread([] {
    // The stored flag marks one launch: the first call reports it and writes 0 back, so later
    // launches leave first_launch unset.
    SetStat(u"StatsV2", u"IsFirstLaunchSinceUpgrade", u"1");
    log().LogLaunch(u"", false, kLaunchJavascript);
    log().LogLaunch(u"http://photos.example.com/a?b", true, kLaunchDom);
    // Lowering the first setting alone is enough to replace the page address with its anonymized
    // form; the launch itself is still recorded.
    PyrraxConfig::Instance().SetLogSettingsForTesting(kLogAnonymized, kLogEverything);
    log().LogLaunch(u"http://photos.example.com/a?b", true, kLaunchDom);
    const auto& launches = log().log().launch_events();
    ASSERT_EQ(launches.size(), 3);
    EXPECT_EQ(launches[0].page_uri(), "");
    EXPECT_FALSE(launches[0].page_enabled());
    EXPECT_TRUE(launches[0].first_launch());
    EXPECT_EQ(launches[0].mode(), UserActivityLog::OrvellaLaunchEvent::kLaunchJavascript);
    EXPECT_FALSE(launches[1].has_first_launch()) << "only the first launch";
    EXPECT_EQ(launches[1].page_uri(), "http://photos.example.com/a?b");
    EXPECT_EQ(launches[2].page_uri(),
              WideToUtf8String(AnonymizeUri(u"http://photos.example.com/a?b")));
    EXPECT_EQ(Stat(u"StatsV2", u"IsFirstLaunchSinceUpgrade"), u"0");
  });
}

TEST_F(SharedStatsLogTest, LoginAndProcessEndEvents) {
  ovtest::RunOnAppThread([this] {
    // In milliseconds, and equal to the clock's start at 1.0e9 seconds. Moving the clock by 5
    // seconds therefore gives a session of 5000 milliseconds.
    log().set_start_time(1000000000000);
    ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"User", u"LoggedInUser", u"ada"));
    log().LogLoginEvent(UserActivityLog::LoginEvent::kLoginEventLogin);
    clock_.AdvanceSeconds(5);
    log().LogBrowserProcessEnd();
    ASSERT_EQ(log().log().login_events_size(), 1);
    EXPECT_EQ(log().log().login_events(0).user(), "ada");
    EXPECT_EQ(log().log().browser_process_event().session_duration_milliseconds(), 5000);
  });
}

// The host and port stay readable while path, query and fragment are reduced to 12 hex digits.
// Both http and https become anon, and a file address without a server gets dir in place of the
// host.
TEST_F(SharedStatsLogTest, AnonymizeUriKeepsOnlyTheAuthority) {
  struct Case {
    const char16_t* in;
    const char16_t* prefix;
  } cases[] = {
      {u"http://photos.example.com/a/b?q=1#f", u"anon://photos.example.com/"},
      {u"https://user.example.org:8080/", u"anon://user.example.org:8080/"},
      {u"file:///home/ada/pictures", u"file://dir/"},
      {u"file://server/share", u"file://server/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.in));
    const std::u16string out = AnonymizeUri(c.in);
    const std::u16string prefix = c.prefix;
    ASSERT_EQ(out.size(), prefix.size() + 12);
    EXPECT_EQ(out.substr(0, prefix.size()), prefix);
    EXPECT_EQ(out.find_first_not_of(u"0123456789abcdef", prefix.size()), std::u16string::npos);
  }
  // The digits depend on the part that is cut off, so two pages on one host can still be told
  // apart.
  EXPECT_NE(AnonymizeUri(u"http://a.example/1"), AnonymizeUri(u"http://a.example/2"));
}

// A day counts as new by the calendar, not after 24 hours: uses at 23:59 and 00:01 are two minutes
// apart but make two days, while the one an hour later adds a use and no day.
TEST_F(SharedStatsLogTest, FeatureUseCountsUsesAndDistinctDays) {
  ovtest::RunOnAppThread([this] {
    // 23:59 UTC, then 00:01 the next day, then later that day.
    clock_.SetWallSeconds(86400.0 * 20000 - 60);
    log().RecordFeatureUse(Event::kFeatureSearch);
    EXPECT_EQ(Stat(u"RepeatUsage", u"kFeatureSearch:NumUsed"), u"1");
    // 86400 * 20000 - 60 is 1727999940 seconds, stored in milliseconds. The later uses, 120 and
    // 3720 seconds on, move RecentUseTs and not this value.
    EXPECT_EQ(Stat(u"RepeatUsage", u"kFeatureSearch:FirstUseTs"), u"1727999940000");
    clock_.AdvanceSeconds(120);
    log().RecordFeatureUse(Event::kFeatureSearch);
    EXPECT_EQ(Stat(u"RepeatUsage", u"kFeatureSearch:NumUniqueDaysUsed"), u"2");
    clock_.AdvanceSeconds(3600);
    log().RecordFeatureUse(Event::kFeatureSearch);
    EXPECT_EQ(Stat(u"RepeatUsage", u"kFeatureSearch:NumUniqueDaysUsed"), u"2");
    EXPECT_EQ(Stat(u"RepeatUsage", u"kFeatureSearch:NumUsed"), u"3");
    EXPECT_EQ(Stat(u"RepeatUsage", u"kFeatureSearch:RecentUseTs"), u"1728003660000");
    EXPECT_EQ(log().pending_count(), 0) << "the log itself is not touched";

    // Launch is used after search but comes first in the rows, so their order does not follow the
    // order of use.
    log().RecordFeatureUse(Event::kFeatureLaunch);
    // An unreadable count is reported as 0, and the feature keeps its row.
    SetStat(u"RepeatUsage", u"kFeatureLaunch:NumUsed", u"many");
    log().AddRepeatUsageEvents();
    const auto& rows = log().log().repeat_usage_status_events();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].feature_name(), Event::kFeatureLaunch) << "in feature order";
    EXPECT_EQ(rows[0].num_uses(), 0) << "unparsable";
    EXPECT_EQ(rows[1].feature_name(), Event::kFeatureSearch);
    EXPECT_EQ(rows[1].num_uses(), 3);
    EXPECT_EQ(rows[1].num_distinct_days_of_use(), 2);
    EXPECT_EQ(rows[1].first_use_timestamp(), 1727999940000);
    EXPECT_EQ(log().pending_count(), 2);
  });
}

// Each call raises the stored number and returns it, beginning with 1 in a fresh profile. A stored
// text that is not a number gives 0.
TEST_F(SharedStatsLogTest, LaunchIdCountsSessionLogs) {
  ovtest::RunOnAppThread([] {
    EXPECT_EQ(log().LaunchId(), 1);
    EXPECT_EQ(log().LaunchId(), 2);
    SetStat(u"RepeatUsage", u"LaunchId", u"x");
    EXPECT_EQ(log().LaunchId(), 0);
  });
}

// Script statistics decide whether a file is written, but the file then holds the whole log,
// including the launch recorded earlier, together with the client description.
TEST_F(SharedStatsLogTest, SaveToFileWritesTheLogOnlyWithScriptStatistics) {
  ovtest::RunOnAppThread([this] {
    const std::filesystem::path folder =
        WideToUtf8String(AppData::Instance().GetActivityLogFolder());
    // Lists the folder anew on each call, so the same helper serves before and after a save.
    auto files = [&folder] {
      std::vector<std::filesystem::path> found;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path());
      return found;
    };
    log().LogLaunch(u"", false, kLaunchToolbar);
    log().SaveToFile();
    EXPECT_TRUE(files().empty()) << "launch events only";

    log().RecordScriptEvent(u"name", u"text");
    log().SaveToFile();
    const auto written = files();
    ASSERT_EQ(written.size(), 1u);
    // The number in the name is the manual clock's time in milliseconds, which lets the test know
    // the name in advance.
    EXPECT_EQ(written[0].filename().string(), "br_log.pb.1000000000000");
    UserActivityLog saved;
    // The session log is written compressed, so it has to be read with the gzip variant of the
    // loader.
    ASSERT_TRUE(LoadGzipMessageFromFile(saved, Utf8ToWideString(written[0].string())));
    EXPECT_EQ(saved.javascript_stats_events(0).message_name(), "name");
    EXPECT_EQ(saved.launch_events_size(), 1);
    EXPECT_EQ(saved.client_info().instance_id(), WideToUtf8String(GetInstanceId()));
    // One launch and one script event: saving neither clears the log nor lowers its count.
    EXPECT_EQ(log().pending_count(), 2) << "the log is kept";
  });
}

// The sign in a TZ text is the reverse of the result: IST-5:30 lies east of UTC and gives 330,
// EST5EDT gives -300. Daylight saving time is left out, so CET-1CEST gives 60 in summer as well.
TEST(TimeZoneOffset, IsStandardTimeMinutesEastOfUtc) {
  struct Case {
    const char* tz;
    int32_t minutes;
  } cases[] = {{"UTC0", 0}, {"IST-5:30", 330}, {"EST5EDT", -300}, {"CET-1CEST", 60}};
  const char* saved = getenv("TZ");
  // Copied into a string because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string restore = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    // The C library takes over a changed TZ when tzset is called.
    tzset();
    EXPECT_EQ(GetTimeZoneOffsetMinutes(), c.minutes);
  }
  // An unset TZ and an empty one can mean different zones, so a variable that did not exist is
  // removed again instead of being set to an empty text.
  if (saved)
    setenv("TZ", restore.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace lumetra
