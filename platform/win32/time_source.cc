#include "platform/win32/time_source.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace ovp {
namespace {

std::atomic<TimeSource*> g_source{nullptr};

// Held shared while a replaced source answers, so replacing it waits for the
// threads still inside it (a test's clock is destroyed right after). Never
// destroyed, as threads outlive main.
std::shared_mutex& SourceLock() {
  static auto* lock = new std::shared_mutex;
  return *lock;
}

// Never destroyed: threads that outlive main (timers, detached workers) add
// and remove observers while the process's statics are torn down at exit.
std::mutex& ObserverMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<int, std::function<void()>>& Observers() {
  static auto* observers = new std::map<int, std::function<void()>>;
  return *observers;
}
int g_next_observer = 1;

}  // namespace

TimeSource* SetTimeSourceForTesting(TimeSource* source) {
  std::unique_lock<std::shared_mutex> lock(SourceLock());
  return g_source.exchange(source);
}

bool IsTimeSourceReplaced() {
  return g_source.load() != nullptr;
}

int64_t MonotonicMicros() {
  if (g_source.load()) {
    std::shared_lock<std::shared_mutex> lock(SourceLock());
    if (TimeSource* s = g_source.load())
      return s->MonotonicMicros();
  }
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double WallSeconds() {
  if (g_source.load()) {
    std::shared_lock<std::shared_mutex> lock(SourceLock());
    if (TimeSource* s = g_source.load())
      return s->WallSeconds();
  }
  using namespace std::chrono;
  return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

int AddTimeObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(ObserverMutex());
  int id = g_next_observer++;
  Observers().emplace(id, std::move(observer));
  return id;
}

void RemoveTimeObserver(int id) {
  std::lock_guard<std::mutex> lock(ObserverMutex());
  Observers().erase(id);
}

void NotifyTimeChanged() {
  // Copied so an observer may add or remove observers.
  std::map<int, std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> lock(ObserverMutex());
    copy = Observers();
  }
  for (auto& [id, observer] : copy)
    observer();
}

}  // namespace ovp
