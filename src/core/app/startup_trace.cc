#include "src/core/app/startup_trace.h"

#include <mutex>

namespace lumetra {

namespace {

std::mutex& TraceMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

}  // namespace

void NoteStartupCall(const char* name) {
  std::lock_guard<std::mutex> lock(TraceMutex());
  Trace().push_back(name);
}

std::vector<std::string> TakeStartupCalls() {
  std::lock_guard<std::mutex> lock(TraceMutex());
  std::vector<std::string> calls;
  calls.swap(Trace());
  return calls;
}

}  // namespace lumetra
