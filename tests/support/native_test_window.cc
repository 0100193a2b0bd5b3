#include "tests/support/native_test_window.h"

#include <chrono>

#include "tests/support/wait_deadline.h"

namespace ovtest {

NativeTestWindow::NativeTestWindow(lumetra::WindowController* controller, lumetra::RendererKind kind,
                                   std::atomic<int>* deletions)
    : lumetra::WindowWin(controller), kind_(kind), deletions_(deletions) {}

NativeTestWindow::~NativeTestWindow() {
  if (deletions_)
    ++*deletions_;
}

bool NativeTestWindow::BeginFrame() {
  ++begin_frames;
  return true;
}

LRESULT NativeTestWindow::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = lumetra::WindowWin::HandleMessage(hwnd, msg, wParam, lParam);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++handled_;
    messages_.push_back(msg);
  }
  changed_.notify_all();
  return result;
}

int NativeTestWindow::handled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handled_;
}

bool NativeTestWindow::WaitForMoreThan(int seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, kWaitDeadline, [&] { return handled_ > seen; });
}

std::vector<UINT> NativeTestWindow::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

}  // namespace ovtest
