/*
 * Answers a message box without a user. MessageBoxW lays out a dialog and runs it with BoxProc,
 * which on WM_INITDIALOG posts itself a message; when the loop delivers that, the installed
 * responder is called, or the first button is pressed if there is none. A press arrives as
 * WM_COMMAND and ends the dialog with the button's id, which MessageBoxW returns. The responder is
 * shared by all threads and guarded by a mutex.
 */
#include "platform/win32/message_box.h"

#include <mutex>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

// Sent to the box by its own loop to run the responder.
constexpr UINT kAskResponder = WM_USER + 0x7F00;
// The box's size in dialog units: one line of text above a row of buttons.
constexpr short kBoxWidth = 240;
constexpr short kBoxHeight = 62;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;

// Lives on MessageBoxW's stack; BoxProc reaches it through DWLP_USER. ButtonsFor gives at least
// one id, so buttons.front() is valid.
struct Box {
  MessageBoxInfo info;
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

const char16_t* ButtonText(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDYES: return u"Yes";
    case IDNO: return u"No";
    case IDHELP: return u"Help";
  }
  return u"";
}

INT_PTR BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* box = reinterpret_cast<Box*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    box->info.box = hwnd;
    // Posted, not called, so that the responder runs from the loop after WM_INITDIALOG has
    // returned.
    PostMessageW(hwnd, kAskResponder, 0, 0);
    return FALSE;
  }
  auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!box)
    return FALSE;
  if (msg == kAskResponder) {
    // The responder is copied under the lock and called outside it, so it may install another
    // responder or open a second box without deadlocking.
    MessageBoxResponder responder;
    {
      std::lock_guard<std::mutex> lock(ResponderMutex());
      responder = Responder();
    }
    if (responder)
      responder(box->info);
    else
      PressMessageBoxButton(hwnd, box->buttons.front());
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    int id = LOWORD(wParam);
    if (id == IDHELP) {
      // Help asks the owner for help and leaves the box open.
      if (box->info.owner)
        SendMessageW(box->info.owner, WM_HELP, 0, 0);
      return TRUE;
    }
    EndDialog(hwnd, id);
    return TRUE;
  }
  return FALSE;
}

std::vector<int> ButtonsFor(UINT type) {
  std::vector<int> ids;
  // The low four bits choose the set: MB_YESNO | MB_HELP is 0x4004, which gives 4 here and so Yes
  // and No, with Help added below. Sets not listed get OK alone.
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
  ovp::Box box;
  box.info.owner = owner;
  box.info.text = text ? text : u"";
  box.info.caption = caption ? caption : u"Error";
  box.info.type = type;
  box.buttons = ovp::ButtonsFor(type);
  // A dialog of the system's class, never shown: its answer comes from the
  // responder, or its first button.
  ovp::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_CENTER;
  dialog.cx = ovp::kBoxWidth;
  dialog.cy = ovp::kBoxHeight;
  dialog.caption = box.info.caption;
  dialog.face = u"MS Shell Dlg";
  dialog.items.push_back({u"Static", box.info.text, 0xFFFF, 0, 8, 8, ovp::kBoxWidth - 16, 24});
  // Places the row so that it ends 8 units from the right edge. Two buttons start at 240 - 8 - 108
  // + 4 = 128 and at 182, and the second ends at 232.
  short x = static_cast<short>(ovp::kBoxWidth - 8 -
                               box.buttons.size() * (ovp::kButtonWidth + 4) + 4);
  for (int id : box.buttons) {
    dialog.items.push_back({u"Button", ovp::ButtonText(id), static_cast<WORD>(id),
                            WS_TABSTOP | (id == box.buttons.front() ? BS_DEFPUSHBUTTON : 0), x,
                            40, ovp::kButtonWidth, ovp::kButtonHeight});
    x = static_cast<short>(x + ovp::kButtonWidth + 4);
  }
  const INT_PTR result = ovp::RunDialog(dialog, nullptr, owner, &ovp::BoxProc,
                                        reinterpret_cast<LPARAM>(&box), false);
  // A negative result becomes 0, which is no button's id.
  return result < 0 ? 0 : static_cast<int>(result);
}
