/*
 * Gathers usage events and service statistics in one in-memory UserActivityLog and writes it
 * gzipped to the activity-log folder. The event methods append to the log and count through
 * AddPending, while the ServiceRequest methods update one running record per service, found by its
 * index in the log. FillClientInfo describes the client, both for this log and for messages built
 * by other classes. Feature usage is kept in persistent storage and enters the log only through
 * AddRepeatUsageEvents. Reset drops the log and the tables that point into it together.
 */
#include "src/core/service/shared_stats_log.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

#include "src/core/app/app_data.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/client_version.h"
#include "src/core/app/digests.h"
#include "src/core/app/flash_version.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/locale.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/system_time.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/service/client_identity.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/service_time.h"
#include "src/core/service/system_info.h"

namespace lumetra {

namespace {

constexpr char16_t kStatsV2Group[] = u"StatsV2";
constexpr char16_t kRepeatUsageGroup[] = u"RepeatUsage";
constexpr char16_t kFirstLaunchKey[] = u"IsFirstLaunchSinceUpgrade";
constexpr char16_t kLaunchIdKey[] = u"LaunchId";
constexpr char16_t kSharedLogFilePrefix[] = u"br_log.pb.";
// This build's browser tag, as the system property sys.client-browser.
constexpr char kBrowserTag[] = "ie";
constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr double kLatencyEpsilonMs = 0.001;

const bool* networkConnectedForTesting = nullptr;

// A whole decimal number, optionally signed.
bool ParseInt64(const std::u16string& text, int64_t& value) {
  const std::string utf8 = WideToUtf8String(text);
  if (utf8.empty())
    return false;
  const char* first = utf8.data();
  const char* last = first + utf8.size();
  // std::from_chars takes a minus sign but no plus or leading space, and reports a number beyond
  // 64 bits as an error. "12x" stops at the "x" and fails the end test.
  auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

bool GetStat(const std::u16string& group, const std::u16string& key, std::u16string& value) {
  return Storage::Instance().Get(Storage::kStats, group, key, value);
}

void SetStat(const std::u16string& group, const std::u16string& key, const std::u16string& value) {
  Storage::Instance().Set(Storage::kStats, group, key, value);
}

std::u16string NumberText(int64_t value) {
  return Utf8ToWideString(std::to_string(value));
}

// Adds one to a stored decimal number; nothing when absent or not a number.
void IncrementStat(const std::u16string& group, const std::u16string& key) {
  std::u16string text;
  int64_t value = 0;
  // The stored text is replaced only after it parsed, so an unreadable value stays as it is and is
  // not restarted at 1.
  if (GetStat(group, key, text) && ParseInt64(text, value))
    SetStat(group, key, NumberText(value + 1));
}

int64_t ReadStatNumber(const std::u16string& group, const std::u16string& key) {
  std::u16string text;
  int64_t value = 0;
  // Zero stands for an absent number as well as an unreadable one; a caller that must tell absence
  // apart asks GetStat first, as AddRepeatUsageEvents does.
  if (!GetStat(group, key, text) || !ParseInt64(text, value))
    return 0;
  return value;
}

std::u16string FeatureName(int32_t feature) {
  return EnumValueName(UserActivityLog::RepeatUsageStatusEvent::Feature_descriptor(), feature);
}

std::u16string TextPreference(const std::u16string& key, const std::u16string& fallback) {
  StoredPropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get();
  std::u16string value;
  // The fallback also covers the time when there is no local configuration group.
  if (prefs && prefs->Get(key, value))
    return value;
  return fallback;
}

// Set only for a decimal integer other than the literal "auto".
void SetIntFromText(const std::u16string& key,
                    void (ClientInfo::PreferencesInfo::*set)(int32_t),
                    ClientInfo::PreferencesInfo& info) {
  const std::u16string text = TextPreference(key, u"auto");
  int64_t value = 0;
  // The range test keeps the cast from changing the number: "8" sets 8, while "3000000000" parses
  // as 64 bits, exceeds INT32_MAX and leaves the field unset.
  if (text != u"auto" && ParseInt64(text, value) && value >= INT32_MIN && value <= INT32_MAX)
    (info.*set)(static_cast<int32_t>(value));
}

void FillPreferencesInfo(ClientInfo::PreferencesInfo& info) {
  float f = 0;
  int32_t i = 0;
  bool b = false;
  // Each getter reports whether it found a value, and the shared locals are read only then, so a
  // value left from an earlier line never stands in for a missing preference. Otherwise the
  // default beside it is sent.
  info.set_slideshow_speed(GetFloatPreference(kPrefSlideshowSpeed, f) ? f : 2.618f);
  info.set_wall_tilt(GetFloatPreference(kPrefWallTilt, f) ? f : 45.0f);
  info.set_viscosity(GetFloatPreference(kPrefWallViscosity, f) ? f : 1.0f);
  info.set_num_wall_rows(GetIntPreference(kPrefWallRows, i) ? i : 0);
  info.set_zoom_allowed(GetBoolPreference(kPrefWallZoom, b) ? b : true);
  info.set_effects_mode(WideToUtf8String(TextPreference(kPrefGfxEffects, u"auto")));
  info.set_background_image(WideToUtf8String(TextPreference(kPrefGfxBackground, u"")));
  info.set_inverted_scroll(GetBoolPreference(kPrefControlsInvertScroll, b) ? b : false);
  SetIntFromText(kPrefGfxMultisampling, &ClientInfo::PreferencesInfo::set_multisample_level, info);
  SetIntFromText(kPrefGfxMaxThumbnailSize, &ClientInfo::PreferencesInfo::set_max_thumbnail_size,
                 info);
  info.set_dithered_gradients(GetBoolPreference(kPrefGfxDitheredGradients, b) ? b : true);
}

// The two bucket bounds mark that frame data has arrived: a fresh message has neither, and
// MergePerformance sets both, even to zero.
bool IsComplete(const ClientInfo_PerformanceInfo& info) {
  return info.has_histogram_min_bucket() && info.has_histogram_max_bucket();
}

void MergePerformance(const ClientInfo_PerformanceInfo& from, ClientInfo_PerformanceInfo& into) {
  into.set_average_frame_ms(from.average_frame_ms());
  into.set_min_frame_ms(from.min_frame_ms());
  into.set_max_frame_ms(from.max_frame_ms());
  into.set_variance_ms(from.variance_ms());
  into.set_histogram_min_bucket(from.histogram_min_bucket());
  into.set_histogram_max_bucket(from.histogram_max_bucket());
  for (int32_t count : from.histogram_buckets())
    into.add_histogram_buckets(count);
}

}  // namespace

// Never deleted, so the script functions that hold a pointer to this instance, and code that runs
// during exit, do not find it destroyed.
SharedStatsLog& SharedStatsLog::Instance() {
  static SharedStatsLog* log = new SharedStatsLog;
  return *log;
}

void SharedStatsLog::FillClientInfo(ClientInfo& info) {
  DCHECK_ON_APPLICATION_THREAD();
  info.set_config_cookie(WideToUtf8String(PyrraxConfig::Instance().GetCookie()));
  info.set_instance_id(WideToUtf8String(GetInstanceId()));
  info.set_partner_id(WideToUtf8String(GetDownloadPartnerId()));
  SetClientIdentity(info);
  info.set_client_browser(GetBrowserFamily());
  info.set_tz_offset_minutes(GetTimeZoneOffsetMinutes());
  info.set_client_browser_version(WideToUtf8String(GetHostBrowserVersion()));
  std::u16string text;
  int64_t stamp = 0;
  // A missing stamp leaves the field unset, while a stored text that is not a number sends 0, so
  // the two cases can be told apart in the message. The update stamp below follows the same rule.
  if (GetStat(kStatsV2Group, u"InstallTimestamp", text))
    info.set_install_timestamp(ParseInt64(text, stamp) ? stamp : 0);
  if (GetStat(kStatsV2Group, u"LastUpdateTimestamp", text))
    info.set_last_update_timestamp(ParseInt64(text, stamp) ? stamp : 0);
  info.set_locale(WideToUtf8String(GetLocale()));
  info.set_client_locale("en-US");
  std::string flash;
  if (GetFlashVersion(flash))
    info.set_flash_version(flash);
  std::u16string user;
  if (Storage::Instance().Get(Storage::kPrefs, u"User", u"LoggedInUser", user) && !user.empty())
    info.set_user_name(WideToUtf8String(user));

  const SystemInfo& system = SystemInfo::Instance();
  // The renderer is held as a plain number, so it is checked against the enum before the cast; an
  // unknown number leaves the field unset.
  if (system.renderer != ClientInfo::kRendererUnknown &&
      ClientInfo::Renderer_IsValid(system.renderer))
    info.set_renderer(static_cast<ClientInfo::Renderer>(system.renderer));
  system.GetSystemArchInfo(*info.mutable_system_arch_info());
  const ClientInfo::RendererInfo& renderer = system.renderer_info;
  // Renderer details go out as a whole or not at all. If one of these fields is missing or no
  // display is counted, the frame rate sample and both performance blocks are left out too.
  if (renderer.has_renderer_version() && renderer.has_max_vshader_version() &&
      renderer.has_max_pshader_version() && renderer.has_gpu_vendor() &&
      renderer.has_num_displays() && renderer.num_displays() > 0) {
    // A copy, so that the sample and the performance data do not end up in the record shared
    // through SystemInfo.
    ClientInfo::RendererInfo built = renderer;
    if (fpsSample > 0)
      built.set_fps_sample(fpsSample);
    if (IsComplete(perfNoFlash))
      *built.mutable_perf_info_no_flash() = perfNoFlash;
    if (IsComplete(perfFlash))
      *built.mutable_perf_info_flash() = perfFlash;
    *info.mutable_renderer_info() = built;
  }
  FillPreferencesInfo(*info.mutable_preferences_info());
}

// Asked anew at each event, so a newly applied configuration takes effect with the next one;
// events already in the log stay there.
bool SharedStatsLog::ClientEventsOn() const {
  return PyrraxConfig::Instance().client_log_setting() != kLogNothing;
}

void SharedStatsLog::AddPending() {
  // Set only when the count leaves zero, so it dates the first event counted after a Reset and
  // later events do not move it.
  if (pendingCount == 0)
    firstPendingTime = GetSystemTimeSeconds();
  ++pendingCount;
}

void SharedStatsLog::LogLaunch(const std::u16string& page_url, bool page_enabled, int32_t mode) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!ClientEventsOn())
    return;
  const bool anonymize = PyrraxConfig::Instance().client_log_setting() == kLogAnonymized;
  auto* event = activityLog.add_launch_events();
  event->set_timestamp(GetTimestamp());
  if (UserActivityLog::OrvellaLaunchEvent::LaunchMode_IsValid(mode))
    event->set_mode(static_cast<UserActivityLog::OrvellaLaunchEvent::LaunchMode>(mode));
  // An empty address is passed on as it is; anonymizing it would turn "no page" into a hash that
  // looks like a real one.
  const std::u16string uri = anonymize && !page_url.empty() ? AnonymizeUri(page_url) : page_url;
  event->set_page_uri(WideToUtf8String(uri));
  event->set_page_enabled(page_enabled);
  std::u16string first;
  // PyrraxWelcomeUpdater::RunOnce stores the "1". It is used up here, so one launch event per
  // upgrade carries the mark. With client events off the method has already returned, and the mark
  // waits for a later launch.
  if (GetStat(kStatsV2Group, kFirstLaunchKey, first) && first == u"1") {
    event->set_first_launch(true);
    SetStat(kStatsV2Group, kFirstLaunchKey, u"0");
  }
  AddPending();
}

