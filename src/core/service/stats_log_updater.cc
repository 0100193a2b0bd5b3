#include "src/core/service/stats_log_updater.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

void StatsLogUpdater::FeedStarted() {
  DCHECK_ON_APPLICATION_THREAD();
  if (send_now && !HasRunningUploads())
    ++uploads_requested;
  send_now = false;
}

}  // namespace lumetra
