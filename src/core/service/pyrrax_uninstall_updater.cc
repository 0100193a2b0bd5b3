#include "src/core/service/pyrrax_uninstall_updater.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxUninstallUpdater& PyrraxUninstallUpdater::Instance() {
  static PyrraxUninstallUpdater* updater = new PyrraxUninstallUpdater;
  return *updater;
}

PyrraxUninstallUpdater::PyrraxUninstallUpdater() {
  NoteStartupCall("PyrraxUninstallUpdater::Instance");
}

void PyrraxUninstallUpdater::Run() {
  NoteStartupCall("PyrraxUninstallUpdater::Run");
}

void PyrraxUninstallUpdater::StopTimer() {
  NoteStartupCall("PyrraxUninstallUpdater::StopTimer");
}

}  // namespace lumetra
