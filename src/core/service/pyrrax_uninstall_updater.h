#pragma once

// Sends one stored disable or uninstall report (uninstall_reports.h) to the
// log service unchanged. The report stays on disk whatever the answer.
// Start-up only creates it; whoever learns of a disable or uninstall sets
// the kind and runs it.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxUninstallUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxUninstallUpdater& Instance();
  // The process has one (Instance); tests make their own.
  PyrraxUninstallUpdater();

  // Posts the report of |kind|; nothing for another kind or a missing file.
  void RunOnce() override;
  void StopTimer() override;

  // kReportDisable or kReportUninstall; set before RunOnce.
  int32_t kind = 0;

 protected:
  void HeartbeatImpl() override {}
  void OnSuccess(const std::u16string&, const std::vector<uint8_t>&) override {}
  void OnFailure(const std::u16string&, int32_t) override {}
};

}  // namespace lumetra
