/*
 * Routes a window's messages to the listener of its WorkerWindow. Create registers the class if
 * needed and passes the binding as the creation parameter; WM_CREATE stores it in the window's
 * user data, where the window procedure finds it for later messages. Only the raw pointer is kept,
 * so the binding must stay at its address while the window exists.
 */
#include "src/core/app/worker_window.h"

#include "platform/win32/user.h"
#include "src/core/app/plugin_module.h"

namespace lumetra {
namespace {

constexpr char16_t kClassName[] = u"Orvella Worker Window";

LRESULT WorkerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return 0;
  }
  // Null for messages sent before WM_CREATE, such as WM_NCCREATE; those get default handling.
  auto* binding = reinterpret_cast<WorkerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (binding && binding->listener) {
    LRESULT result = 0;
    if (binding->listener->handleMessage(msg, wParam, lParam, &result))
      return result;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool WorkerWindow::RegisterWindowClass() {
  HINSTANCE module = GetPluginModuleHandle();
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(module, kClassName, &wc))
    return true;
  wc.cbSize = sizeof wc;
  wc.style = 0;
  wc.lpfnWndProc = WorkerWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = module;
  wc.hIcon = nullptr;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index passed as a brush must be raised by one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kClassName;
  // Two threads may race to register; the loser finds the winner's class.
  return RegisterClassExW(&wc) != 0 || GetClassInfoExW(module, kClassName, &wc);
}

bool WorkerWindow::Create(Listener* listener, HWND parent, WorkerWindow* binding) {
  // Set before the window exists, since messages can reach the listener while CreateWindowExW is
  // still running.
  binding->listener = listener;
  if (!RegisterWindowClass())
    return false;
  binding->hwnd = CreateWindowExW(0, kClassName, nullptr, parent ? WS_CHILD : WS_POPUP, 0, 0, 0, 0,
                                  parent, nullptr, GetPluginModuleHandle(), binding);
  return binding->hwnd != nullptr;
}

}  // namespace lumetra
