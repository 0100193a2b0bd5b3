#include "src/core/service/uninstall_reports.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

void WriteUninstallReports() {
  NoteStartupCall("WriteUninstallReports");
}

}  // namespace lumetra
