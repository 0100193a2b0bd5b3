#include "platform/win32/message_box.h"

#include <mutex>
#include <vector>

#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr char16_t kDialogClass[] = u"#32770";
constexpr char16_t kButtonClass[] = u"Button";
constexpr UINT CS_GLOBALCLASS = 0x4000;
// Sent to the box by its own loop to run the responder.
constexpr UINT kAskResponder = WM_USER + 0x7F00;

struct Box {
  MessageBoxInfo info;
  int result = 0;
  bool done = false;
  std::vector<int> buttons;
};

std::mutex& ResponderMutex() {
  static auto* m = new std::mutex();
  return *m;
}
MessageBoxResponder& Responder() {
  static auto* r = new MessageBoxResponder();
  return *r;
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return TRUE;
  }
  auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!box)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == kAskResponder) {
    MessageBoxResponder responder;
    {
      std::lock_guard<std::mutex> lock(ResponderMutex());
      responder = Responder();
    }
    if (responder)
      responder(box->info);
    else
      PressMessageBoxButton(hwnd, box->buttons.front());
    return 0;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    int id = LOWORD(wParam);
    if (id == IDHELP) {
      // Help asks the owner for help and leaves the box open.
      if (box->info.owner)
        SendMessageW(box->info.owner, WM_HELP, 0, 0);
      return 0;
    }
    box->result = id;
    box->done = true;
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterClasses() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = BoxProc;
    wc.lpszClassName = kDialogClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = kButtonClass;
    RegisterClassExW(&wc);
    return true;
  }();
  (void)registered;
}

std::vector<int> ButtonsFor(UINT type) {
  std::vector<int> ids;
  switch (type & 0xF) {
    case MB_OKCANCEL:
      ids = {IDOK, IDCANCEL};
      break;
    case MB_YESNO:
      ids = {IDYES, IDNO};
      break;
    default:
      ids = {IDOK};
  }
  if (type & MB_HELP)
    ids.push_back(IDHELP);
  return ids;
}

}  // namespace

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard<std::mutex> lock(ResponderMutex());
  std::swap(responder, Responder());
  return responder;
}

bool PressMessageBoxButton(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  if (!button)
    return false;
  SendMessageW(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  return true;
}

}  // namespace ovp

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  ovp::RegisterClasses();
  ovp::Box box;
  box.info.owner = owner;
  box.info.text = text ? text : u"";
  box.info.caption = caption ? caption : u"Error";
  box.info.type = type;
  box.buttons = ovp::ButtonsFor(type);
  HWND hwnd = CreateWindowExW(0, ovp::kDialogClass, box.info.caption.c_str(), WS_POPUP | WS_CAPTION,
                              0, 0, 0, 0, owner, nullptr, nullptr, &box);
  if (!hwnd)
    return 0;
  box.info.box = hwnd;
  for (int id : box.buttons) {
    CreateWindowExW(0, ovp::kButtonClass, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                    hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  PostMessageW(hwnd, ovp::kAskResponder, 0, 0);
  ovp::RunModalLoop([&] { return box.done || !IsWindow(hwnd); });
  if (IsWindow(hwnd))
    DestroyWindow(hwnd);
  return box.result;
}