void SharedStatsLog::LogClose() {
  DCHECK_ON_APPLICATION_THREAD();
  // Counted before the setting is checked, so the number of closes is right even when no event is
  // logged. LogBrowserProcessEnd and SaveToFile count their calls in the same way.
  ++closes_;
  if (!ClientEventsOn())
    return;
  activityLog.add_close_events()->set_timestamp(GetTimestamp());
  AddPending();
}

void SharedStatsLog::LogLoginEvent(LoginEventType type) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!ClientEventsOn())
    return;
  std::u16string user;
  Storage::Instance().Get(Storage::kPrefs, u"User", u"LoggedInUser", user);
  auto* event = activityLog.add_login_events();
  event->set_timestamp(GetTimestamp());
  event->set_user(WideToUtf8String(user));
  event->set_type(type);
  AddPending();
}

void SharedStatsLog::LogBrowserProcessEnd() {
  DCHECK_ON_APPLICATION_THREAD();
  ++processEnds;
  if (!ClientEventsOn())
    return;
  const int64_t now = GetTimestamp();
  // A single field, unlike the lists the other events go to, so a second call overwrites the
  // first.
  auto* event = activityLog.mutable_browser_process_event();
  event->set_timestamp(now);
  // Holds only while startTime is in the milliseconds of GetTimestamp: a start at 5000 and an end
  // at 65000 give 60000.
  event->set_session_duration_milliseconds(now - startTime);
  AddPending();
}

