#pragma once

// Uploads one wall view's usage log. A first form: it keeps the flags the
// view sets (send now, delete when finished) and counts the uploads it is
// asked for; the upload itself comes with the log upload updaters.
//
// Threading: the application thread only.

#include <cstdint>

namespace lumetra {

class StatsLog;

class StatsLogUpdater {
 public:
  explicit StatsLogUpdater(StatsLog* log) : log(log) {}
  StatsLogUpdater(const StatsLogUpdater&) = delete;
  StatsLogUpdater& operator=(const StatsLogUpdater&) = delete;

  // A feed started: with the send-now flag set an upload is asked for
  // (unless one runs), and the flag is cleared.
  void FeedStarted();
  // True while an upload runs; none does in this form.
  bool HasRunningUploads() const { return false; }

  StatsLog* const log;
  bool send_now = false;
  bool delete_when_finished = false;
  int32_t uploads_requested = 0;
};

}  // namespace lumetra
