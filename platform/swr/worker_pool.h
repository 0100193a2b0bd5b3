#pragma once

// A fixed set of threads, sized to the machine, that share the parts of a
// draw with the calling thread. Run(parts, task) calls task(part) once for
// every part, on the calling thread and on whichever threads are free to
// take one, and returns when every part is done, so a draw is finished,
// pixels and all, when the call that made it returns. Parts are taken one
// at a time, so a thread the system has put aside holds up only the part
// it has taken.
//
// Threading: Run may be called from any thread. A call made while another
// is running, or from inside a task, runs every part on the calling thread.
// The threads start on first use and are joined at exit; later calls run
// on the caller alone.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace swr {

class WorkerPool {
 public:
  // The process's pool.
  static WorkerPool& Shared();

  // The threads and the caller.
  int size() const { return static_cast<int>(workers_.size()) + 1; }

  template <typename Task>
  void Run(int parts, const Task& task) {
    RunParts(
        parts, [](const void* t, int part) { (*static_cast<const Task*>(t))(part); }, &task);
  }

  // Joins the threads; Run then works on the caller alone.
  void Stop();

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

 private:
  using Function = void (*)(const void* task, int part);

  explicit WorkerPool(int threads);
  ~WorkerPool() = default;
  void RunParts(int parts, Function function, const void* task);
  // Takes and runs parts of the job of |generation| while any are left.
  void TakeParts(uint32_t generation);
  void Work();

  std::mutex run_mutex_;
  bool stopped_ = false;
  uint32_t generation_ = 0;
  // The job's generation (high half) and the parts not yet taken (low
  // half): a part is taken by counting it down, and only while the
  // generation is the one the taker woke for, so a late thread never takes
  // a part of the next job.
  std::atomic<uint64_t> job_{0};
  // Parts finished.
  std::atomic<int> finished_{0};
  // Raised for every job and for the stop; a thread out of work spins on
  // it for a while, then sleeps on the condition, counted in |sleepers_|
  // so that a job wakes it only when some thread sleeps.
  std::atomic<uint32_t> wake_{0};
  std::atomic<int> sleepers_{0};
  std::mutex sleep_mutex_;
  std::condition_variable sleep_;
  std::atomic<bool> stopping_{false};
  // Written by the caller before it publishes the job, read by a thread
  // only once it has taken a part.
  Function function_ = nullptr;
  const void* task_ = nullptr;
  int parts_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace swr