void SharedStatsLog::SaveToFile() {
  DCHECK_ON_APPLICATION_THREAD();
  ++saves_;
  // Only a log with at least one script event is written; launches, closes or service counts alone
  // produce no file.
  if (pendingCount <= 0 || activityLog.javascript_stats_events_size() == 0)
    return;
  // Filled at the time of saving, so the file describes the client as it is now and not as it was
  // at the first event. The log stays in memory afterwards; emptying it is left to Reset.
  FillClientInfo(*activityLog.mutable_client_info());
  MessageBytes bytes;
  if (!SerializeGzipMessage(activityLog, bytes))
    return;
  WriteNewMessageFile(AppData::Instance().GetActivityLogFolder(), kSharedLogFilePrefix,
                      GetTimestamp(), bytes);
}

// The table holds positions in the log's list. They stay right only while service events are
// appended and never removed or reordered, until Reset clears the list and the table together.
UserActivityLog::ServiceMonitoringEvent* SharedStatsLog::FindServiceEvent(OrvellaService service) {
  auto found = serviceEvents.find(service);
  if (found == serviceEvents.end())
    return nullptr;
  return activityLog.mutable_service_monitoring_events(found->second);
}

void SharedStatsLog::ServiceRequestInitiated(OrvellaService service) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!ClientEventsOn())
    return;
  // The first request to a service creates its record with every counter at zero; later requests
  // reuse it and only renew the start time.
  if (!FindServiceEvent(service)) {
    auto* event = activityLog.add_service_monitoring_events();
    event->set_service_name(service);
    event->set_num_success_responses(0);
    event->set_num_timeouts(0);
    event->set_num_error_responses(0);
    event->set_avg_success_latency_milliseconds(0);
    event->set_num_no_network_failures(0);
    serviceEvents[service] = activityLog.service_monitoring_events_size() - 1;
  }
  // There is one start time per service, so another request sent before the first is answered
  // restarts the measurement.
  serviceStarts[service] = GetSystemTimeSeconds();
  AddPending();
}

