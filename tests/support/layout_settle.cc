/*
 * Polls the process-wide request count, draining the application queue before each look because
 * finished requests report back through it.
 */
#include "tests/support/layout_settle.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/layout/layout_request.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

void SettleLayouts() {
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  for (;;) {
    FlushQueue(lumetra::ThreadQueueIE::Instance());
    if (orvella_layout::LayoutRequest::LiveCount() == 0)
      return;
    // Checked after the count, so requests that finish late but are gone by now still pass.
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "layout requests still running after the deadline";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ovtest
