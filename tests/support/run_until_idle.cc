#include "tests/support/run_until_idle.h"

#include <atomic>
#include <memory>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/worker_pool.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {
namespace {

// Waits until |post| has run a marker task, serving our own messages.
// Answers whether the thread that ran it had no message waiting; a marker
// that does not run within the deadline fails the test and answers true, so
// the callers stop.
template <typename PostFn>
bool RunMarker(PostFn post) {
  struct Marker {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> quiet{false};
    ~Marker() { CloseHandle(done); }
  };
  // Shared, so a marker that runs after the deadline still finds its event.
  auto marker = std::make_shared<Marker>();
  post([marker] {
    marker->quiet = HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0;
    SetEvent(marker->done);
  });
  WaitDeadline deadline("a queue to run the test's marker task", marker->done);
  ovp::PumpingWait(marker->done, INFINITE);
  return deadline.expired() || marker->quiet;
}

}  // namespace

int RunUntilIdle(int limit) {
  int count = 0;
  MSG msg;
  while (count < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT)
      break;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

void FlushQueue(lumetra::ThreadQueue* queue) {
  auto* app = dynamic_cast<lumetra::ThreadQueueIE*>(queue);
  for (int round = 0; round < 1000; ++round) {
    // The marker runs after the tasks before it; the application thread is
    // idle once it also finds no message waiting and nothing posted since.
    bool quiet = RunMarker([queue](lumetra::Task task) { queue->Post(std::move(task)); });
    if (!app || (quiet && app->PendingCount() == 0))
      return;
  }
}

void FlushPool(lumetra::WorkerPool* pool) {
  RunMarker([pool](lumetra::Task task) { pool->Post(std::move(task)); });
}

}  // namespace ovtest