void SharedStatsLog::CountServiceFailure(OrvellaService service, bool timeout) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!ClientEventsOn())
    return;
  // No record means that no request was logged since the last Reset, so there is nothing to count
  // the failure against.
  auto* event = FindServiceEvent(service);
  if (!event)
    return;
  // Tested before the timeout flag: without a network, a timeout and an error answer both count as
  // a network failure. The state is the one at the moment of the failure, not when the request was
  // sent.
  if (!IsNetworkConnected())
    event->set_num_no_network_failures(event->num_no_network_failures() + 1);
  else if (timeout)
    event->set_num_timeouts(event->num_timeouts() + 1);
  else
    event->set_num_error_responses(event->num_error_responses() + 1);
  serviceStarts[service] = 0;
  AddPending();
}

void SharedStatsLog::ServiceRequestTimeout(OrvellaService service) {
  CountServiceFailure(service, true);
}

void SharedStatsLog::ServiceRequestFailure(OrvellaService service) {
  CountServiceFailure(service, false);
}

void SharedStatsLog::ServiceRequestSuccess(OrvellaService service) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!ClientEventsOn())
    return;
  auto* event = FindServiceEvent(service);
  const double start = serviceStarts[service];
  // A start of 0 means that no request is being timed: the lookup above adds a zero entry for an
  // unknown service, and each completion resets its entry to 0.
  if (!event || start < 1)
    return;
  // Truncated to whole milliseconds; the microsecond keeps a binary
  // fraction just under a whole millisecond (0.3 s read as 299.99...) whole.
  const int64_t latency =
      static_cast<int64_t>((GetSystemTimeSeconds() - start) * 1000 + kLatencyEpsilonMs);
  const int64_t n = event->num_success_responses();
  // Running mean in whole milliseconds, rounded down: after one success of 100 ms, a second of 151
  // ms gives (151 + 1 * 100) / 2 = 125. |n| is 64 bits wide, so the product does not overflow 32
  // bits.
  const int64_t average = (latency + n * event->avg_success_latency_milliseconds()) / (n + 1);
  event->set_avg_success_latency_milliseconds(static_cast<int32_t>(average));
  event->set_num_success_responses(static_cast<int32_t>(n + 1));
  serviceStarts[service] = 0;
  AddPending();
}

