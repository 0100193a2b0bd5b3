// The compiled schema, read through its descriptors, against the protocol's
// tables: every message with its field numbers, labels, types and declared
// defaults, and every enumeration with its values. A field renumbered,
// retyped or given a default by mistake changes the bytes on the wire and
// in stored files, so each one is checked here.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include "common/proto/PyrraxInterface.pb.h"

namespace lumetra {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// One line per field: number, label, type, name and, when one is declared,
// "=default". Message and enumeration types are named below the package,
// as "msg:ClientInfo.DisplayInfo" and "enum:OrvellaService".
struct MessageTable {
  // Path below the package, spelled exactly as Local() returns it, since the test finds the row by
  // this key. The whole path is needed because short names repeat: ClientConfig.LogSampling and
  // ClientConfig.FeedConfig.LogSampling are two messages with different fields.
  const char* name;
  // Lines must match FieldLine() character for character: single spaces between the parts, and a
  // space before "=" but none after it, as in "2 optional int32 duration_seconds =86400". Each
  // line must start with its number, because the test sorts the lines by parsing it.
  std::vector<std::string> fields;
};

// One row per message, nested ones included, so a new message in the schema needs a row here as
// well. The order of rows and of lines within a row is free, as the test looks rows up by name and
// sorts lines by number. Gaps in the numbers count too: ClientInfo.RendererInfo has no field 1 or
// 4, and a field added at either number would show up as an extra line.
const MessageTable kMessages[] = {
    {"ClientInfo",
     {
         "1 optional string instance_id",
         "2 optional string user_name",
         "3 required string config_cookie",
         "4 optional string locale",
         "5 optional string partner_id",
         "6 optional enum:ClientInfo.Renderer renderer",
         "7 optional enum:ClientInfo.OperatingSystem client_os",
         "8 optional enum:ClientInfo.Browser client_browser",
         "9 optional string client_version",
         "10 optional int32 tz_offset_minutes",
         "11 optional string flash_version",
         "12 repeated msg:ClientInfo.DisplayInfo display_info",
         "13 optional enum:ClientInfo.Product product",
         "14 optional string client_os_version",
         "15 optional string client_browser_version",
         "16 optional msg:ClientInfo.SystemArchInfo system_arch_info",
         "17 optional msg:ClientInfo.RendererInfo renderer_info",
         "18 optional int64 install_timestamp",
         "19 optional int64 last_update_timestamp",
         "20 optional msg:ClientInfo.PreferencesInfo preferences_info",
         "21 optional string client_locale",
         "22 optional string alt_config_id",
     }},
    {"ClientInfo.DisplayInfo",
     {
         "1 optional int32 screen_width_pixels",
         "2 optional int32 screen_height_pixels",
         "3 optional int32 color_depth",
     }},
    {"ClientInfo.SystemArchInfo",
     {
         "1 optional enum:ClientInfo.CpuArchitecture cpu_arch",
         "2 optional string cpu_vendor",
         "3 optional int32 clock_speed_mhz",
         "4 optional int32 system_physical_ram_kb",
         "5 optional int32 num_physical_cores",
         "6 optional int32 num_logical_cores",
         "7 optional bool simd_supported",
     }},
    {"ClientInfo.PerformanceInfo",
     {
         "1 optional float average_frame_ms",
         "2 optional float min_frame_ms",
         "3 optional float max_frame_ms",
         "4 optional float variance_ms",
         "5 required float histogram_min_bucket",
         "6 required float histogram_max_bucket",
         "7 repeated int32 histogram_buckets",
     }},
    {"ClientInfo.RendererInfo",
     {
         "2 optional string renderer_version",
         "3 optional int32 num_displays",
         "5 repeated msg:ClientInfo.DisplayInfo display_info",
         "6 optional string max_vshader_version",
         "7 optional string max_pshader_version",
         "8 optional string gpu_vendor",
         "9 optional float fps_sample",
         "10 optional int32 graphics_memory_kb",
         "11 optional bool mode_autoselected =true",
         "12 optional msg:ClientInfo.PerformanceInfo perf_info_no_flash",
         "13 optional msg:ClientInfo.PerformanceInfo perf_info_flash",
     }},
    {"ClientInfo.PreferencesInfo",
     {
         "1 optional float slideshow_speed",
         "2 optional float wall_tilt",
         "3 optional float viscosity",
         "4 optional int32 num_wall_rows",
         "5 optional bool zoom_allowed",
         "6 optional string effects_mode",
         "7 optional string background_image",
         "8 optional bool inverted_scroll",
         "9 optional bool accelerometer_on",
         "10 optional bool safesearch_on",
         "11 optional bool dim_item_when_viewed",
         "12 optional int32 multisample_level",
         "13 optional bool save_history",
         "14 optional bool dithered_gradients",
         "15 optional int32 max_thumbnail_size",
     }},
    {"UserActivityLog",
     {
         "1 required msg:ClientInfo client_info",
         "2 optional msg:UserActivityLog.OrvellaInstallEvent install_event",
         "3 optional msg:UserActivityLog.GetConfigEvent get_config_event",
         "4 repeated msg:UserActivityLog.OrvellaLaunchEvent launch_events",
         "5 repeated msg:UserActivityLog.OrvellaCloseEvent close_events",
         "6 repeated msg:UserActivityLog.StartFeedEvent start_feed_events",
         "7 repeated msg:UserActivityLog.EndFeedEvent end_feed_events",
         "8 repeated msg:UserActivityLog.ButtonClickEvent button_click_events",
         "9 repeated msg:UserActivityLog.ViewModeChangeEvent view_mode_change_events",
         "10 repeated msg:UserActivityLog.SearchEvent search_events",
         "11 repeated msg:UserActivityLog.SlideChangeEvent slide_change_events",
         "12 repeated msg:UserActivityLog.ItemIntro item_intro_events",
         "13 repeated msg:UserActivityLog.ItemEvent item_events",
         "14 repeated msg:UserActivityLog.BackgroundEvent background_events",
         "15 repeated msg:UserActivityLog.LoginEvent login_events",
         "16 repeated msg:UserActivityLog.MessageEvent message_events",
         "17 repeated msg:UserActivityLog.SendMessageEvent send_message_events",
         "18 repeated msg:UserActivityLog.MenuSelectionEvent menu_selection_events",
         "19 repeated msg:UserActivityLog.TutorialStickyEvent tutorial_sticky_events",
         "20 repeated msg:UserActivityLog.ItemEventSummary item_event_summaries",
         "21 optional msg:UserActivityLog.TorvaneLaunchEvent torvane_launch_event",
         "22 repeated msg:UserActivityLog.PreviewsLifetimeEvent previews_lifetime_events",
         "23 repeated msg:UserActivityLog.ServiceMonitoringEvent service_monitoring_events",
         "24 repeated msg:UserActivityLog.SubscriptionStatusEvent subscription_status_events",
         "25 repeated msg:UserActivityLog.RepeatUsageStatusEvent repeat_usage_status_events",
         "26 optional msg:UserActivityLog.BrowserProcessEvent browser_process_event",
         "27 repeated msg:UserActivityLog.JavaScriptStatsEvent javascript_stats_events",
         "28 repeated msg:UserActivityLog.WelcomePageEvent welcome_page_event",
         "29 repeated msg:UserActivityLog.ContextualLaunchEvent contextual_launch_events",
         "30 optional msg:UserActivityLog.PreviewsAdIdEvent previews_ad_id_event",
         "31 optional msg:UserActivityLog.SessionEvent session_event",
         "32 optional msg:UserActivityLog.SectionLayoutEvent section_layout_event",
         "100 optional int64 received_timestamp",
         "101 optional string ip_address",
     }},
    {"UserActivityLog.OrvellaInstallEvent",
     {
         "1 optional enum:UserActivityLog.OrvellaInstallEvent.InstallMode install_mode",
         "2 optional string referrer_uri",
     }},
    {"UserActivityLog.GetConfigEvent", {"1 optional int64 timestamp"}},
    {"UserActivityLog.OrvellaLaunchEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.OrvellaLaunchEvent.LaunchMode mode",
         "3 optional string page_uri",
         "4 optional bool page_enabled",
         "5 optional bool first_launch",
     }},
    {"UserActivityLog.OrvellaCloseEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.OrvellaCloseEvent.CloseMode mode",
         "3 optional int64 session_duration_milliseconds",
     }},
    {"UserActivityLog.StartFeedEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.StartFeedEvent.FeedOrigin origin",
         "3 optional enum:UserActivityLog.StartFeedEvent.StartFeedMode mode",
         "4 optional string feed_uri",
         "5 optional bool is_layout_override",
         "6 optional bool is_forced_redirect",
         "7 optional string query",
         "8 optional string previous_feed_uri",
     }},
    {"UserActivityLog.EndFeedEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.EndFeedEvent.EndFeedMode mode",
         "3 optional string feed_uri",
         "4 optional int64 feed_duration_milliseconds",
         "5 optional string next_feed_uri",
         "6 optional int32 launch_id",
         "7 optional int32 flush_id",
     }},
    {"UserActivityLog.ButtonClickEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string name",
         "3 optional int32 id_ref",
     }},
    {"UserActivityLog.ViewModeChangeEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.ViewModeChangeEvent.ViewMode from",
         "3 optional enum:UserActivityLog.ViewModeChangeEvent.ViewMode to",
         "4 optional enum:UserActivityLog.ViewModeChangeEvent.ChangeMode mode",
     }},
    {"UserActivityLog.SearchEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string provider",
         "3 optional string query",
     }},
    {"UserActivityLog.SlideChangeEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.SlideChangeEvent.SlideChangeMode mode",
     }},
    {"UserActivityLog.ItemIntro",
     {
         "1 optional int32 id",
         "2 optional enum:UserActivityLog.ItemIntro.ItemRole role",
         "3 optional string mime_type",
         "4 optional string content_uri",
         "5 optional string link_uri",
         "6 optional int32 row",
         "7 optional int32 column",
         "8 optional string uti",
         "9 optional string guid",
     }},
    {"UserActivityLog.ItemEvent",
     {
         "1 optional int64 timestamp",
         "2 optional int32 id_ref",
         "3 optional enum:UserActivityLog.ItemEvent.ItemEventType type",
     }},
    {"UserActivityLog.ItemEventSummary",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.ItemEvent.ItemEventType type",
         "3 optional enum:UserActivityLog.ItemIntro.ItemRole role",
         "4 optional string mime_type",
         "5 optional int32 count",
         "6 optional string uti",
     }},
    {"UserActivityLog.BackgroundEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.BackgroundEvent.BackgroundEventType type",
     }},
    {"UserActivityLog.LoginEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string user",
         "3 optional enum:UserActivityLog.LoginEvent.LoginEventType type",
     }},
    {"UserActivityLog.MessageEvent",
     {
         "1 optional int64 timestamp",
         "2 optional int32 msg_id",
         "3 optional enum:UserActivityLog.MessageEvent.MessageEventType type",
     }},
    {"UserActivityLog.SendMessageEvent",
     {
         "1 optional int64 timestamp",
         "2 optional int32 msg_id",
         "3 optional int32 msg_length",
         "4 optional int32 num_recipients",
         "5 optional int32 num_attachments",
         "6 repeated int32 id_refs",
     }},
    {"UserActivityLog.MenuSelectionEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.MenuSelectionEvent.MenuLocation location",
         "3 optional string menu",
         "4 optional string item",
         "5 optional string menu_location",
     }},
    {"UserActivityLog.ServiceMonitoringEvent",
     {
         "1 optional enum:OrvellaService service_name",
         "2 optional int32 num_success_responses",
         "3 optional int32 num_timeouts",
         "4 optional int32 num_error_responses",
         "5 optional int32 avg_success_latency_milliseconds",
         "6 optional int32 num_no_network_failures",
     }},
    {"UserActivityLog.RepeatUsageStatusEvent",
     {
         "1 optional enum:UserActivityLog.RepeatUsageStatusEvent.Feature feature_name",
         "2 optional int64 first_use_timestamp",
         "3 optional int64 most_recent_use_timestamp",
         "4 optional int32 num_uses",
         "5 optional int32 num_distinct_days_of_use",
     }},
    {"UserActivityLog.BrowserProcessEvent",
     {
         "1 optional int64 timestamp",
         "2 optional int64 session_duration_milliseconds",
     }},
    {"UserActivityLog.JavaScriptStatsEvent",
     {
         "1 optional string message_name",
         "2 optional string text_protobuf",
     }},
    {"UserActivityLog.SessionEvent",
     {
         "1 optional bytes id",
         "2 optional int64 start_session_count",
         "3 optional int64 end_session_count",
     }},
    {"UserActivityLog.TutorialStickyEvent",
     {
         "1 optional int64 timestamp",
         "2 optional enum:UserActivityLog.TutorialStickyEvent.TutorialStickyEventType type",
         "3 optional string name",
     }},
    {"UserActivityLog.TorvaneLaunchEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string page_uri",
         "3 optional string feed_uri",
         "4 optional string swf_uri",
         "5 optional bool has_web_cam",
         "6 optional msg:ClientInfo.DisplayInfo embed_size",
         "7 optional enum:UserActivityLog.TorvaneLaunchEvent.TorvaneLaunchEventType type",
     }},
    {"UserActivityLog.PreviewsLifetimeEvent",
     {
         "1 optional int64 launch_timestamp",
         "2 optional int64 close_timestamp",
         "3 optional string page_url",
         "4 optional int32 num_previews",
         "5 optional int32 num_stacks",
     }},
    {"UserActivityLog.SubscriptionStatusEvent",
     {
         "1 optional string name",
         "2 optional int32 count",
     }},
    {"UserActivityLog.WelcomePageEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string welcome_page_url",
         "3 optional int32 experiment_id",
         "4 optional int32 experiment_value",
         "5 optional enum:UserActivityLog.OrvellaLaunchEvent.LaunchMode launch_mode",
         "6 optional bool did_launch",
         "7 optional enum:UserActivityLog.WelcomePageEvent.WelcomePageEventType type",
     }},
    {"UserActivityLog.ContextualLaunchEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string page_url",
         "3 optional enum:UserActivityLog.ContextualLaunchEvent.ContextualLaunchEventType type",
     }},
    {"UserActivityLog.PreviewsAdIdEvent",
     {
         "1 optional int32 user_ad_id",
         "2 repeated string viewed_ads",
     }},
    {"UserActivityLog.SectionLayoutEvent",
     {
         "1 optional int64 timestamp",
         "2 optional string section_id",
         "3 optional bool is_repeat_layout",
     }},
    {"UserActivityLogResponse",
     {"1 optional msg:UserActivityLogResponse.InstallResponse install_response"}},
    {"UserActivityLogResponse.InstallResponse",
     {
         "1 optional string partner_id",
         "2 optional string opensearch_url",
         "3 optional string provider_name",
     }},
    {"ClientConfig",
     {
         "1 optional int32 probability_basis_points",
         "2 optional int32 duration_seconds =86400",
         "3 required string cookie",
         "4 optional msg:ClientConfig.LogBufferingParams log_buffering_params",
         "5 repeated msg:ClientConfig.LogSampling log_sampling",
         "6 repeated msg:ClientConfig.FeedConfig feed_config",
         "7 repeated msg:ClientConfig.Custom custom",
         "8 repeated msg:ClientConfig.ScraperConfig scraper_config",
         "9 repeated msg:ClientConfig.SearchProviderConfig search_provider_config",
         "10 optional msg:ClientConfig.DefaultSearchConfig default_search_config",
         "11 optional msg:ClientConfig.VersionUpdateInfo version_update_info",
         "12 repeated msg:ClientConfig.ServiceUrlConfig service_url_configs",
         "13 optional msg:ClientConfig.RendererConfig renderer_config",
     }},
    {"ClientConfig.LogBufferingParams",
     {
         "1 optional int32 max_events =2000",
         "2 optional int32 max_delay_seconds =300",
         "3 optional bool send_on_every_feed =true",
     }},
    {"ClientConfig.LogSampling",
     {
         "1 optional float percent",
         "2 optional enum:LogSetting search_events =kLogNothing",
         "3 optional enum:LogSetting client_events =kLogNothing",
     }},
    {"ClientConfig.FeedConfig",
     {
         "1 optional string feed_uri_regex",
         "2 repeated msg:ClientConfig.FeedConfig.LogSampling log_sampling",
         "3 repeated msg:ClientConfig.FeedConfig.AdPlacement ad_placement",
         "4 repeated msg:ClientConfig.Custom custom",
     }},
    {"ClientConfig.FeedConfig.LogSampling",
     {
         "1 optional float percent",
         "2 optional enum:LogSetting ad_events =kLogNothing",
         "3 optional enum:LogSetting content_events =kLogNothing",
         "4 optional enum:LogSetting feed_events =kLogNothing",
     }},
    {"ClientConfig.FeedConfig.AdPlacement",
     {
         "1 optional float percent",
         "2 optional enum:ClientConfig.FeedConfig.AdPlacement.PlacementMode placement_mode =kNoAds",
         "3 optional int32 column_spacing",
         "4 repeated int32 rows",
         "5 optional int32 ad_column_margin_pixels",
         "6 optional int32 ad_border_color_rgba",
         "7 optional string layout_url_override",
     }},
    {"ClientConfig.Custom",
     {
         "1 optional string name",
         "2 optional float percent",
         "3 optional string value",
     }},
    {"ClientConfig.ScraperConfig",
     {
         "1 optional string url_sld",
         "2 optional string url_regex",
         "3 optional string script_url",
     }},
    {"ClientConfig.SearchProviderConfig",
     {
         "1 optional string name",
         "2 optional string url",
         "3 optional string icon_url",
         "4 optional bool legacy",
         "5 optional bool is_download_partner",
         "6 optional enum:ClientConfig.SearchProviderConfig.SearchProviderType type",
         "7 optional bool is_default_provider",
     }},
    {"ClientConfig.DefaultSearchConfig", {"1 optional string name"}},
    {"ClientConfig.VersionUpdateInfo",
     {
         "1 optional string update_url",
         "2 optional string binary_signature",
         "3 optional string new_version",
     }},
    {"ClientConfig.ServiceUrlConfig",
     {
         "1 optional enum:OrvellaService service_name",
         "2 optional string service_url_prefix_template",
     }},
    {"ClientConfig.RendererConfig",
     {
         "1 optional int32 multisample_level =0",
         "2 optional bool solid_color_background =false",
         "3 optional float video_resolution_factor =0.3",
         "4 optional bool dithered_gradients =true",
         "5 optional int32 max_thumbnail_size =256",
     }},
    {"ClientConfigRequest",
     {
         "1 required msg:ClientInfo client_info",
         "2 optional bool is_upgrade_or_install",
         "3 optional msg:ClientConfig.SearchProviderConfig current_download_partner_config",
     }},
    {"ClientConfigPackage",
     {
         "1 repeated msg:ClientConfig client_config",
         "2 repeated msg:ClientConfigPackage.VersionUpdateMapEntry version_update_map",
     }},
    {"ClientConfigPackage.VersionUpdateMapEntry",
     {
         "1 optional enum:ClientInfo.OperatingSystem os",
         "2 optional enum:ClientInfo.Browser browser",
         "3 optional string browser_version_prefix",
         "4 optional msg:ClientConfig.VersionUpdateInfo update_info",
         "5 optional string locale",
         "6 optional string partner_id",
     }},
    {"AdsRequest",
     {
         "1 required msg:ClientInfo client_info",
         "2 optional string continuation_token",
         "3 optional msg:AdsRequest.WallAds wall_ads",
     }},
    {"AdsRequest.WallAds",
     {
         "1 optional int32 num_ads_requested",
         "2 optional string feed_uri",
         "3 repeated string keywords",
         "4 optional int32 num_rows",
         "5 optional int32 starting_phase",
         "6 optional msg:ClientConfig.FeedConfig.AdPlacement ad_placement",
     }},
};

