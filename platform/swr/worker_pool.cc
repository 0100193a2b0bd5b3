#include "platform/swr/worker_pool.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace swr {

namespace {

// More threads than this gain nothing on a window's rows.
constexpr int kMaxThreads = 32;
// A frame's draws come microseconds apart and a wake from sleep costs more
// than most draws: a thread out of work spins this long, the first part
// of it without giving up its processor, before it sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr auto kYieldTime = std::chrono::microseconds(500);
// Sixty-four pauses take a few microseconds on a thread that keeps its
// processor.
constexpr auto kPutAsideGap = std::chrono::microseconds(200);

thread_local bool t_inside_task = false;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

uint64_t Job(uint32_t generation, int parts) {
  return static_cast<uint64_t>(generation) << 32 | static_cast<uint32_t>(parts);
}

// Joins the shared pool's threads when the process exits; the pool itself
// stays, stopped, for whatever draws later.
struct StopAtExit {
  ~StopAtExit() { WorkerPool::Shared().Stop(); }
};

}  // namespace

WorkerPool& WorkerPool::Shared() {
  static WorkerPool* pool = [] {
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return new WorkerPool(std::clamp(processors, 1, kMaxThreads) - 1);
  }();
  static StopAtExit stop_at_exit;
  return *pool;
}

WorkerPool::WorkerPool(int threads) {
  workers_.reserve(static_cast<size_t>(std::max(threads, 0)));
  for (int i = 0; i < threads; ++i)
    workers_.emplace_back([this] { Work(); });
}

void WorkerPool::Stop() {
  std::lock_guard<std::mutex> lock(run_mutex_);
  if (stopped_)
    return;
  stopped_ = true;
  stopping_.store(true, std::memory_order_relaxed);
  wake_.fetch_add(1);
  {
    std::lock_guard<std::mutex> sleep(sleep_mutex_);
  }
  sleep_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void WorkerPool::RunParts(int parts, Function function, const void* task) {
  if (parts <= 0)
    return;
  std::unique_lock<std::mutex> lock(run_mutex_, std::defer_lock);
  if (parts == 1 || workers_.empty() || t_inside_task || !lock.try_lock() || stopped_) {
    for (int part = 0; part < parts; ++part)
      function(task, part);
    return;
  }
  t_inside_task = true;
  function_ = function;
  task_ = task;
  parts_ = parts;
  finished_.store(0, std::memory_order_relaxed);
  const uint32_t generation = ++generation_;
  job_.store(Job(generation, parts), std::memory_order_release);
  wake_.fetch_add(1);
  // A thread counts itself asleep before it looks at |wake_| for the last
  // time, so one that missed the raise above is counted here.
  if (sleepers_.load() > 0) {
    {
      std::lock_guard<std::mutex> sleep(sleep_mutex_);
    }
    sleep_.notify_all();
  }
  TakeParts(generation);
  // What is left is in the hands of threads that took a part; a draw's
  // last parts are done within the spin unless a thread the system has
  // put aside holds one, for a time slice or more. Then the caller sleeps
  // until the last part is counted, rather than yielding, which on a busy
  // machine can keep it off its processor for a slice after that.
  const auto until = std::chrono::steady_clock::now() + kYieldTime;
  for (int spins = 0;; ++spins) {
    const int finished = finished_.load(std::memory_order_acquire);
    if (finished >= parts)
      break;
    if ((spins & 63) == 63 && std::chrono::steady_clock::now() > until) {
      finished_.wait(finished, std::memory_order_acquire);
      continue;
    }
    Pause();
  }
  t_inside_task = false;
}

void WorkerPool::TakeParts(uint32_t generation) {
  uint64_t job = job_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(job >> 32) != generation || static_cast<uint32_t>(job) == 0)
      return;
    if (!job_.compare_exchange_weak(job, job - 1, std::memory_order_acq_rel,
                                    std::memory_order_acquire))
      continue;
    // Read before the part is counted: once the last is, the caller may
    // go on to the next job.
    const int parts = parts_;
    function_(task_, static_cast<int>(static_cast<uint32_t>(job) - 1));
    // The caller may be asleep on the count once it has nothing to take.
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == parts)
      finished_.notify_all();
    job = job_.load(std::memory_order_acquire);
  }
}

void WorkerPool::Work() {
  t_inside_task = true;
  // The count as the pool was made, not as this thread first reads it: a
  // thread that starts late must still see the jobs, and the stop, raised
  // before it ran.
  uint32_t seen = 0;
  for (;;) {
    auto last = std::chrono::steady_clock::now();
    const auto spin_until = last + kSpinTime;
    const auto yield_until = spin_until + kYieldTime;
    for (int spins = 0; wake_.load(std::memory_order_acquire) == seen; ++spins) {
      if ((spins & 63) != 63) {
        Pause();
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      // A gap between two looks means the system took the processor away:
      // the machine has more work than processors, and a spinning thread
      // only takes time from the caller and from the parts.
      const bool put_aside = now - last > kPutAsideGap;
      last = now;
      if (now > yield_until || put_aside) {
        std::unique_lock<std::mutex> sleep(sleep_mutex_);
        sleepers_.fetch_add(1);
        sleep_.wait(sleep, [&] { return wake_.load() != seen; });
        sleepers_.fetch_sub(1);
        break;
      }
      if (now > spin_until)
        std::this_thread::yield();
    }
    seen = wake_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed))
      return;
    TakeParts(static_cast<uint32_t>(job_.load(std::memory_order_acquire) >> 32));
  }
}

}  // namespace swr
