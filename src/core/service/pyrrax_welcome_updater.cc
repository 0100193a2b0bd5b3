#include "src/core/service/pyrrax_welcome_updater.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxWelcomeUpdater& PyrraxWelcomeUpdater::Instance() {
  static PyrraxWelcomeUpdater* updater = new PyrraxWelcomeUpdater;
  return *updater;
}

PyrraxWelcomeUpdater::PyrraxWelcomeUpdater() : BaseUpdater(false, 0) {
  NoteStartupCall("PyrraxWelcomeUpdater::Instance");
}

void PyrraxWelcomeUpdater::RunOnce() {
  NoteStartupCall("PyrraxWelcomeUpdater::Run");
}

void PyrraxWelcomeUpdater::StopTimer() {
  BaseUpdater::StopTimer();
  NoteStartupCall("PyrraxWelcomeUpdater::StopTimer");
}

}  // namespace lumetra
