/*
 * Blocks a tab thread on one event while still pumping its messages. WaitForAnswer alternates
 * between waiting for the event or new input and emptying the message queue, until the event fires
 * or the deadline passes. What it held back goes back to the thread on both ways out of the loop.
 */
#include "src/ie/cross_thread_wait.h"

#include <vector>

#include "platform/win32/sync.h"
#include "platform/win32/time_source.h"
#include "platform/win32/user.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/thread_queue_worker.h"

namespace lumetra {

CrossThreadAnswer::CrossThreadAnswer() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CrossThreadAnswer::~CrossThreadAnswer() {
  if (event)
    CloseHandle(event);
}

void CrossThreadAnswer::Signal() {
  if (event)
    SetEvent(event);
}

bool WaitForAnswer(CrossThreadAnswer& answer, ThreadQueueWorker* held_queue, DWORD timeout_ms) {
  if (!answer.event)
    return false;
  const HWND held_window = held_queue ? held_queue->window_handle() : nullptr;
  const int64_t deadline = ovp::MonotonicMicros() + static_cast<int64_t>(timeout_ms) * 1000;
  bool swallowed_wake = false;
  bool answered = false;
  // Thread messages belong to the thread's own loop, as in the platform's
  // modal loops: they are queued again once the wait is over.
  std::vector<MSG> thread_messages;
  for (;;) {
    const int64_t left = deadline - ovp::MonotonicMicros();
    if (left <= 0)
      break;
    // Rounds up to whole milliseconds: 1500 microseconds left give 2, and 1 gives 1, where plain
    // division would give 0 and spin until the deadline.
    const DWORD wait_ms = static_cast<DWORD>((left + 999) / 1000);
    const DWORD woke = MsgWaitForMultipleObjects(1, &answer.event, FALSE, wait_ms, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) {
      answered = true;
      break;
    }
    if (woke != WAIT_OBJECT_0 + 1)
      continue;  // timed out: the loop's deadline decides
    MSG msg;
    // The queue is emptied before the next wait, because MsgWaitForMultipleObjects does not report
    // input that an earlier peek already saw.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (held_window && msg.hwnd == held_window && msg.message == WM_APP_PROCESSWORKITEMS) {
        swallowed_wake = true;
        continue;
      }
      if (!msg.hwnd) {
        thread_messages.push_back(msg);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  for (const MSG& msg : thread_messages)
    PostThreadMessageW(GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
  // Set only when held_window was not null, so held_queue is not null here.
  if (swallowed_wake)
    held_queue->WakeUp();
  return answered;
}

}  // namespace lumetra
