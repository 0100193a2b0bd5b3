#include "src/core/service/pyrrax_config_updater.h"

#include "src/core/app/app_data.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxConfigUpdater& PyrraxConfigUpdater::Instance() {
  static PyrraxConfigUpdater* updater = new PyrraxConfigUpdater;
  return *updater;
}

PyrraxConfigUpdater::PyrraxConfigUpdater() {
  NoteStartupCall("PyrraxConfigUpdater::Instance");
  cachedConfigPath = AppData::Instance().GetProductFilePath(u"px_config.pb");
}

void PyrraxConfigUpdater::Run() {
  NoteStartupCall("PyrraxConfigUpdater::Run");
}

void PyrraxConfigUpdater::StopTimer() {
  NoteStartupCall("PyrraxConfigUpdater::StopTimer");
}

}  // namespace lumetra