// Every enumeration's values in order, as "name=number".
struct EnumTable {
  // Path below the package, as for messages. An enumeration declared inside a message carries that
  // message's path, as in "ClientInfo.Browser"; the two declared at the top level have a bare
  // name.
  const char* name;
  // A single string in which one space separates the values. The longer rows are built from
  // adjacent literals that the compiler joins, so every piece except the last must end with a
  // space; without it two values would run together, as in "kBrowserChrome=4kBrowserOpera=5", and
  // the comparison would fail.
  const char* values;
};

// The values stand in the order the schema declares them, and the comparison depends on that
// order. An enumeration used by several fields has one row: ItemEventType is declared in
// UserActivityLog.ItemEvent and also serves ItemEventSummary. Numbers need not start at zero, as
// InstallMode shows with kFreshInstall=1.
const EnumTable kEnums[] = {
    {"OrvellaService",
     "kServicePyrraxConfig=0 kServicePyrraxLog=1 kServicePyrraxAds=2 kServiceDiscoverChannelSet=3 "
     "kServiceShoppingLayout=4 kServiceFavoritesLayout=5 kServiceSharing=6 kServiceLogin=7 "
     "kServiceWelcomePage=8 kServiceHelp=9 kServiceOrvellaTab=10 kServiceUninstallFailed=11 "
     "kServiceSitePyrraxConfig=12"},
    {"LogSetting", "kLogEverything=0 kLogAnonymized=1 kLogNothing=2"},
    {"ClientInfo.Renderer",
     "kRendererUnknown=0 kRendererOpenGl=1 kRendererDirect3d=2 kRendererPixoDx=3 "
     "kRendererPixomatic=4 kRendererUnknownSwOnly=5"},
    {"ClientInfo.OperatingSystem", "kSystemMac=0 kSystemWindows=1 kSystemLinux=2 kSystemIPhone=3"},
    {"ClientInfo.Browser",
     "kBrowserFirefox=0 kBrowserSafari=1 kBrowserIE=2 kBrowserMaxthon=3 kBrowserChrome=4 "
     "kBrowserOpera=5"},
    {"ClientInfo.Product",
     "kProductVarnel=0 kProductQuillet=1 kProductSeffa=2 kProductTorvane=3 kProductPeekline=4 "
     "kProductLegacyVarnel=5 kProductVarnelFlash=6"},
    {"ClientInfo.CpuArchitecture",
     "kCpuArchUnknown=0 kCpuArchX86=1 kCpuArchX64=2 kCpuArchIA64=3 kCpuArchPPC=4"},
    {"UserActivityLog.OrvellaInstallEvent.InstallMode",
     "kFreshInstall=1 kUpdateInstall=2 kDisable=3 kUninstall=4"},
    {"UserActivityLog.OrvellaLaunchEvent.LaunchMode",
     "kLaunchDom=0 kLaunchToolbar=1 kLaunchJavascript=2 kLaunchRtcButton=3"},
    {"UserActivityLog.OrvellaCloseEvent.CloseMode",
     "kCloseXButton=0 kCloseMinimizeButton=1 kCloseEscapeKey=2 kCloseAttribution=3 "
     "kCloseEnableMySite=4 kCloseShareOrvella=5 kCloseShareFeedback=6 kCloseAppleRemote=7 "
     "kCloseGotoForgotPassword=8 kCloseGotoRegister=9 kCloseFlashOpenUrlInBrowser=10 "
     "kClosePrefsButton=11 kCloseGotoSupportedSites=12"},
    {"UserActivityLog.StartFeedEvent.FeedOrigin",
     "kOriginScraper=0 kOriginMediaRss=1 kOriginOrvellaQuick=2 kOriginLocal=3 "
     "kOriginSubscription=4"},
    {"UserActivityLog.StartFeedEvent.StartFeedMode",
     "kStartBrowser=0 kStartSearch=1 kStartDiscover=2 kStartBackButton=3 kStartForwardButton=4 "
     "kStartDoubleClickNewFeed=5 kStartSidebarLayout=6 kStartContextualPivot=7 "
     "kStartGotoCurrentFeed=8 kStartShopping=9 kStartFavorites=10 kStartLocal=11"},
    {"UserActivityLog.EndFeedEvent.EndFeedMode",
     "kEndClose=0 kEndSearch=1 kEndDiscover=2 kEndBackButton=3 kEndForwardButton=4 "
     "kEndDoubleClickNewFeed=5 kEndSidebarLayout=6 kEndContextualPivot=7 kEndGotoCurrentFeed=8 "
     "kEndShopping=9 kEndFavorites=10 kEndLocal=11 kEndReload=12"},
    {"UserActivityLog.ViewModeChangeEvent.ViewMode", "kViewWall=0 kViewFullScreen=1"},
    {"UserActivityLog.ViewModeChangeEvent.ChangeMode",
     "kChangeDoubleClick=0 kChangeEnterKey=1 kChangeViewModeButton=2 kChangeSearch=3 "
     "kChangeDiscover=4 kChangeBackButton=5 kChangeForwardButton=6 kChangeSpacebar=7 "
     "kChangeEscapeKey=8 kChangeAppleRemote=9 kChangeGotoCurrentFeed=10 "
     "kChangeContextualPivot=11 kChangeSidebarLayout=12 kChangeLogoutInFavoritesFeed=13"},
    {"UserActivityLog.SlideChangeEvent.SlideChangeMode",
     "kSlideChangeArrowKey=0 kSlideChangeMouseClick=1 kSlideChangeButtonClick=2 "
     "kSlideChangeAppleRemote=3 kSlideChangeAutoAdvance=4 kSlideChangeMouseWheel=5 "
     "kSlideChangeViewModeChange=6"},
    {"UserActivityLog.ItemIntro.ItemRole", "kRoleContent=0 kRoleAd=1"},
    {"UserActivityLog.ItemEvent.ItemEventType",
     "kItemShowThumbnail=0 kItemHideThumbnail=1 kItemDrag=2 kItemMouseIn=3 kItemMouseOut=4 "
     "kItemShowSelectedWall=5 kItemDeselectWall=6 kItemShowSelectedFullScreen=7 "
     "kItemDeselectFullScreen=8 kItemFollowLink=9 kItemLoadFailure=10 kItemVideo25Pct=11 "
     "kItemVideo50Pct=12 kItemVideo75Pct=13 kItemVideo100Pct=14 kItemStar=15 kItemUnstar=16 "
     "kItemBroadcast=17 kItemUnbroadcast=18 kItemShowThumbnailUnique=19 kItemDownload=20 "
     "kItemTweet=21 kItemSendMessage=22"},
    {"UserActivityLog.BackgroundEvent.BackgroundEventType",
     "kBackgroundDragWallBg=0 kBackgroundDragFullScreenBg=1 kBackgroundClickDotsScrollbar=2 "
     "kBackgroundDragDotsScrollbar=3 kBackgroundHorizontalMouseWheel=4 kBackgroundZoomIn=5 "
     "kBackgroundZoomOut=6 kBackgroundSearchGainFocus=7 kBackgroundSearchLoseFocus=8 "
     "kBackgroundAppleRemoteDeselect=9 kBackground3dvCameraDeselect=10"},
    {"UserActivityLog.LoginEvent.LoginEventType",
     "kLoginEventLogin=0 kLoginEventRelogin=1 kLoginEventLogout=2 kLoginEventFailure=3 "
     "kLoginEventExpired=4"},
    {"UserActivityLog.MessageEvent.MessageEventType",
     "kMessageStart=0 kMessageCancel=1 kMessageCleanupOnLogout=2 kMessageSend=3"},
    {"UserActivityLog.MenuSelectionEvent.MenuLocation",
     "kMenuSearch=0 kMenuCategory=1 kMenuDiscovery=2 kMenuShopping=3 kMenuPlaces=4 "
     "kMenuUnknown=5"},
    {"UserActivityLog.RepeatUsageStatusEvent.Feature",
     "kFeatureLaunch=0 kFeatureDiscover=1 kFeatureShopping=2 kFeatureFavorites=3 "
     "kFeatureLocal=4 kFeatureSearch=5 kFeatureLogin=6 kFeatureFullscreen=7 kFeatureLinkout=8 "
     "kFeatureContextualLink=9 kFeatureStar=10 kFeatureSendMessage=11"},
    {"UserActivityLog.TutorialStickyEvent.TutorialStickyEventType",
     "kTutorialStickyOpen=0 kTutorialStickyClose=1 kTutorialStickyActionTaken=2 "
     "kTutorialStickyActionTakenTimeout=3"},
    {"UserActivityLog.TorvaneLaunchEvent.TorvaneLaunchEventType",
     "kTorvaneLoad=0 kTorvaneInteraction=1 kTorvaneContinuation=2"},
    {"UserActivityLog.WelcomePageEvent.WelcomePageEventType",
     "kWelcomePageOpen=0 kWelcomePageLaunchOrvella=1"},
    {"UserActivityLog.ContextualLaunchEvent.ContextualLaunchEventType",
     "kContextualLaunchOpen=0 kContextualLaunchClickToLaunch=1 kContextualLaunchUserClose=2 "
     "kContextualLaunchTimeoutClose=3 kContextualLaunchNeverShowAgain=4"},
    {"ClientConfig.FeedConfig.AdPlacement.PlacementMode",
     "kNoAds=0 kAllRows=1 kRandomRow=2 kIndexedRows=3"},
    {"ClientConfig.SearchProviderConfig.SearchProviderType",
     "kTypeJavascript=0 kTypeLegacy=1 kTypeOpensearch=2"},
};

