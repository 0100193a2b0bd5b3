/*
 * Creates a real window whose messages are logged and offered to a replaceable handler, with the
 * default procedure answering what the handler declines. The object's address travels through the
 * creation parameter into the window's user data, where the procedure finds it again.
 */
#include "tests/support/test_window.h"

namespace ovtest {
namespace {

constexpr char16_t kClass[] = u"OrvellaTestWindow";

void RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TestWindow::Procedure;
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

TestWindow::TestWindow(Handler handler, HWND parent, DWORD style) : handler_(std::move(handler)) {
  RegisterOnce();
  hwnd_ = CreateWindowExW(0, kClass, u"", style, 0, 0, 0, 0, parent, nullptr, nullptr, this);
}

TestWindow::~TestWindow() {
  if (IsWindow(hwnd_)) {
    // With the pointer cleared, messages sent during destruction go straight to the default
    // procedure and reach neither the handler nor the log.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

LRESULT TestWindow::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages that arrive before WM_NCCREATE find no pointer yet and get default handling,
  // unlogged.
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Called from a copy after the lock is released, because a handler may call messages() or
  // set_handler(), or cause nested messages, and the mutex is not recursive.
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->messages_.push_back(msg);
    handler = self->handler_;
  }
  LRESULT result = 0;
  if (handler && handler(msg, wParam, lParam, &result))
    return result;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::vector<UINT> TestWindow::messages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<UINT> TestWindow::messages_between(UINT min, UINT max) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<UINT> out;
  for (UINT m : messages_) {
    if (m >= min && m <= max)
      out.push_back(m);
  }
  return out;
}

void TestWindow::set_handler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

}  // namespace ovtest
