#pragma once

// Fetches the service configuration at every start.
// A first form: it records what start-up asks of it; the exchange with the
// service comes with the service-client issue.

#include <string>

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxConfigUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxConfigUpdater& Instance();

  void Run() override;
  void StopTimer() override;
  // The cached configuration file in the product data folder.
  std::u16string cachedConfigPath;

 private:
  PyrraxConfigUpdater();
};

}  // namespace lumetra
