#include "src/core/service/pyrrax_config_updater.h"

#include "src/core/app/app_data.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxConfigUpdater& PyrraxConfigUpdater::Instance() {
  static PyrraxConfigUpdater* updater = new PyrraxConfigUpdater;
  return *updater;
}

PyrraxConfigUpdater::PyrraxConfigUpdater() : BaseUpdater(false, 0) {
  NoteStartupCall("PyrraxConfigUpdater::Instance");
  cachedConfigPath = AppData::Instance().GetProductFilePath(u"px_config.pb");
}

void PyrraxConfigUpdater::RunOnce() {
  NoteStartupCall("PyrraxConfigUpdater::Run");
}

void PyrraxConfigUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("PyrraxConfigUpdater::StopTimer");
}

}  // namespace lumetra