void SharedStatsLog::RecordFeatureUse(int32_t feature) {
  DCHECK_ON_APPLICATION_THREAD();
  // The list in memory serves GetFeatureUseCount and takes any number, even one without a name;
  // the stored statistics below need the name as part of their keys.
  uses.push_back(feature);
  const std::u16string name = FeatureName(feature);
  if (name.empty())
    return;
  const int64_t now = GetTimestamp();
  const std::u16string nowText = NumberText(now);
  std::u16string recent;
  // The recent-use stamp tells whether the feature has a record. Without it the other three values
  // start afresh, whatever they held.
  if (!GetStat(kRepeatUsageGroup, name + u":RecentUseTs", recent)) {
    SetStat(kRepeatUsageGroup, name + u":FirstUseTs", nowText);
    SetStat(kRepeatUsageGroup, name + u":NumUsed", u"1");
    SetStat(kRepeatUsageGroup, name + u":NumUniqueDaysUsed", u"1");
  } else {
    IncrementStat(kRepeatUsageGroup, name + u":NumUsed");
    int64_t recentMs = 0;
    // Days are counted in UTC by whole division: stamps 86399999 and 86400000 lie one millisecond
    // apart but give days 0 and 1, so they count as two. Comparing with the latest use alone is
    // enough while the clock moves forward.
    if (ParseInt64(recent, recentMs) && recentMs / kMillisecondsPerDay != now / kMillisecondsPerDay)
      IncrementStat(kRepeatUsageGroup, name + u":NumUniqueDaysUsed");
  }
  SetStat(kRepeatUsageGroup, name + u":RecentUseTs", nowText);
}

int32_t SharedStatsLog::GetFeatureUseCount(int32_t feature) const {
  return static_cast<int32_t>(std::count(uses.begin(), uses.end(), feature));
}

void SharedStatsLog::AddRepeatUsageEvents() {
  DCHECK_ON_APPLICATION_THREAD();
  using Event = UserActivityLog::RepeatUsageStatusEvent;
  // Walks the enum by number, so a feature added after kFeatureSendMessage is reported only once
  // this bound is moved.
  for (int feature = Event::kFeatureLaunch; feature <= Event::kFeatureSendMessage; ++feature) {
    const std::u16string name = FeatureName(feature);
    std::u16string first;
    // A feature without a first use has never been recorded and gets no event, rather than one
    // full of zeros.
    if (!GetStat(kRepeatUsageGroup, name + u":FirstUseTs", first))
      continue;
    auto* event = activityLog.add_repeat_usage_status_events();
    event->set_feature_name(static_cast<Feature>(feature));
    event->set_first_use_timestamp(ReadStatNumber(kRepeatUsageGroup, name + u":FirstUseTs"));
    event->set_most_recent_use_timestamp(
        ReadStatNumber(kRepeatUsageGroup, name + u":RecentUseTs"));
    event->set_num_uses(static_cast<int32_t>(ReadStatNumber(kRepeatUsageGroup, name + u":NumUsed")));
    event->set_num_distinct_days_of_use(
        static_cast<int32_t>(ReadStatNumber(kRepeatUsageGroup, name + u":NumUniqueDaysUsed")));
    AddPending();
  }
}

// Each call advances the stored number and returns the new one, so the first call gives 1. The
// result is read back from storage: a text that is not a number is left alone and gives 0, as does
// a number outside 32 bits.
int32_t SharedStatsLog::LaunchId() {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string text;
  if (!GetStat(kRepeatUsageGroup, kLaunchIdKey, text))
    text = u"0";
  int64_t value = 0;
  if (ParseInt64(text, value))
    SetStat(kRepeatUsageGroup, kLaunchIdKey, NumberText(value + 1));
  const int64_t id = ReadStatNumber(kRepeatUsageGroup, kLaunchIdKey);
  return id >= INT32_MIN && id <= INT32_MAX ? static_cast<int32_t>(id) : 0;
}

