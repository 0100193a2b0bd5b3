#pragma once

// Uploads the shared usage log. A first form: it notes what start-up asks
// of it (its creation, Run and StopTimer) and nothing more; it sends nothing
// and starts no timer. The upload and its 60-second repeating timer come
// with the service protocol.

#include <cstdint>

#include "src/core/service/base_updater.h"

namespace lumetra {

class SharedStatsLogUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static SharedStatsLogUpdater& Instance();

  void Run() override;
  void StopTimer() override;
  // Starts an upload unless one runs; the first form counts the requests.
  void UploadNow() { ++uploadRequests_; }
  int32_t upload_requests() const { return uploadRequests_; }

 private:
  SharedStatsLogUpdater();
  int32_t uploadRequests_ = 0;
};

}  // namespace lumetra