// The entry point to the schema for every helper and test below. The descriptors belong to the
// protobuf library's pool of generated types and stay valid while the tests run, so the pointers
// passed around here are never freed.
const FileDescriptor* SchemaFile() {
  // A message's descriptor leads back to the file that declares it, so one message is enough to
  // reach all the others. Any top-level message of the schema would serve equally well.
  return ClientInfo::descriptor()->file();
}

// "lumetra.ClientInfo.DisplayInfo" -> "ClientInfo.DisplayInfo".
std::string Local(const std::string& full_name) {
  // The trailing dot is part of the prefix, so a package whose name merely begins with the same
  // letters, such as "lumetrax", is not stripped.
  const std::string prefix = "lumetra.";
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // "starts with" test. A name from another package keeps its full text behind a "?", and as no
  // table name begins with "?", it shows up as a difference instead of passing for a local type.
  return full_name.rfind(prefix, 0) == 0 ? full_name.substr(prefix.size()) : "?" + full_name;
}

// The label is part of the compared line because it changes how a message is read: parsing fails
// when a required field is absent, and a repeated field gathers every occurrence where an optional
// one keeps the last.
std::string LabelText(const FieldDescriptor& field) {
  switch (field.label()) {
    case FieldDescriptor::LABEL_OPTIONAL: return "optional";
    case FieldDescriptor::LABEL_REQUIRED: return "required";
    case FieldDescriptor::LABEL_REPEATED: return "repeated";
  }
  // Reached only for a label outside the three cases. No table line contains a "?" label, so such
  // a field fails the comparison.
  return "?";
}

