#pragma once

// A fixed number of detached background threads that run queued tasks, first
// in first out.
//
// Threading: Post from any thread. A one-thread pool runs its tasks one at a
// time in posting order; with more threads tasks start in posting order but
// may run at the same time and finish in any order. The pool's mutex is never
// held while a task runs. Every pool thread is a COM single-threaded
// apartment. The process-wide pools live as long as the process.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "src/core/app/thread_queue.h"

namespace lumetra {

class WorkerPool {
 public:
  // Starts |thread_count| threads at once; one that cannot start is missing.
  explicit WorkerPool(int thread_count);
  // Stops the workers (queued tasks are not run) and waits until every one
  // has left. Never call it from a task of this pool.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(Task task);

 private:
  static void WorkerLoop(void* pool);

  std::mutex mutex;
  // Signalled when a task is added and when a worker leaves.
  std::condition_variable wake;
  int32_t live_threads = 0;
  std::deque<Task> pending;
  bool stop = false;
};

// The threads of the layout pool.
constexpr int kLayoutWorkerThreads = 2;
// Style-sheet loading and layout requests (kLayoutWorkerThreads threads).
WorkerPool* GetLayoutWorkerPool();
// Object-database work, account and data-service calls, polling (1 thread).
WorkerPool* GetStoreWorkerPool();
// Script-feed range loads and local-folder listing (1 thread).
WorkerPool* GetFeedWorkerPool();

}  // namespace lumetra
