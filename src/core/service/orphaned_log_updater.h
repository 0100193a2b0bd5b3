#pragma once

// Uploads usage logs that earlier runs left behind; its constructor starts a 60-second repeating timer.
// A first form: it records what start-up asks of it; the exchange with the
// service comes with the service-client issue.

#include "src/core/service/base_updater.h"

namespace lumetra {

class OrphanedLogUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static OrphanedLogUpdater& Instance();

  void Run() override;
  void StopTimer() override;

 private:
  OrphanedLogUpdater();
};

}  // namespace lumetra