void SharedStatsLog::SetPerformanceInfo(const ClientInfo_PerformanceInfo& frames,
                                        const ClientInfo_PerformanceInfo& flash_frames) {
  DCHECK_ON_APPLICATION_THREAD();
  // Both records are kept until FillClientInfo puts them into the renderer details; Reset does not
  // touch them.
  MergePerformance(frames, perfNoFlash);
  MergePerformance(flash_frames, perfFlash);
}

void SharedStatsLog::MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out) {
  DCHECK_ON_APPLICATION_THREAD();
  out = ObjectWrapper::Create();
  // The function captures this log by pointer, so the log must outlive the script object. A call
  // that does not pass exactly two strings is ignored, and the script gets an empty result either
  // way.
  out->AddMethod(u"reportEvent", [this](const VariantPtr& arguments) {
    std::u16string name;
    std::u16string value;
    if (Variant::IsArray(arguments) && arguments->GetLength() == 2 &&
        GetVariantString(arguments->GetElement(0), name) &&
        GetVariantString(arguments->GetElement(1), value))
      RecordScriptEvent(name, value);
    return VariantPtr();
  });
  // The decision is made once, when the object is built for |page_url|; for other pages the method
  // does not exist at all, instead of failing when called.
  if (IsTrustedHost(page_url))
    out->AddMethod(u"getUuid",
                   [](const VariantPtr&) { return Variant::FromString(GetInstanceId()); });
}

void SharedStatsLog::RecordScriptEvent(const std::u16string& name, const std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  // These are the events SaveToFile looks for, so recording one is what makes the next save write
  // the whole log.
  auto* event = activityLog.add_javascript_stats_events();
  event->set_message_name(WideToUtf8String(name));
  event->set_text_protobuf(WideToUtf8String(value));
  AddPending();
}

void SharedStatsLog::Reset() {
  DCHECK_ON_APPLICATION_THREAD();
  firstPendingTime = 0;
  pendingCount = 0;
  activityLog = UserActivityLog();
  // Has to go with the log: an index kept from before would point past the end of the new, empty
  // list in FindServiceEvent.
  serviceEvents.clear();
  serviceStarts.clear();
}

// The path and query survive only inside the hash, while the authority stays readable. The hash
// covers the whole text, so equal addresses remain recognizable as equal. A file address without
// an authority gets "dir" in its place, and every scheme other than file becomes "anon".
std::u16string AnonymizeUri(const std::u16string& text) {
  const Url url(text);
  const bool file = url.scheme() == u"file";
  std::u16string authority = url.authority();
  if (file && authority.empty())
    authority = u"dir";
  return std::u16string(file ? u"file" : u"anon") + u"://" + authority + u"/" + ShortHash(text);
}

int32_t GetTimeZoneOffsetMinutes() {
  const time_t t = time(nullptr);
  tm fields{};
  gmtime_r(&t, &fields);
  // The UTC fields are read back as local standard time, and the difference is the offset. In a
  // zone one hour east of UTC, 12:00 UTC read as local time is 11:00 UTC, so t - u is 3600 and the
  // result 60. Daylight saving is left out of the offset.
  fields.tm_isdst = 0;
  const time_t u = mktime(&fields);
  return static_cast<int32_t>(static_cast<double>(t - u) / 60);
}

ClientInfo::Browser GetBrowserFamily() {
  const std::string tag = kBrowserTag;
  if (tag == "ie")
    return ClientInfo::kBrowserIE;
  if (tag == "safari")
    return ClientInfo::kBrowserSafari;
  if (tag == "chromium")
    return ClientInfo::kBrowserChrome;
  if (tag == "maxthon")
    return ClientInfo::kBrowserMaxthon;
  // A tag that matches none of the names above counts as Firefox.
  return ClientInfo::kBrowserFirefox;
}

// Any interface that is up, running, has an address and is not loopback counts as a network; no
// host is contacted. If the list cannot be read the answer is false, and CountServiceFailure then
// books the failure as one without a network.
bool IsNetworkConnected() {
  if (networkConnectedForTesting)
    return *networkConnectedForTesting;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return false;
  bool connected = false;
  for (ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
    connected = entry->ifa_addr && (entry->ifa_flags & IFF_UP) &&
                (entry->ifa_flags & IFF_RUNNING) && !(entry->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return connected;
}

// The pointer is kept, not the value, so the caller's bool must stay alive and may be flipped
// between calls. Null brings back the real check.
void SetNetworkConnectedForTesting(const bool* connected) {
  networkConnectedForTesting = connected;
}

}  // namespace lumetra
