#pragma once

// Uploads usage logs that earlier runs left behind. A first form: it notes
// what start-up asks of it (its creation, Run and StopTimer) and nothing
// more; it sends nothing and starts no timer. The upload and its 60-second
// repeating timer come with the service protocol.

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
