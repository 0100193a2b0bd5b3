#include "src/core/service/shared_stats_log_updater.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

SharedStatsLogUpdater& SharedStatsLogUpdater::Instance() {
  static SharedStatsLogUpdater* updater = new SharedStatsLogUpdater;
  return *updater;
}

SharedStatsLogUpdater::SharedStatsLogUpdater() : BaseUpdater(true, 0) {
  NoteStartupCall("SharedStatsLogUpdater::Instance");
}

void SharedStatsLogUpdater::RunOnce() {
  NoteStartupCall("SharedStatsLogUpdater::Run");
}

void SharedStatsLogUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("SharedStatsLogUpdater::StopTimer");
}

}  // namespace lumetra
