#include "src/core/service/orphaned_log_updater.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

OrphanedLogUpdater& OrphanedLogUpdater::Instance() {
  static OrphanedLogUpdater* updater = new OrphanedLogUpdater;
  return *updater;
}

OrphanedLogUpdater::OrphanedLogUpdater() : BaseUpdater(true, 0) {
  NoteStartupCall("OrphanedLogUpdater::Instance");
}

void OrphanedLogUpdater::RunOnce() {
  NoteStartupCall("OrphanedLogUpdater::Run");
}

void OrphanedLogUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("OrphanedLogUpdater::StopTimer");
}

}  // namespace lumetra
