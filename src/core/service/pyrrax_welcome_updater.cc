#include "src/core/service/pyrrax_welcome_updater.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

PyrraxWelcomeUpdater& PyrraxWelcomeUpdater::Instance() {
  static PyrraxWelcomeUpdater* updater = new PyrraxWelcomeUpdater;
  return *updater;
}

PyrraxWelcomeUpdater::PyrraxWelcomeUpdater() {
  NoteStartupCall("PyrraxWelcomeUpdater::Instance");
}

void PyrraxWelcomeUpdater::Run() {
  NoteStartupCall("PyrraxWelcomeUpdater::Run");
}

void PyrraxWelcomeUpdater::StopTimer() {
  NoteStartupCall("PyrraxWelcomeUpdater::StopTimer");
}

}  // namespace lumetra
