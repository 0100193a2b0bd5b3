/*
 * Keeps the service configuration fetched, applied and cached on disk. RunOnce tries the cached
 * file and falls back to RequestConfig, which the heartbeat and a change of the site preference
 * also call; the answer arrives in OnSuccess or OnFailure. OnSuccess hands the bytes to
 * PyrraxConfig and, once they are accepted, stores the download time, the https flag and the file
 * that later heartbeats and the next RunOnce read. It ends in SendConfigEvent, whose upload is
 * watched by a listener that deletes itself.
 */
#include "src/core/service/pyrrax_config_updater.h"

#include <charconv>
#include <locale>
#include <sstream>

#include "src/core/app/app_data.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/system_time.h"
#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/service_time.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

namespace {

constexpr char16_t kConfigGroup[] = u"PyrraxConfig";
constexpr char16_t kDownloadTimestampKey[] = u"DownloadTimestamp";
// "1" when the cached configuration came from the service over https.
constexpr char16_t kDownloadOverHttpsKey[] = u"DownloadOverHttps";
constexpr char16_t kConfigEventPrefix[] = u"config_event_log.pb.";

// Built at each use: a static would be destroyed at exit while the
// application thread may still run a heartbeat.
BaseUpdater::Headers ServiceHeaders() {
  return {
      {u"Content-Type", BaseUpdater::kBinaryContentType},
      {u"Connection", BaseUpdater::kConnectionClose},
  };
}

// Watches the upload of one configuration event and deletes itself when it
// completes; the event's file goes only once the service took it.
class ConfigEventListener : public HttpRequest::Listener {
 public:
  explicit ConfigEventListener(std::u16string path) : path(std::move(path)) {}

  void readyStateChanged(HttpRequest* request) override {
    if (request->GetReadyState() != HttpRequest::kReadyStateDone)
      return;
    int32_t status = 0;
    // A transport failure has no status: it is a failure, not a success
    // that would lose the file.
    if (request->GetStatus(&status) && status > 0 && status < 400) {
      // Any status from 1 to 399 lands here, so a 302 removes the file just as a 200 does, while
      // 404 or 503 leaves it in place.
      SharedStatsLog::Instance().ServiceRequestSuccess(kServicePyrraxLog);
      if (!path.empty())
        DeleteFileAt(path);
    } else {
      SharedStatsLog::Instance().ServiceRequestFailure(kServicePyrraxLog);
    }
    // Detached before the release, so that a request which outlives this reference cannot call
    // into the deleted listener.
    request->SetListener(nullptr);
    request->Release();
    delete this;
  }

 private:
  std::u16string path;
};

}  // namespace

// WStringToDouble parses with std::from_chars, which expects a dot whatever the global locale, so
// a decimal comma written here would not read back. 0.1 becomes "0.10000000000000001". |text| is
// untouched on failure.
bool DoubleToWString(double value, std::u16string& text) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << value;
  if (!out)
    return false;
  text = Utf8ToWideString(out.str());
  return true;
}

// "12.5s" parses as 12.5 but stops before the "s", and the comparison with |end| rejects it.
// |value| may have been overwritten by then, so use it only when the result is true.
bool WStringToDouble(const std::u16string& text, double& value) {
  const std::string utf8 = WideToUtf8String(text);
  if (utf8.empty())
    return false;
  const char* end = utf8.data() + utf8.size();
  auto [last, error] = std::from_chars(utf8.data(), end, value);
  return error == std::errc() && last == end;
}

PyrraxConfigUpdater& PyrraxConfigUpdater::Instance() {
  static PyrraxConfigUpdater* updater = new PyrraxConfigUpdater;
  return *updater;
}

PyrraxConfigUpdater::PyrraxConfigUpdater() : BaseUpdater(false, kIntervalSeconds) {
  NoteStartupCall("PyrraxConfigUpdater::Instance");
  cachedConfigPath = AppData::Instance().GetProductFilePath(u"px_config.pb");
  Preferences::Instance().AddListener(this);
}

PyrraxConfigUpdater::~PyrraxConfigUpdater() {
  Preferences::Instance().RemoveListener(this);
}

void PyrraxConfigUpdater::RunOnce() {
  NoteStartupCall("PyrraxConfigUpdater::Run");
  std::u16string secure;
  Storage::Instance().Get(Storage::kPrefs, kConfigGroup, kDownloadOverHttpsKey, secure);
  // Only a stored "1" gives kService; any other text makes the cached copy kOther.
  const auto origin =
      secure == u"1" ? PyrraxConfig::Origin::kService : PyrraxConfig::Origin::kOther;
  if (IsFile(cachedConfigPath) && PyrraxConfig::Instance().Deserialize(cachedConfigPath, origin))
    return;
  RequestConfig();
}

void PyrraxConfigUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("PyrraxConfigUpdater::StopTimer");
}

// A built-in default, or a download time that is absent or unreadable, asks again at each beat,
// held back only by the in-flight check in RequestConfig. Only the expiry path below also waits
// for kRetrySeconds.
void PyrraxConfigUpdater::HeartbeatImpl() {
  PyrraxConfig& config = PyrraxConfig::Instance();
  if (config.is_default_current()) {
    RequestConfig();
    return;
  }
  std::u16string text;
  double downloaded = 0;
  if (!Storage::Instance().Get(Storage::kPrefs, kConfigGroup, kDownloadTimestampKey, text) ||
      !WStringToDouble(text, downloaded)) {
    RequestConfig();
    return;
  }
  const double now = GetSystemTimeSeconds();
  // With a duration of 3600, a copy 4000 seconds old is due; if the latest attempt was 120 seconds
  // ago, the beat still waits until more than 600 have passed.
  if (now - downloaded > config.current_config().duration_seconds() &&
      now - lastAttempt > kRetrySeconds)
    RequestConfig();
}

void PyrraxConfigUpdater::RequestConfig() {
  if (busy())
    return;
  // Set before posting, so an attempt that fails to start also counts towards the wait.
  lastAttempt = GetSystemTimeSeconds();
  std::vector<uint8_t> body;
  PyrraxConfig::Instance().GatherRequestData(body);
  const OrvellaService service =
      GetSitePreference().empty() ? kServicePyrraxConfig : kServiceSitePyrraxConfig;
  if (!PostToService(service, ServiceHeaders(), body))
    return;
  // The site service is monitored as the configuration service.
  SharedStatsLog::Instance().ServiceRequestInitiated(kServicePyrraxConfig);
}

void PyrraxConfigUpdater::OnSuccess(const std::u16string&, const std::vector<uint8_t>& bytes) {
  SharedStatsLog::Instance().ServiceRequestSuccess(kServicePyrraxConfig);
  // Only an answer that came over https may name site scripts.
  const bool secure = EqualsNoCase(Url(responseUrl).scheme(), u"https");
  // Rejected bytes end the work here: the stored time, the flag and the cached file go on
  // describing the earlier configuration, and no event is sent.
  if (!PyrraxConfig::Instance().Deserialize(
          bytes, true, secure ? PyrraxConfig::Origin::kService : PyrraxConfig::Origin::kOther))
    return;
  Storage& storage = Storage::Instance();
  std::u16string now;
  if (DoubleToWString(GetSystemTimeSeconds(), now))
    storage.Set(Storage::kPrefs, kConfigGroup, kDownloadTimestampKey, now);
  // Flag and file belong together, since RunOnce takes the file's origin from the flag; code that
  // replaces one must write the other.
  storage.Set(Storage::kPrefs, kConfigGroup, kDownloadOverHttpsKey, secure ? u"1" : u"0");
  WriteMessageFile(cachedConfigPath, bytes);
  SendConfigEvent();
}

void PyrraxConfigUpdater::OnFailure(const std::u16string&, int32_t) {
  SharedStatsLog::Instance().ServiceRequestFailure(kServicePyrraxConfig);
}

void PyrraxConfigUpdater::SendConfigEvent() {
  UserActivityLog log;
  SharedStatsLog::Instance().FillClientInfo(*log.mutable_client_info());
  log.mutable_get_config_event()->set_timestamp(GetTimestamp());
  MessageBytes bytes;
  SerializeMessage(log, bytes);
  const std::u16string path = WriteNewMessageFile(AppData::Instance().GetActivityLogFolder(),
                                                  kConfigEventPrefix, GetTimestamp(), bytes);
  // A request of its own, so the answer reaches ConfigEventListener and not OnSuccess, which would
  // take it for a configuration.
  HttpRequest* request =
      HttpRequest::Create(PyrraxConfig::Instance().GetServiceUrl(kServicePyrraxLog), u"POST");
  if (!request)
    return;
  request->SetListener(new ConfigEventListener(path));
  for (const auto& [name, value] : ServiceHeaders())
    request->SetRequestHeader(name, value);
  // The listener releases |request| when it completes, so nothing below may use it.
  request->SendData(bytes.data(), bytes.size());
  SharedStatsLog::Instance().ServiceRequestInitiated(kServicePyrraxLog);
}

void PyrraxConfigUpdater::preferenceChanged(const std::u16string& key) {
  if (key != kPrefEnvSite)
    return;
  // Removed first, so that a restart before the new answer arrives does not apply the former
  // site's copy.
  DeleteFileAt(cachedConfigPath);
  RequestConfig();
}

}  // namespace lumetra
