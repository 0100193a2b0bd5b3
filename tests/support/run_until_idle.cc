#include "tests/support/run_until_idle.h"

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/worker_pool.h"
#include "src/ie/thread_queue_ie.h"

namespace ovtest {
namespace {

// Waits until |post| has run a marker task, serving our own messages.
// Answers whether the thread that ran it had no message waiting.
template <typename PostFn>
bool RunMarker(PostFn post) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool quiet = false;
  post([done, &quiet] {
    quiet = HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0;
    SetEvent(done);
  });
  ovp::PumpingWait(done, INFINITE);
  CloseHandle(done);
  return quiet;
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