// Gives the declared default in the spelling the tables use. FieldLine() calls it only when the
// schema declares one; otherwise the accessors would return the type's implicit default, and every
// plain int32 would seem to declare 0.
std::string DefaultText(const FieldDescriptor& field) {
  // Each accessor is valid only for its own C++ type, and protobuf aborts the program on a
  // mismatch, so the switch has to pair them exactly.
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return std::to_string(field.default_value_int32());
    case FieldDescriptor::CPPTYPE_INT64: return std::to_string(field.default_value_int64());
    case FieldDescriptor::CPPTYPE_BOOL: return field.default_value_bool() ? "true" : "false";
    // The value's bare name, without the enumeration's path, as in "kLogNothing" or "kNoAds". The
    // type is already spelled out earlier in the line.
    case FieldDescriptor::CPPTYPE_ENUM: return field.default_value_enum()->name();
    // The decimal text in the schema is rounded when stored as a float: 0.3 becomes roughly
    // 0.300000012. "%g" prints six significant digits, which brings back "0.3" as the table for
    // ClientConfig.RendererConfig has it, while std::to_string would give "0.300000".
    case FieldDescriptor::CPPTYPE_FLOAT: {
      // Ample room: the longest finite float in this format is like "-1.17549e-38", twelve
      // characters and the terminator.
      char text[32];
      std::snprintf(text, sizeof text, "%g", field.default_value_float());
      return text;
    }
    // Covers both string and bytes fields, which share this C++ type. The quotes keep a declared
    // empty default visible, as ="" rather than a bare "=".
    case FieldDescriptor::CPPTYPE_STRING: return "\"" + field.default_value_string() + "\"";
    // Unsigned and double fields end up here. The tables use none of these types, so if one
    // appeared with a default, its line would differ both in the type and in the "?".
    default: return "?";
  }
}

