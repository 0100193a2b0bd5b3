/*
 * Decides on each run whether the session log is due, hands its message to UploadLog and empties
 * the log as soon as that call succeeds; the service's later answer only settles whether the file
 * is deleted.
 */
#include "src/core/service/stats_log_updater.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/file_utils.h"
#include "src/core/service/shared_stats_log.h"
#include "src/core/service/shared_stats_log_updater.h"
#include "src/core/service/stats_log.h"

namespace lumetra {

namespace {

constexpr char16_t kSessionLogPrefix[] = u"ua_log.pb.";

}  // namespace

StatsLogUpdater::StatsLogUpdater(StatsLog* session_log) : BaseUpdater(true, 0), log(session_log) {}

void StatsLogUpdater::RunOnce() {
  DCHECK_ON_APPLICATION_THREAD();
  const int32_t count = log ? log->EventCount() : 0;
  // The count must exceed the limit: with max_events at 100, the 101st event makes the log due.
  if ((flush_requested || count > CurrentLogLimits().max_events()) && !busy() && log)
    SendStream();
  flush_requested = false;
}

void StatsLogUpdater::SendStream() {
  UserActivityLog& message = log->log();
  SharedStatsLog::Instance().FillClientInfo(*message.mutable_client_info());
  // On false the log keeps its events and its numbering, so a later run can still send them.
  if (!UploadLog(kSessionLogPrefix, message, currentPath))
    return;
  ++uploadsStarted;
  log->ClearAfterFeed();
}

void StatsLogUpdater::OnSuccess(const std::u16string&, const std::vector<uint8_t>&) {
  if (!currentPath.empty())
    DeleteFileAt(currentPath);
  currentPath.clear();
}

void StatsLogUpdater::OnFailure(const std::u16string&, int32_t) {
  currentPath.clear();
}

}  // namespace lumetra
