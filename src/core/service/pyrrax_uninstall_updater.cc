#include "src/core/service/pyrrax_uninstall_updater.h"

#include "src/core/app/startup_trace.h"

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
}

void PyrraxUninstallUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("PyrraxUninstallUpdater::StopTimer");
}

}  // namespace lumetra
