/*
 * Fills one activity log with the client description and saves it twice, changing the install mode
 * in between. Both paths come from UninstallReportPath, so asking for a kind there names the file
 * written here.
 */
#include "src/core/service/uninstall_reports.h"

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/app_data.h"
#include "src/core/app/startup_trace.h"
#include "src/core/service/message_files.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

std::u16string UninstallReportPath(int32_t kind) {
  if (kind == kReportDisable)
    return AppData::Instance().GetProductFilePath(u"disable.pb");
  if (kind == kReportUninstall)
    return AppData::Instance().GetProductFilePath(u"uninstall.pb");
  return {};
}

void WriteUninstallReports() {
  NoteStartupCall("WriteUninstallReports");
  UserActivityLog log;
  SharedStatsLog::Instance().FillClientInfo(*log.mutable_client_info());
  log.mutable_install_event()->set_install_mode(UserActivityLog::OrvellaInstallEvent::kDisable);
  SaveMessageToFile(log, UninstallReportPath(kReportDisable));
  // Only the mode changes here; the client information filled above stays in the log, so both
  // files describe the same client.
  log.mutable_install_event()->set_install_mode(UserActivityLog::OrvellaInstallEvent::kUninstall);
  SaveMessageToFile(log, UninstallReportPath(kReportUninstall));
}

}  // namespace lumetra
