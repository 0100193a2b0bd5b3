#pragma once

// The install and welcome report, sent after a version change.
// A first form: it records what start-up asks of it; the exchange with the
// service comes with the service-client issue.

#include <cstdint>

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxWelcomeUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxWelcomeUpdater& Instance();

  void Run() override;
  void StopTimer() override;
  // 0 same version, 1 first run, 2 another version; set before Run.
  int32_t installStatus = 0;

 private:
  PyrraxWelcomeUpdater();
};

}  // namespace lumetra
