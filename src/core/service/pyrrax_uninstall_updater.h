#pragma once

// The pending uninstall and disable reports.
// A first form: it records what start-up asks of it; the exchange with the
// service comes with the service-client issue.

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxUninstallUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxUninstallUpdater& Instance();

  void Run() override;
  void StopTimer() override;

 private:
  PyrraxUninstallUpdater();
};

}  // namespace lumetra
