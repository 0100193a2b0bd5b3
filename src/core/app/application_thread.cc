/*
 * Keeps the application thread's id in one atomic and aborts the process when checked code runs on
 * another thread. Any thread may read the id while the host sets it, since the store and load are
 * a release and acquire pair.
 */
#include "src/core/app/application_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#else
#include <execinfo.h>
#endif

#include "platform/win32/sync.h"

namespace lumetra {
namespace {

std::atomic<DWORD> application_thread{0};

}  // namespace

void SetApplicationThread(DWORD thread_id) {
  application_thread.store(thread_id, std::memory_order_release);
}

DWORD ApplicationThreadId() {
  return application_thread.load(std::memory_order_acquire);
}

void CheckOnApplicationThread(const char* function) {
  const DWORD app = ApplicationThreadId();
  const DWORD current = GetCurrentThreadId();
  if (app == 0 || app == current)
    return;
  std::fprintf(stderr,
               "DCHECK_ON_APPLICATION_THREAD failed in %s: called on thread %lu, "
               "the application thread is %lu\n",
               function, static_cast<unsigned long>(current), static_cast<unsigned long>(app));
  // The caller's stack says which path reached here from the wrong thread.
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_print_stack_trace();
#else
  void* frames[64];
  // Writes the symbols straight to descriptor 2, standard error, without allocating memory for
  // them.
  backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
#endif
  std::fflush(stderr);
  std::abort();
}

}  // namespace lumetra
