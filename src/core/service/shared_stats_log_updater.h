#pragma once

// Uploads the process-wide shared usage log: when a wall window closes, and
// at a heartbeat once a minute when more events wait than the configuration
// allows or the oldest has waited too long. The log goes to a file first and
// is emptied once sent; the file goes only when the service took it, else
// it is left for the orphaned-log upload of a later start.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class SharedStatsLogUpdater : public BaseUpdater {
 public:
  // Created on first use, without a heartbeat: start-up starts it
  // (StartHeartbeat), so a view closed before start-up ran sets off none.
  static SharedStatsLogUpdater& Instance();
  // The process has one (Instance); tests make their own, beating at once.
  explicit SharedStatsLogUpdater(bool heartbeat = true);
  void StartHeartbeat() { StartTimer(); }

  // Uploads the log now unless an upload is in flight.
  void RunOnce() override;
  void StopTimer() override;
  void SendStream();

  // Calls of RunOnce in this process.
  int32_t upload_requests() const { return uploadRequests_; }
  // The file of the upload in flight; empty when none.
  const std::u16string& current_path() const { return currentPath; }

  static constexpr float kIntervalSeconds = 60;

 protected:
  void HeartbeatImpl() override;
  void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) override;
  void OnFailure(const std::u16string& text, int32_t status) override;

 private:
  std::u16string currentPath;
  int32_t uploadRequests_ = 0;
};

// The configuration's log limits, or the message defaults without them.
const ClientConfig::LogBufferingParams& CurrentLogLimits();

}  // namespace lumetra