// The field as a table line, with anything the tables never hold (packed
// encoding, groups, one-ofs) spelled out so that it shows as a difference.
std::string FieldLine(const FieldDescriptor& field) {
  // Message and enumeration fields are named by the type they refer to, since the kind alone would
  // not reveal a field switched from one message to another with the same number and name.
  std::string type;
  // A group has a type of its own, distinct from TYPE_MESSAGE, so it falls through to the last
  // branch and prints as "group". Scalars take the same branch and print as the schema spells
  // them, such as "int32" or "bytes"; that tells int32 from sint32, which share a C++ type but not
  // an encoding.
  if (field.type() == FieldDescriptor::TYPE_MESSAGE)
    type = "msg:" + Local(field.message_type()->full_name());
  else if (field.type() == FieldDescriptor::TYPE_ENUM)
    type = "enum:" + Local(field.enum_type()->full_name());
  else
    type = field.type_name();
  // For field 6 of ClientInfo this gives "6 optional enum:ClientInfo.Renderer renderer". The
  // suffixes that follow are added only when they apply, so an ordinary field ends with its name.
  std::string line = std::to_string(field.number()) + " " + LabelText(field) + " " + type + " " +
                     field.name();
  // Tests whether a default was declared, not whether it differs from zero.
  // ClientConfig.RendererConfig declares multisample_level as 0 and so prints "=0", while the
  // field of the same name in ClientInfo.PreferencesInfo declares nothing and prints no default.
  if (field.has_default_value())
    line += " =" + DefaultText(field);
  // Packing puts all the elements of a repeated number into one length-delimited record instead of
  // one tagged record each, so the bytes differ although number, label and type stay the same. It
  // could affect fields such as histogram_buckets, id_refs and rows.
  if (field.is_packed())
    line += " packed";
  // Setting one member of a one-of clears the others, so moving a field into one changes what a
  // message can hold even though the field's own encoding is unchanged.
  if (field.containing_oneof())
    line += " oneof";
  if (field.is_extension())
    line += " extension";
  return line;
}

