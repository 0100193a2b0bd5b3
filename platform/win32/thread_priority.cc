#include "platform/win32/thread_priority.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/win32/sync.h"

namespace {

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
constexpr int kHighestNice = -20;

int ThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}

// The nice value every thread starts with: the process's own at first use.
int NormalNice() {
  static const int normal = [] {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    return errno ? 0 : nice;
  }();
  return normal;
}

// The lowest nice value the limit lets an unprivileged thread take.
int LimitNice() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return kHighestNice;
  const long lowest = 20 - static_cast<long>(limit.rlim_cur);
  return lowest < kHighestNice ? kHighestNice : static_cast<int>(lowest);
}

bool SetNice(int nice) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()), nice) == 0;
}

}  // namespace

HANDLE GetCurrentThread() {
  return kCurrentThread;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread != kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const int normal = NormalNice();
  switch (priority) {
    case THREAD_PRIORITY_NORMAL:
      if (SetNice(normal))
        return TRUE;
      break;
    case THREAD_PRIORITY_TIME_CRITICAL:
      // With the right to raise priorities the top; else as high as allowed.
      if (SetNice(kHighestNice))
        return TRUE;
      if (LimitNice() < normal && SetNice(LimitNice()))
        return TRUE;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread != kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()));
  if (errno)
    return THREAD_PRIORITY_ERROR_RETURN;
  return nice < NormalNice() ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL;
}

namespace ovp {

bool CanRaiseThreadPriority() {
  // A thread raised one step and put back shows whether raising works.
  errno = 0;
  const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()));
  if (errno || before <= kHighestNice)
    return false;
  const bool raised = SetNice(before - 1);
  SetNice(before);
  return raised;
}

}  // namespace ovp
