#pragma once

// A modal message box: a dialog window of class "#32770" with one button
// window per answer, created on the calling thread (so the thread's CBT hooks
// see it), run in a modal loop until a button is pressed. Headless, nobody
// presses: a responder that the test installs answers it, or else the
// default (first) button is pressed at once.

#include <functional>
#include <string>

#include "platform/win32/win_types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_HELP = 0x00004000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;
constexpr WORD BN_CLICKED = 0;
constexpr UINT WM_HELP = 0x0053;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace ovp {

struct MessageBoxInfo {
  HWND box = nullptr;
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
};

// Called on the box's thread, inside its modal loop, once the box is up.
// Returns the previous responder.
using MessageBoxResponder = std::function<void(const MessageBoxInfo&)>;
MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder);

// Presses a button of an open box as a click would: the box gets WM_COMMAND
// with the button's id and BN_CLICKED. False when the box has no such button.
bool PressMessageBoxButton(HWND box, int id);

}  // namespace ovp
