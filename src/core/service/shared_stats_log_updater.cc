/*
 * Moves the shared usage log from memory to the service, one upload at a time. RunOnce asks for an
 * upload directly, while HeartbeatImpl asks only when the log's count or age passes the configured
 * limits; both go through SendStream. The path of the upload in flight sits in currentPath until
 * OnSuccess deletes the file or OnFailure leaves it on disk.
 */
#include "src/core/service/shared_stats_log_updater.h"

#include "src/core/app/file_utils.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/storage.h"
#include "src/core/app/system_time.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_config_updater.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

namespace {

constexpr char16_t kStatsV2Group[] = u"StatsV2";
constexpr char16_t kPeriodStartKey[] = u"StatPeriodStartTime";
constexpr char16_t kSharedLogPrefix[] = u"ua_log_shared.pb.";

void StorePeriodStart() {
  std::u16string now;
  if (DoubleToWString(GetSystemTimeSeconds(), now))
    Storage::Instance().Set(Storage::kStats, kStatsV2Group, kPeriodStartKey, now);
}

}  // namespace

const ClientConfig::LogBufferingParams& CurrentLogLimits() {
  return PyrraxConfig::Instance().current_config().log_buffering_params();
}

SharedStatsLogUpdater& SharedStatsLogUpdater::Instance() {
  static SharedStatsLogUpdater* updater = new SharedStatsLogUpdater(false);
  return *updater;
}

SharedStatsLogUpdater::SharedStatsLogUpdater(bool heartbeat)
    : BaseUpdater(true, heartbeat ? kIntervalSeconds : 0) {
  NoteStartupCall("SharedStatsLogUpdater::Instance");
  std::u16string start;
  // An existing start time is kept, so a statistics period can span several processes; only an
  // accepted upload begins a new one.
  if (!Storage::Instance().Get(Storage::kStats, kStatsV2Group, kPeriodStartKey, start))
    StorePeriodStart();
}

void SharedStatsLogUpdater::RunOnce() {
  NoteStartupCall("SharedStatsLogUpdater::Run");
  ++uploadRequests_;
  if (!busy())
    SendStream();
}

void SharedStatsLogUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("SharedStatsLogUpdater::StopTimer");
}

void SharedStatsLogUpdater::HeartbeatImpl() {
  SharedStatsLog& log = SharedStatsLog::Instance();
  const int32_t pending = log.pending_count();
  // Subtracts in double and narrows afterwards, so a large clock value costs no precision.
  const float age =
      pending >= 1 ? static_cast<float>(GetSystemTimeSeconds() - log.first_pending_time()) : 0;
  const ClientConfig::LogBufferingParams& limits = CurrentLogLimits();
  // Both limits are exclusive: with max_events at 10, ten waiting events stay and the eleventh
  // sends them.
  if (!busy() && pending > 0 &&
      (pending > limits.max_events() || age > static_cast<float>(limits.max_delay_seconds())))
    SendStream();
}

// Callers check busy() first, because a second call would overwrite currentPath. Without a true
// result from UploadLog the events stay in memory.
void SharedStatsLogUpdater::SendStream() {
  SharedStatsLog& shared = SharedStatsLog::Instance();
  UserActivityLog& log = shared.log();
  shared.FillClientInfo(*log.mutable_client_info());
  shared.AddRepeatUsageEvents();
  if (UploadLog(kSharedLogPrefix, log, currentPath))
    shared.Reset();
}

void SharedStatsLogUpdater::OnSuccess(const std::u16string&, const std::vector<uint8_t>&) {
  if (!currentPath.empty())
    DeleteFileAt(currentPath);
  currentPath.clear();
  StorePeriodStart();
}

void SharedStatsLogUpdater::OnFailure(const std::u16string&, int32_t) {
  currentPath.clear();
}

}  // namespace lumetra