// Appends the message and then, depth first, everything nested in it, so a parent comes before its
// children. ClientConfig is followed by its nested messages, and FeedConfig among them is followed
// directly by its own LogSampling and AdPlacement. Existing entries in the vector are kept, which
// lets the caller gather all top-level messages into one list.
void CollectMessages(const Descriptor* message, std::vector<const Descriptor*>& out) {
  out.push_back(message);
  // Recursion is needed because a descriptor lists only the types declared directly inside it.
  // Looping over one level would reach ClientConfig.FeedConfig but not
  // ClientConfig.FeedConfig.AdPlacement. It ends at messages that nest nothing.
  for (int i = 0; i < message->nested_type_count(); ++i)
    CollectMessages(message->nested_type(i), out);
}

// Flattens the whole schema into one list, so that callers need not care how deeply a message is
// nested. The pointers are borrowed from the descriptor pool, not owned by the vector.
std::vector<const Descriptor*> AllMessages() {
  std::vector<const Descriptor*> all;
  for (int i = 0; i < SchemaFile()->message_type_count(); ++i)
    CollectMessages(SchemaFile()->message_type(i), all);
  return all;
}

// Enumerations are declared in two places, at the top level of the file and inside messages, and
// both are needed to cover every row of kEnums.
std::vector<const EnumDescriptor*> AllEnums() {
  std::vector<const EnumDescriptor*> all;
  for (int i = 0; i < SchemaFile()->enum_type_count(); ++i)
    all.push_back(SchemaFile()->enum_type(i));
  // Goes through the flattened list rather than the top-level messages alone, as an enumeration
  // can sit several levels down: PlacementMode is inside ClientConfig.FeedConfig.AdPlacement. Each
  // enumeration is listed by just the message that declares it, so none is collected twice.
  for (const Descriptor* message : AllMessages())
    for (int i = 0; i < message->enum_type_count(); ++i)
      all.push_back(message->enum_type(i));
  return all;
}

