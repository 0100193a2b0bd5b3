#pragma once

// Uploads the log files earlier runs left in the activity-log folder, the
// ones listed when it was made: one per minute, the last listed first, and
// none while a wall window is open. A file the service took, refused as bad
// (400), or that is empty or unreadable is deleted; after any other failure
// it stays for a later start. Its timer stops once the list is done.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class OrphanedLogUpdater : public BaseUpdater {
 public:
  // Created on first use, without a heartbeat: start-up starts it
  // (StartHeartbeat), so a view closed before start-up ran sets off none.
  static OrphanedLogUpdater& Instance();
  // The process has one (Instance); tests make their own, beating at once.
  explicit OrphanedLogUpdater(bool heartbeat = true);
  void StartHeartbeat() { StartTimer(); }

  void RunOnce() override;
  void StopTimer() override;
  void SendOrphanedLog(const std::u16string& path);

  // How many wall windows are open; the host installs the count (none: 0).
  using OpenSessionCount = int32_t (*)();
  static void SetOpenSessionCount(OpenSessionCount count);

  const std::vector<std::u16string>& pending_paths() const { return pendingPaths; }

  static constexpr float kIntervalSeconds = 60;

 protected:
  void HeartbeatImpl() override;
  void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) override;
  void OnFailure(const std::u16string& text, int32_t status) override;

 private:
  std::vector<std::u16string> pendingPaths;
  std::u16string currentPath;
};

}  // namespace lumetra
