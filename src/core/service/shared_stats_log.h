#pragma once

// The one usage log of the browser process: launches, closed wall windows,
// logins, the health of the maker's services as this client sees them,
// statistics page script reports and the end of the process. It also keeps
// the long-term use of the twelve repeat-usage features in the settings
// store, and the frame-time statistics of the last closed wall window,
// which FillClientInfo puts into every client description.
//
// The shared-log updater uploads the log and then calls Reset; what is left
// when the process ends is saved to a file a later process uploads.
//
// Threading: the application thread only; no lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/object_wrapper.h"

namespace lumetra {

class WebPage;

// How the wall was launched for a page.
enum LaunchMode : int32_t {
  kLaunchDom = 0,
  kLaunchToolbar = 1,
  kLaunchJavascript = 2,
};

using Feature = UserActivityLog::RepeatUsageStatusEvent::Feature;
using LoginEventType = UserActivityLog::LoginEvent::LoginEventType;

class SharedStatsLog {
 public:
  static SharedStatsLog& Instance();

  // Writes the client description into |info| without clearing it first;
  // fields it does not set keep what the caller put there.
  void FillClientInfo(ClientInfo& info);

  // A launch from the page at |page_url| (empty without a page), which the
  // plug-in could launch from when |page_enabled|.
  void LogLaunch(const std::u16string& page_url, bool page_enabled, int32_t mode);
  void LogClose();
  void LogLoginEvent(LoginEventType type);
  void LogBrowserProcessEnd();
  // Writes the log, gzip'd, to a new "br_log.pb." file in the activity-log
  // folder when it holds script statistics; the log is kept.
  void SaveToFile();

  // Service monitoring: one event per service in the current log.
  void ServiceRequestInitiated(OrvellaService service);
  void ServiceRequestTimeout(OrvellaService service);
  void ServiceRequestFailure(OrvellaService service);
  void ServiceRequestSuccess(OrvellaService service);

  // Long-term use of |feature|, kept in the settings store ("Stats" /
  // "RepeatUsage") under the feature's row name; the log is not touched.
  void RecordFeatureUse(int32_t feature);
  // How often |feature| was recorded in this process.
  int32_t GetFeatureUseCount(int32_t feature) const;
  // Appends one repeat-usage event per feature used so far.
  void AddRepeatUsageEvents();
  // Counts a new session log and gives its number (the first is 1).
  int32_t LaunchId();

  // The frame times of the window that closed, without and with a Flash
  // item current: the figures replace the earlier ones, the histogram
  // counts are appended to them.
  void SetPerformanceInfo(const ClientInfo_PerformanceInfo& frames,
                          const ClientInfo_PerformanceInfo& flash_frames);
  void SetFpsSample(float fps) { fpsSample = fps; }
  float fps_sample() const { return fpsSample; }
  const ClientInfo_PerformanceInfo& performance_info() const { return perfNoFlash; }
  const ClientInfo_PerformanceInfo& flash_performance_info() const { return perfFlash; }

  // Page script's "stats" service: "reportEvent" ([name, value]) for every
  // page, "getUuid" (the installation id) only for the maker's pages.
  void MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out);
  void RecordScriptEvent(const std::u16string& name, const std::u16string& value);

  // Milliseconds since 1970, set by the plug-in's start-up.
  void set_start_time(int64_t ms) { startTime = ms; }
  int64_t start_time() const { return startTime; }

  // What the shared-log updater reads before an upload.
  int32_t pending_count() const { return pendingCount; }
  double first_pending_time() const { return firstPendingTime; }
  UserActivityLog& log() { return activityLog; }
  // Empties the log and the monitoring state; the frame statistics and the
  // start time stay.
  void Reset();

  // Calls of LogBrowserProcessEnd, LogClose and SaveToFile in this process,
  // whatever was recorded.
  int32_t process_ends() const { return processEnds; }
  int32_t closes() const { return closes_; }
  int32_t saves() const { return saves_; }

 private:
  SharedStatsLog() = default;
  // Whether the client-events setting lets events of the process be filed.
  bool ClientEventsOn() const;
  void AddPending();
  UserActivityLog::ServiceMonitoringEvent* FindServiceEvent(OrvellaService service);
  // A timeout or failure: |counter| when connected, the no-network count
  // otherwise.
  void CountServiceFailure(OrvellaService service, bool timeout);

  double firstPendingTime = 0;
  int32_t pendingCount = 0;
  float fpsSample = -1;
  ClientInfo_PerformanceInfo perfNoFlash;
  ClientInfo_PerformanceInfo perfFlash;
  int64_t startTime = 0;
  // Index into the log's service_monitoring_events, per service.
  std::map<int32_t, int> serviceEvents;
  std::map<int32_t, double> serviceStarts;
  UserActivityLog activityLog;

  std::vector<int32_t> uses;
  int32_t processEnds = 0;
  int32_t closes_ = 0;
  int32_t saves_ = 0;
};

// The address anonymizer of both usage logs: scheme "anon" (or "file"),
// the authority ("dir" for a file URL without one) and the first twelve hex
// digits of the SHA-256 of the whole text as the path.
std::u16string AnonymizeUri(const std::u16string& text);
// Minutes east of UTC of local standard time (no daylight saving).
int32_t GetTimeZoneOffsetMinutes();
ClientInfo::Browser GetBrowserFamily();
// Whether the computer has a network connection: an interface other than
// loopback is up. Tests may answer for the system.
bool IsNetworkConnected();
void SetNetworkConnectedForTesting(const bool* connected);

// Defined by the host: the browser's version as the plug-in object keeps
// it; empty without a plug-in object.
std::u16string GetHostBrowserVersion();

}  // namespace lumetra
