/*
 * Reports an install or update to the log service and opens a welcome page shortly afterwards.
 * RunOnce stamps the times and starts a one-shot timer if the stored flag says the page is due,
 * then posts the ping in either case. The flag links the runs: RunOnce sets it to "false" and
 * OnSuccess back to "true", so an accepted ping makes the page due for the next run. Set
 * installStatus before RunOnce, because both the ping and the page address are derived from it.
 */
#include "src/core/service/pyrrax_welcome_updater.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/async_timer.h"
#include "src/core/app/client_version.h"
#include "src/core/app/installed_version.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/service_time.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

namespace {

constexpr char16_t kDefaultPartnerId[] = u"000000000001";

void StorePartnerId(const std::u16string& id) {
  Storage::Instance().Set(Storage::kPrefs, u"DownloadPartner", u"dlpId", id);
}

void SetShowWelcome(const char16_t* value) {
  Storage::Instance().Set(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate", value);
}

}  // namespace

std::u16string InstallTypeCode(int32_t status) {
  return status == 1 ? u"i" : status == 2 ? u"u" : u"";
}

PyrraxWelcomeUpdater& PyrraxWelcomeUpdater::Instance() {
  static PyrraxWelcomeUpdater* updater = new PyrraxWelcomeUpdater;
  return *updater;
}

PyrraxWelcomeUpdater::PyrraxWelcomeUpdater() : BaseUpdater(false, 0) {
  NoteStartupCall("PyrraxWelcomeUpdater::Instance");
}

PyrraxWelcomeUpdater::~PyrraxWelcomeUpdater() {
  *alive = false;
  if (welcomeTimer)
    welcomeTimer->Stop();
}

void PyrraxWelcomeUpdater::RunOnce() {
  NoteStartupCall("PyrraxWelcomeUpdater::Run");
  Storage& storage = Storage::Instance();
  std::u16string show;
  // A missing flag counts as due, so the page also comes up when nothing has been stored yet.
  const bool due = !storage.Get(Storage::kPrefs, u"Misc", u"ShowWelcomeOnUpdate", show) ||
                   show == u"true";
  if (due) {
    storage.Set(Storage::kStats, u"StatsV2", u"IsFirstLaunchSinceUpgrade", u"1");
    const std::u16string now = Utf8ToWideString(std::to_string(GetTimestamp()));
    storage.Set(Storage::kStats, u"StatsV2", u"LastUpdateTimestamp", now);
    std::u16string installed;
    // Written once and then kept: on a first run both stamps hold the same value, and later
    // updates move only LastUpdateTimestamp.
    if (!storage.Get(Storage::kStats, u"StatsV2", u"InstallTimestamp", installed))
      storage.Set(Storage::kStats, u"StatsV2", u"InstallTimestamp", now);
    SetShowWelcome(u"false");
    if (!welcomeTimer) {
      std::weak_ptr<bool> weak = alive;
      welcomeTimer.reset(AsyncTimer::Create(
          [this, weak] {
            // The check of |alive| happens inside the posted task, on the thread that also
            // destroys this object, so the object cannot go away between the check and the call.
            ApplicationQueue()->Post([this, weak] {
              if (auto living = weak.lock(); living && *living)
                OpenUrlAfterDelay();
            });
          },
          kWelcomeDelaySeconds, false));
      // Without a timer the page is skipped, but the ping below still goes out.
      if (welcomeTimer)
        welcomeTimer->Start();
    }
  }
  SendUpdateOrInstallPing();
}

void PyrraxWelcomeUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("PyrraxWelcomeUpdater::StopTimer");
}

void PyrraxWelcomeUpdater::SendUpdateOrInstallPing() {
  UserActivityLog log;
  SharedStatsLog::Instance().FillClientInfo(*log.mutable_client_info());
  // Only status 2 is reported as an update; any other value goes out as a fresh install.
  log.mutable_install_event()->set_install_mode(
      installStatus == 2 ? UserActivityLog::OrvellaInstallEvent::kUpdateInstall
                         : UserActivityLog::OrvellaInstallEvent::kFreshInstall);
  MessageBytes bytes;
  SerializeMessage(log, bytes);
  const Headers headers = {
      {u"Content-type", kBinaryContentType},
      {u"Connection", kConnectionClose},
  };
  // Counted only when the post was started, so that a later success or failure has a start to
  // refer to.
  if (PostToService(kServicePyrraxLog, headers, bytes))
    SharedStatsLog::Instance().ServiceRequestInitiated(kServicePyrraxLog);
}

void PyrraxWelcomeUpdater::OpenUrlAfterDelay() {
  // Dropping the timer makes welcome_scheduled() false and lets a later RunOnce create a new one.
  if (welcomeTimer) {
    welcomeTimer->Stop();
    welcomeTimer.reset();
  }
  // Nothing to read while no host has a place to show the page.
  if (!openWelcomePage)
    return;
  // With installStatus 2 the placeholder in the configured address becomes "u", with 1 it becomes
  // "i".
  const std::u16string url = ExpandUrlTemplate(
      {{u"\\{ovInstallType\\}", InstallTypeCode(installStatus)}},
      PyrraxConfig::Instance().GetServiceUrl(kServiceWelcomePage));
  if (!url.empty())
    openWelcomePage(url);
}

void PyrraxWelcomeUpdater::OnSuccess(const std::u16string&, const std::vector<uint8_t>& bytes) {
  SharedStatsLog::Instance().ServiceRequestSuccess(kServicePyrraxLog);
  SetStoredVersion(Utf8ToWideString(kClientVersion));
  SetShowWelcome(u"true");
  // The default stays unless the body parses and names a non-empty partner. An empty or unreadable
  // body still counts as an accepted ping, since the version and the flag are stored before it is
  // looked at.
  std::u16string partner = kDefaultPartnerId;
  UserActivityLogResponse response;
  if (!bytes.empty() && ParseMessage(bytes.data(), bytes.size(), response) &&
      response.has_install_response() && !response.install_response().partner_id().empty())
    partner = Utf8ToWideString(response.install_response().partner_id());
  StorePartnerId(partner);
}

void PyrraxWelcomeUpdater::OnFailure(const std::u16string&, int32_t) {
  SharedStatsLog::Instance().ServiceRequestFailure(kServicePyrraxLog);
  StorePartnerId(kDefaultPartnerId);
}

}  // namespace lumetra