// Turns a list into one text with a newline after every line. GoogleTest prints a line-by-line
// difference for multi-line strings, which points to the changed field, whereas comparing the
// vectors would print both lists in full. An empty list gives an empty text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// Checks the properties of the file that the other two tests rely on. All checks are EXPECT, so
// one failure does not hide the rest.
TEST(PyrraxInterfaceSchema, FileIsOneProto2SchemaInTheProductPackage) {
  const FileDescriptor* file = SchemaFile();
  // This is the name the schema was compiled under, relative to the compiler's import path. It
  // therefore has no directory, although the generated header is included through one.
  EXPECT_EQ(file->name(), "PyrraxInterface.proto");
  // Local() strips exactly this package. If it changed, every name in the other tests would come
  // out with a leading "?" and match no table.
  EXPECT_EQ(file->package(), "lumetra");
  // The tables depend on proto2 rules: required labels and declared defaults do not exist in
  // proto3, which also packs repeated numbers unless told otherwise.
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
  // With no imports, every message and enumeration a field can refer to is declared in this one
  // file, so walking SchemaFile() reaches them all.
  EXPECT_EQ(file->dependency_count(), 0);
  // Extensions declared at file level are not in any message's field list, so the comparison by
  // tables would not see them; they are ruled out here.
  EXPECT_EQ(file->extension_count(), 0);
  EXPECT_EQ(file->service_count(), 0);
  // Messages and top-level enumerations in their declared order.
  std::vector<std::string> messages, enums;
  // Only the top level is listed, so nested messages such as ClientInfo.DisplayInfo do not appear
  // in the expected names.
  for (int i = 0; i < file->message_type_count(); ++i)
    messages.push_back(file->message_type(i)->name());
  for (int i = 0; i < file->enum_type_count(); ++i)
    enums.push_back(file->enum_type(i)->name());
  // Comparing vectors makes the order count, so moving a message within the schema fails here even
  // when its fields are untouched. The parentheses around the expected vector are required: the
  // preprocessor does not treat braces as grouping and would take each comma in the list as the
  // start of another macro argument.
  EXPECT_EQ(messages, (std::vector<std::string>{"ClientInfo", "UserActivityLog",
                                                "UserActivityLogResponse", "ClientConfig",
                                                "ClientConfigRequest", "ClientConfigPackage",
                                                "AdsRequest"}));
  EXPECT_EQ(enums, (std::vector<std::string>{"OrvellaService", "LogSetting"}));
}

