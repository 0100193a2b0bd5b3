/*
 * Reads the stored report selected by |kind| and posts its bytes to the log service on RunOnce,
 * ignoring the answer and doing no work on heartbeats.
 */
#include "src/core/service/pyrrax_uninstall_updater.h"

#include "src/core/app/file.h"
#include "src/core/app/startup_trace.h"
#include "src/core/service/uninstall_reports.h"

namespace lumetra {

PyrraxUninstallUpdater& PyrraxUninstallUpdater::Instance() {
  static PyrraxUninstallUpdater* updater = new PyrraxUninstallUpdater;
  return *updater;
}

PyrraxUninstallUpdater::PyrraxUninstallUpdater() : BaseUpdater(true, 0) {
  NoteStartupCall("PyrraxUninstallUpdater::Instance");
}

void PyrraxUninstallUpdater::RunOnce() {
  NoteStartupCall("PyrraxUninstallUpdater::Run");
  const std::u16string path = UninstallReportPath(kind);
  std::vector<uint8_t> bytes;
  // A report that has no path or cannot be read ends the run quietly, without a request.
  if (path.empty() || !ReadWholeFile(bytes, path))
    return;
  const Headers headers = {
      {u"Content-type", kBinaryContentType},
      {u"Connection", kConnectionClose},
  };
  PostToService(kServicePyrraxLog, headers, bytes);
}

void PyrraxUninstallUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("PyrraxUninstallUpdater::StopTimer");
}

}  // namespace lumetra
