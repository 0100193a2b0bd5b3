#pragma once

// Dialog boxes and the system's control classes. A dialog is made from a
// template (a dialog resource of a module, kept in code here as the
// module's resources would be) in dialog units of its font; it is a window
// of the system dialog class "#32770" whose class procedure (DefDlgProcW)
// hands every message to the dialog procedure first. DialogBoxParamW runs
// it modally on the calling thread: its owner is disabled meanwhile, and
// IsDialogMessageW gives the keys their dialog meaning (Escape is
// IDCANCEL, Enter presses the default or focused push button, Tab moves
// the focus among the WS_TABSTOP controls).
//
// The controls: "Button" (push buttons, the default one framed thicker,
// pressed by the mouse, the space bar or BM_CLICK) and "Static" (text
// wrapped at spaces, or an icon). Buttons made while an activation context
// naming the version 6 common controls is active (activation_context.h)
// also answer BCM_GETIDEALSIZE and draw the elevation shield after
// BCM_SETSHIELD; others answer neither, as older controls do.
//
// Without a display nobody can answer a dialog: DialogBoxParamW then fails
// (-1) unless a test has installed a responder, which is called inside the
// modal loop once the dialog is up and presses its buttons as a person
// would (BM_CLICK).
//
// Threading: a dialog and its controls belong to the thread that made
// them; the resource table and the responder may be used from any thread.

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_CENTER = 0x0800;

// Button and static styles, messages and notifications.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_ICON = 0x3;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BCM_GETIDEALSIZE = 0x1601;
constexpr UINT BCM_SETSHIELD = 0x160C;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr WORD DC_HASDEFID = 0x534B;

// Window data of a dialog.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LONG_PTR));
constexpr int DWLP_USER = static_cast<int>(2 * sizeof(LONG_PTR));

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND owner, DLGPROC proc,
                        LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
int GetDlgCtrlID(HWND control);
// Dialog units of |dialog|'s font to pixels, in place.
BOOL MapDialogRect(HWND dialog, RECT* rect);

namespace ovp {

// One control of a dialog template (dialog units).
struct DialogItemTemplate {
  std::u16string class_name;  // "Button", "Static"
  std::u16string text;        // for an SS_ICON static: the icon resource's name
  WORD id = 0;
  DWORD style = 0;  // WS_CHILD | WS_VISIBLE are added
  short x = 0, y = 0, cx = 0, cy = 0;
};

// A dialog resource: its style, place and size in dialog units, caption,
// font (with DS_SETFONT) and controls.
struct DialogTemplate {
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string caption;
  WORD point_size = 8;
  std::u16string face;
  std::vector<DialogItemTemplate> items;
};

// Records |dialog| as the dialog resource |id| of |module|, and |file| (an
// .ico) as its icon resource |name|.
void RegisterDialogResource(HMODULE module, WORD id, DialogTemplate dialog);
void RegisterIconResource(HMODULE module, const std::u16string& name, std::u16string file);

// DialogBoxParamW with a template at hand.
INT_PTR DialogBoxTemplate(const DialogTemplate& dialog, HMODULE module, HWND owner, DLGPROC proc,
                          LPARAM init);

// Called on the dialog's thread inside its modal loop once it is up.
// Returns the previous responder.
using DialogResponder = std::function<void(HWND dialog)>;
DialogResponder SetDialogResponder(DialogResponder responder);

// Whether |button| (a "Button") draws the shield, and is pressed now.
bool ButtonHasShield(HWND button);

}  // namespace ovp
