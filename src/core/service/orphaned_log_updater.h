#pragma once

// Uploads usage logs that earlier runs left behind. A first form: it notes
// what start-up asks of it (its creation, Run and StopTimer) and nothing
// more; it sends nothing and starts no timer. The upload and its 60-second
// repeating timer come with the service protocol.

#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class OrphanedLogUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static OrphanedLogUpdater& Instance();

  void RunOnce() override;
  void StopTimer() override;

 protected:
  // First form: no exchange yet.
  void HeartbeatImpl() override {}
  void OnSuccess(const std::u16string&, const std::vector<uint8_t>&) override {}
  void OnFailure(const std::u16string&, int32_t) override {}

 public:

 private:
  OrphanedLogUpdater();
};

}  // namespace lumetra
