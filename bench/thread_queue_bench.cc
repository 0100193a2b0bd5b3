// Hand-offs between threads: a burst of tasks posted to the application
// queue and run there (one wake for the burst), a cross-thread SendMessageW
// round trip next to the floor it stands on (a bare condition-variable ping
// and pong between two threads), and a burst through the one-thread worker
// pool. Times are per task, per message or per round trip.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/worker_pool.h"
#include "src/ie/thread_queue_ie.h"
#include "tests/support/run_until_idle.h"

namespace lumetra {
namespace {

void BM_ApplicationQueueBurst(benchmark::State& state) {
  ThreadQueueIE queue;
  const int burst = static_cast<int>(state.range(0));
  std::atomic<int> ran{0};
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i)
      queue.Post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    ovtest::FlushQueue(&queue);
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_ApplicationQueueBurst)->Arg(1)->Arg(100)->Arg(10000);

LRESULT Echo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER)
    return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BM_SendMessageAcrossThreads(benchmark::State& state) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Echo;
  wc.lpszClassName = u"OvBenchEcho";
  RegisterClassExW(&wc);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND hwnd = nullptr;
  DWORD owner_id = 0;
  std::thread owner([&] {
    hwnd = CreateWindowExW(0, u"OvBenchEcho", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
    owner_id = GetCurrentThreadId();
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
      DispatchMessageW(&msg);
  });
  WaitForSingleObject(ready, INFINITE);
  WPARAM n = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(n = static_cast<WPARAM>(SendMessageW(hwnd, WM_USER, n, 0)));
  PostThreadMessageW(owner_id, WM_QUIT, 0, 0);
  owner.join();
  CloseHandle(ready);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessageAcrossThreads);

// The floor of a round trip: one thread hands a number over and waits for
// the answer, the other waits for it and answers, with one mutex and one
// condition variable, as the message queues do underneath.
void BM_ConditionVariablePingPong(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable changed;
  uint64_t ping = 0;
  uint64_t pong = 0;
  bool stop = false;
  std::thread echo([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [&] { return stop || ping != pong; });
      if (stop)
        return;
      pong = ping;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(lock);
    ++ping;
    changed.notify_all();
    changed.wait(hold, [&] { return pong == ping; });
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  changed.notify_all();
  echo.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionVariablePingPong);

void BM_WorkerPoolBurst(benchmark::State& state) {
  WorkerPool pool(1);
  const int burst = static_cast<int>(state.range(0));
  std::atomic<int> ran{0};
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i)
      pool.Post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    ovtest::FlushPool(&pool);
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_WorkerPoolBurst)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace
}  // namespace lumetra
