#pragma once

// A window for tests, made on the calling thread, whose procedure calls a
// handler of the test's choosing and records every message it gets.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/win32/user.h"

namespace ovtest {

class TestWindow {
 public:
  // |handler| answers a message; returning false passes it to the default
  // window procedure.
  using Handler = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

  explicit TestWindow(Handler handler = nullptr, HWND parent = nullptr, DWORD style = WS_POPUP);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The messages received so far, in order (any thread may ask).
  std::vector<UINT> messages();
  // Only the messages in [min, max].
  std::vector<UINT> messages_between(UINT min, UINT max);
  void set_handler(Handler handler);

  // The class's window procedure.
  static LRESULT Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:

  HWND hwnd_ = nullptr;
  std::mutex mutex_;
  Handler handler_;
  std::vector<UINT> messages_;
};

}  // namespace ovtest
