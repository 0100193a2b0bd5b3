#pragma once

// The pending uninstall and disable reports.
// A first form: it records what start-up asks of it; the exchange with the
// service comes with the service-client issue.

#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxUninstallUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxUninstallUpdater& Instance();

  void RunOnce() override;
  void StopTimer() override;

 protected:
  // First form: no exchange yet.
  void HeartbeatImpl() override {}
  void OnSuccess(const std::u16string&, const std::vector<uint8_t>&) override {}
  void OnFailure(const std::u16string&, int32_t) override {}

 public:

 private:
  PyrraxUninstallUpdater();
};

}  // namespace lumetra
