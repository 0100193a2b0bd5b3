#include "src/core/app/startup_trace.h"

#include <mutex>

namespace lumetra {

namespace {

struct Call {
  std::string name;
  std::thread::id thread;
};

// Both live as long as the process: the application thread's updaters may
// still note calls while the exit tears statics down.
std::mutex& TraceMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<Call>& Trace() {
  static auto* trace = new std::vector<Call>;
  return *trace;
}

}  // namespace

void NoteStartupCall(const char* name) {
  std::lock_guard<std::mutex> lock(TraceMutex());
  Trace().push_back({name, std::this_thread::get_id()});
}

std::vector<std::string> TakeStartupCalls(std::vector<std::thread::id>* threads) {
  std::vector<Call> calls;
  {
    std::lock_guard<std::mutex> lock(TraceMutex());
    calls.swap(Trace());
  }
  std::vector<std::string> names;
  if (threads)
    threads->clear();
  for (Call& call : calls) {
    names.push_back(std::move(call.name));
    if (threads)
      threads->push_back(call.thread);
  }
  return names;
}

}  // namespace lumetra
