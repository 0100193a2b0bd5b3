/*
 * Starts detached threads that run a function between COM setup and teardown. The record's
 * ownership passes with the start: the new thread frees it once the function returns, and a failed
 * start frees it at once.
 */
#include "src/core/app/thread_trampoline.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/com/apartment.h"

namespace lumetra {

unsigned ThreadTrampoline(ThreadStartRecord* record) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  record->function(record->argument);
  delete record;
  CoUninitialize();
  return 0;
}

namespace {

std::atomic<int> g_refused_starts{0};

// Takes one refusal when tests asked for some.
bool TakeRefusal() {
  int left = g_refused_starts.load();
  // A failed exchange reloads left, so the loop tests the current count again; a count of 1
  // refuses just one of two simultaneous starts.
  while (left > 0 && !g_refused_starts.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace

void RefuseThreadStartsForTesting(int count) {
  g_refused_starts.store(count);
}

bool StartTrampolineThread(ThreadStartRecord* record) {
  if (TakeRefusal()) {
    delete record;
    return false;
  }
  try {
    std::thread(ThreadTrampoline, record).detach();
    return true;
  } catch (const std::system_error&) {
    delete record;
    return false;
  }
}

bool StartDetachedThread(void (*function)(void*), void* argument) {
  return StartTrampolineThread(new ThreadStartRecord{function, argument});
}

}  // namespace lumetra
