#pragma once

// The install and welcome report, sent after a version change.
// A first form: it records what start-up asks of it; the exchange with the
// service comes with the service-client issue.

#include <cstdint>

#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class PyrraxWelcomeUpdater : public BaseUpdater {
 public:
  // Created on first use.
  static PyrraxWelcomeUpdater& Instance();

  void RunOnce() override;
  void StopTimer() override;

 protected:
  // First form: no exchange yet.
  void HeartbeatImpl() override {}
  void OnSuccess(const std::u16string&, const std::vector<uint8_t>&) override {}
  void OnFailure(const std::u16string&, int32_t) override {}

 public:
  // 0 same version, 1 first run, 2 another version; set before Run.
  int32_t installStatus = 0;

 private:
  PyrraxWelcomeUpdater();
};

}  // namespace lumetra
