#pragma once

// Uploads the usage log of one wall session (StatsLog): when a new feed
// starts and the configuration asks for an upload on every feed, when the
// log holds more events than the configuration allows, and when the
// session's window closes. Each upload goes to a "ua_log.pb." file first;
// the session log is emptied once sent and the file deleted once the
// service took it, else the file stays for the orphaned-log upload of a
// later start.
//
// Threading: the application thread only. Owned by its UIController; one
// destroyed with an upload in flight is handed to DeleteWhenIdle.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/service/base_updater.h"

namespace lumetra {

class StatsLog;

class StatsLogUpdater : public BaseUpdater {
 public:
  explicit StatsLogUpdater(StatsLog* log);

  // Uploads when the flush flag is set or the log holds more than the
  // configuration's max_events, unless an upload is in flight; the flag is
  // cleared in every case.
  void RunOnce() override;
  void SendStream();

  // The file of the upload in flight; empty when none.
  const std::u16string& current_path() const { return currentPath; }
  // Calls of RunOnce that started an upload, in this updater's life.
  int32_t uploads_started() const { return uploadsStarted; }

  StatsLog* const log;
  // Set by the callers before RunOnce: upload whatever the log holds.
  bool flush_requested = false;

 protected:
  void HeartbeatImpl() override {}
  void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) override;
  void OnFailure(const std::u16string& text, int32_t status) override;

 private:
  std::u16string currentPath;
  int32_t uploadsStarted = 0;
};

}  // namespace lumetra