// Compares in both directions: each message in the schema must have a table with the same fields,
// and each table must have a message. Checking one direction alone would let either an added or a
// removed message go unnoticed.
TEST(PyrraxInterfaceSchema, EveryMessageHasExactlyTheTablesFields) {
  // Holds pointers into kMessages, which outlives the test, so no field list is copied for the
  // index.
  std::map<std::string, const MessageTable*> tables;
  // Emplacing leaves an existing key alone and reports false. Without the check, a second row for
  // the same message would be ignored silently, and edits made to it would have no effect.
  for (const MessageTable& table : kMessages)
    EXPECT_TRUE(tables.emplace(table.name, &table).second) << "listed twice: " << table.name;
  // Names found in the schema, gathered so that the loop at the end can tell which tables were
  // never used.
  std::set<std::string> seen;
  for (const Descriptor* message : AllMessages()) {
    const std::string name = Local(message->full_name());
    // Adds the message's name to every failure in this round of the loop. The compared texts hold
    // only field lines, so without it a difference would not say which message it belongs to.
    SCOPED_TRACE(name);
    seen.insert(name);
    auto table = tables.find(name);
    if (table == tables.end()) {
      ADD_FAILURE() << "message not in the tables";
      // Moves on to the next message, so one run reports all the unlisted ones. Going further in
      // this round would dereference the map's end iterator.
      continue;
    }
    std::vector<std::string> got;
    for (int i = 0; i < message->field_count(); ++i)
      got.push_back(FieldLine(*message->field(i)));
    // A copy, because sorting needs to reorder the lines and the tables are constant.
    std::vector<std::string> want = table->second->fields;
    // Orders by the leading number: std::stoi stops at the first character that is not a digit, so
    // "12 repeated msg:..." gives 12. Plain text order would put field 10 ahead of field 2. A
    // table line that does not begin with a number would make std::stoi throw and end the test.
    auto by_number = [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    };
    // The descriptor returns fields as the schema declares them, and that order has no influence
    // on the encoding. Sorting both sides lets fields be moved around in the schema without a
    // failure, while a changed number still shows.
    std::sort(got.begin(), got.end(), by_number);
    std::sort(want.begin(), want.end(), by_number);
    // A renumbered field shows twice in the difference, once under each number. A number listed
    // twice in a table fails too, since protobuf allows a number only once per message and the
    // table's text would then have a line too many.
    EXPECT_EQ(Joined(got), Joined(want));
    // A range set aside for extensions adds no field and so leaves no trace in the field lines; it
    // has to be checked on its own.
    EXPECT_EQ(message->extension_range_count(), 0);
    EXPECT_EQ(message->oneof_decl_count(), 0);
  }
  // The reverse direction: a table left over after its message was removed or renamed. A rename is
  // reported twice, here under the old name and above under the new one.
  for (const auto& [name, table] : tables)
    EXPECT_TRUE(seen.count(name)) << "table without a message: " << name;
}

// Works like the message test, in both directions, but compares each enumeration as one string and
// without sorting. The declared order matters because in proto2 an absent enumeration field with
// no declared default reads as the first value listed: an unset install_mode reads as
// kFreshInstall, which is 1, not 0.
TEST(PyrraxInterfaceSchema, EveryEnumerationHasExactlyTheTablesValues) {
  std::map<std::string, std::string> tables;
  // Catches a repeated row, which the map would otherwise drop without notice.
  for (const EnumTable& table : kEnums)
    EXPECT_TRUE(tables.emplace(table.name, table.values).second) << "listed twice: " << table.name;
  std::set<std::string> seen;
  for (const EnumDescriptor* enumeration : AllEnums()) {
    const std::string name = Local(enumeration->full_name());
    SCOPED_TRACE(name);
    seen.insert(name);
    std::string got;
    for (int i = 0; i < enumeration->value_count(); ++i) {
      // A space goes before every value but the first, which gives the form of the tables with
      // nothing trailing: "kRoleContent=0 kRoleAd=1".
      if (i)
        got += " ";
      got += enumeration->value(i)->name() + "=" + std::to_string(enumeration->value(i)->number());
    }
    auto table = tables.find(name);
    // The failure prints the whole list of values in the tables' own format, so it shows just what
    // a new row in kEnums has to contain.
    if (table == tables.end())
      ADD_FAILURE() << "enumeration not in the tables: " << got;
    else
      EXPECT_EQ(got, table->second);
  }
  // Finds rows whose enumeration no longer exists under that name. Moving an enumeration into
  // another message changes its path and is reported here as well.
  for (const auto& [name, values] : tables)
    EXPECT_TRUE(seen.count(name)) << "table without an enumeration: " << name;
}

}  // namespace
}  // namespace lumetra
