#pragma once

// Inside the platform layer only: the state behind message queues, windows,
// timers and kernel objects. One lock guards all of it; window procedures,
// hooks and timer procedures are always called with it released.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/user.h"

namespace ovp::internal {

struct ThreadState;

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadState> sender;
};

struct WindowTimer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  int64_t interval_us = 0;
  int64_t due_us = 0;
  TIMERPROC proc = nullptr;
};

struct Hook {
  HHOOK handle = nullptr;
  HOOKPROC proc = nullptr;
};

struct ThreadState {
  DWORD id = 0;
  std::condition_variable cv;
  bool has_queue = false;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  bool quit = false;
  int quit_code = 0;
  std::vector<WindowTimer> timers;
  UINT_PTR next_thread_timer_id = 1;
  std::vector<Hook> cbt_hooks;
  int in_send = 0;
  // Bumped whenever something arrives for the thread, so a waiter can tell a
  // real wake from a spurious one.
  uint64_t arrivals = 0;
  // Made when the thread first waits on a display connection too: every
  // wake-up also writes it, so one poll sleeps on both.
  int wake_fd = -1;
};

struct WindowClass {
  WNDCLASSEXW info{};
  std::u16string name;
  std::u16string menu_name;
  int windows = 0;
};

struct WindowRecord {
  HWND hwnd = nullptr;
  DWORD thread = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  LONG_PTR user_data = 0;
  std::vector<uint8_t> extra;
  HWND parent = nullptr;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  LONG_PTR id = 0;
  RECT rect{};
  bool needs_paint = false;
  bool destroying = false;
  // TrackMouseEvent asked for WM_MOUSELEAVE.
  bool track_leave = false;
  // The display said the pointer left and has not seen it over the window
  // since, so asking for the leave now is told at once.
  bool pointer_gone = false;
  std::u16string text;
};

std::mutex& Lock();

// The calling thread's state; |make_queue| gives the thread a message queue,
// as a first call into the windowing functions does on Windows.
std::shared_ptr<ThreadState> CurrentThread(bool make_queue = true);
// Under the lock.
ThreadState* FindThread(DWORD id);
WindowRecord* FindWindow(HWND hwnd);
std::map<HWND, WindowRecord>& Windows();
// Wakes every waiting thread (under the lock).
void WakeAll();
void Wake(ThreadState& thread);

// Waits on |thread|'s condition until woken or |deadline_us| of the platform
// clock passes (-1: no deadline). A thread that owns windows of a display
// back end sleeps on the display's connection at the same time, and the
// back end reads what arrives there. Spurious returns are possible; callers
// loop.
void WaitOn(std::unique_lock<std::mutex>& lock, ThreadState& thread, int64_t deadline_us);

// Calls the window procedure of |hwnd| on the calling thread (lock released);
// 0 when the window does not exist.
LRESULT CallProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Puts a message at the front of the queue of |hwnd|'s thread, so it is
// the next one taken (TranslateMessage's characters); false without a window.
bool PostNext(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posts a message of a display's input to |hwnd|'s thread, carrying
// |private_data| in MSG::lPrivate; false without a window.
bool PostInputMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD private_data);

// What a display reports of its own accord, applied to the table without
// going back to the display, the messages posted to the window's thread:
// the window was moved or sized (|rect| as the table keeps it: relative to
// the parent, to the screen for top-level windows); a top-level window was
// activated or lost activation to a window of another program (the focus,
// when inside it, is dropped with WM_KILLFOCUS).
void DisplayMovedWindow(HWND hwnd, const RECT& rect);
void DisplayActivated(HWND hwnd, bool active);

// Serves one sent message waiting for |self|; false when none waits.
bool ServeOneSent(std::unique_lock<std::mutex>& lock, ThreadState& self);

// Runs the thread's CBT hooks; true when one of them vetoes.
bool RunCbtHooks(int code, WPARAM wParam, LPARAM lParam);

// Forgets the timers of |hwnd| (under the lock).
void RemoveWindowTimers(ThreadState& thread, HWND hwnd);

// Destroys the windows of a thread that has ended, without calling them.
void DestroyThreadWindows(DWORD thread);

}  // namespace ovp::internal
