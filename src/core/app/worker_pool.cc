/*
 * Runs queued tasks on threads that share one mutex, one condition variable and a live count. Post
 * queues a task and wakes a waiter; WorkerLoop takes tasks from the front until stop is set. The
 * destructor waits for the count to reach zero.
 */
#include "src/core/app/worker_pool.h"

#include <utility>

#include "src/core/app/thread_trampoline.h"

namespace lumetra {

WorkerPool::WorkerPool(int thread_count) : live_threads(thread_count) {
  for (int i = 0; i < thread_count; ++i) {
    if (!StartTrampolineThread(new ThreadStartRecord{&WorkerPool::WorkerLoop, this})) {
      std::lock_guard<std::mutex> guard(mutex);
      // Workers started earlier may already be running, hence the lock. Without the decrement the
      // destructor would wait forever for a thread that never started.
      --live_threads;
    }
  }
}

WorkerPool::~WorkerPool() {
  std::unique_lock<std::mutex> guard(mutex);
  stop = true;
  wake.notify_all();
  wake.wait(guard, [this] { return live_threads == 0; });
}

void WorkerPool::Post(Task task) {
  std::lock_guard<std::mutex> guard(mutex);
  pending.push_back(std::move(task));
  wake.notify_one();
}

void WorkerPool::WorkerLoop(void* argument) {
  auto* pool = static_cast<WorkerPool*>(argument);
  std::unique_lock<std::mutex> guard(pool->mutex);
  for (;;) {
    while (pool->pending.empty() && !pool->stop)
      pool->wake.wait(guard);
    if (pool->stop)
      break;
    Task task = std::move(pool->pending.front());
    pool->pending.pop_front();
    guard.unlock();
    if (task)
      task();
    // Destroys what the task holds while the mutex is free, so a destructor that posts here cannot
    // deadlock.
    task = nullptr;
    guard.lock();
  }
  --pool->live_threads;
  pool->wake.notify_all();
}

WorkerPool* GetLayoutWorkerPool() {
  static auto* pool = new WorkerPool(kLayoutWorkerThreads);
  return pool;
}

WorkerPool* GetStoreWorkerPool() {
  static auto* pool = new WorkerPool(1);
  return pool;
}

WorkerPool* GetFeedWorkerPool() {
  static auto* pool = new WorkerPool(1);
  return pool;
}

}  // namespace lumetra
