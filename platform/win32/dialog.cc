/*
 * Runs modal dialogs built from templates, and routes their messages and keys. DialogBoxParamW
 * copies a registered template and hands it on to RunDialog, which creates the window and its
 * controls, sends WM_INITDIALOG and loops until EndDialog marks the dialog's record as ended. That
 * record lives on RunDialog's stack and is reached through a pointer in the window's data, so it
 * is there only while RunDialog is running. Inside the loop IsDialogMessageW turns keys into
 * commands, and DefDlgProcW offers messages to the dialog procedure before applying the defaults.
 * Templates, icon names and the responder sit in one table behind a mutex, which is released
 * before any dialog code runs.
 */
#include "platform/win32/dialog.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/message_box.h"
#include "platform/win32/monitor.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "platform/win32/window_backend.h"
#include "platform/win32/window_painter.h"

namespace ovp {
namespace {

constexpr char16_t kDialogClass[] = u"#32770";
constexpr UINT CS_GLOBALCLASS = 0x4000;
// The dialog's window data: the three of the platform, then our record.
constexpr int kRecordOffset = static_cast<int>(3 * sizeof(LONG_PTR));
// Four pointer-sized slots: DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER and the record pointer. With
// 8-byte pointers the record is at offset 24 of 32 bytes.
constexpr int kDialogExtraBytes = static_cast<int>(4 * sizeof(LONG_PTR));
// Sent by the dialog's own loop to run the responder.
constexpr UINT kAskResponder = WM_USER + 0x7F02;
// Dialog units of a font with neither measure (no UI font to be had).
constexpr int kFallbackBaseX = 6;
constexpr int kFallbackBaseY = 13;

// What one modal run shares with the functions that are given just its window. EndDialog writes
// the result and the flag, RunDialog's loop polls the flag, and MapDialogRect reads the base
// units.
struct DialogRecord {
  INT_PTR result = 0;
  bool ended = false;
  HFONT font = nullptr;  // owned; null: the stock GUI font
  int base_x = kFallbackBaseX;
  int base_y = kFallbackBaseY;
};

// The mutex guards the three members below it. Both maps are keyed by module as well, so two
// modules can use the same id or name.
struct Resources {
  std::mutex lock;
  std::map<std::pair<HMODULE, WORD>, DialogTemplate> dialogs;
  std::map<std::pair<HMODULE, std::u16string>, std::u16string> icons;
  DialogResponder responder;
};

// Made on first use and not deleted, so the table stays valid for code that runs during static
// destruction.
Resources& Table() {
  static auto* table = new Resources;
  return *table;
}

// Null while the window is still being created, and again once RunDialog has cleared the slot
// before destroying it. Callers have to test for that.
DialogRecord* RecordOf(HWND dialog) {
  return reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(dialog, kRecordOffset));
}

// Null until RunDialog has made the controls; messages that arrive before then get the default
// handling.
DLGPROC ProcOf(HWND dialog) {
  return reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
}

// value * numerator / denominator, with half the denominator added to round. At a base width of 6,
// 50 horizontal units are (300 + 2) / 4 = 75 pixels. The product is taken in 64 bits so it can't
// overflow an int.
int Scale(int value, int numerator, int denominator) {
  return static_cast<int>((static_cast<int64_t>(value) * numerator + denominator / 2) /
                          denominator);
}

// An exact comparison, case included, unlike IsSystemClassName. The buffer starts zeroed, so a
// class name that can't be read compares as empty.
bool IsClass(HWND hwnd, const char16_t* name) {
  char16_t buffer[32] = {};
  GetClassNameW(hwnd, buffer, 32);
  return std::u16string(buffer) == name;
}

bool IsPushButton(HWND hwnd) {
  return hwnd && IsClass(hwnd, u"Button");
}

// The dialog's controls, in the order they were made.
std::vector<HWND> Controls(HWND dialog) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    found.push_back(child);
  return found;
}

// The first control whose low four style bits say BS_DEFPUSHBUTTON. The class has to be tested as
// well, because a Static with SS_CENTER has the same value, 1, in those bits.
HWND DefaultButton(HWND dialog) {
  for (HWND control : Controls(dialog)) {
    if (IsPushButton(control) &&
        (static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & 0xF) == BS_DEFPUSHBUTTON)
      return control;
  }
  return nullptr;
}

// The next (or previous) control with WS_TABSTOP after |from|, round.
HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  // Hidden and disabled controls are left out, so Tab steps over them. The list is rebuilt on each
  // call and follows changes made while the dialog is up.
  std::vector<HWND> stops;
  for (HWND control : Controls(dialog)) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
      stops.push_back(control);
  }
  if (stops.empty())
    return nullptr;
  auto at = std::find(stops.begin(), stops.end(), from);
  // The focus is on no tab stop, or nowhere: start from the end that the direction implies.
  if (at == stops.end())
    return backwards ? stops.back() : stops.front();
  const size_t i = static_cast<size_t>(at - stops.begin());
  // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero: going
  // back from 0 among three stops gives (0 + 3 - 1) % 3 = 2.
  return backwards ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

// A focused push button of this dialog wins over the default one. With neither, the id comes from
// DM_GETDEFID, which a dialog procedure may answer itself, and failing that is IDOK. The result is
// sent as an ordinary click, with a null window when there is no button.
void PressDefault(HWND dialog) {
  HWND focus = GetFocus();
  HWND target = IsPushButton(focus) && GetParent(focus) == dialog ? focus : DefaultButton(dialog);
  const LRESULT defid = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  const WORD id = target ? static_cast<WORD>(GetDlgCtrlID(target))
                         : (HIWORD(defid) == DC_HASDEFID ? LOWORD(defid) : IDOK);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(target));
}

LRESULT DialogClassProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcW(dialog, msg, wParam, lParam);
}

void RegisterDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.cbWndExtra = kDialogExtraBytes;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpfnWndProc = DialogClassProc;
    wc.lpszClassName = kDialogClass;
    RegisterClassExW(&wc);
  });
}

// The dialog's place: centred in the work area of its owner's monitor, or
// at its template place inside the owner (on the screen without one).
RECT PlaceDialog(const DialogTemplate& dialog, HWND owner, int width, int height,
                 const DialogRecord& record) {
  // DS_CENTER ignores the template's x and y. On a work area from 0 to 1920, a width of 300 gives
  // x = 810.
  if (dialog.style & DS_CENTER) {
    HMONITOR monitor = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& work = info.rcWork;
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    return RECT{x, y, x + width, y + height};
  }
  // Four horizontal units make one base width and eight vertical units one base height, hence the
  // two divisors.
  POINT at{Scale(dialog.x, record.base_x, 4), Scale(dialog.y, record.base_y, 8)};
  if (owner)
    ClientToScreen(owner, &at);
  return RECT{at.x, at.y, at.x + width, at.y + height};
}

}  // namespace

void RegisterSystemClasses() {
  RegisterDialogClass();
  RegisterControlClasses();
}

bool IsSystemClassName(const std::u16string& name) {
  auto same = [&name](const char16_t* other) {
    const std::u16string b(other);
    // The lengths are compared first because std::equal reads as many characters from the second
    // string as the first one has. Case is folded for A to Z alone.
    return name.size() == b.size() &&
           std::equal(name.begin(), name.end(), b.begin(), [](char16_t x, char16_t y) {
             auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
             return lower(x) == lower(y);
           });
  };
  return same(kDialogClass) || same(u"Button") || same(u"Static");
}

// Registering the same module and id again replaces the earlier template. A dialog already running
// keeps its own copy.
void RegisterDialogResource(HMODULE module, WORD id, DialogTemplate dialog) {
  Resources& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  table.dialogs[{module, id}] = std::move(dialog);
}

void RegisterIconResource(HMODULE module, const std::u16string& name, std::u16string file) {
  Resources& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  table.icons[{module, name}] = std::move(file);
}

std::u16string IconResourceFile(HINSTANCE module, const std::u16string& name) {
  Resources& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.icons.find({module, name});
  return it == table.icons.end() ? std::u16string() : it->second;
}

// After the swap the parameter holds the old responder, which goes back to the caller so it can be
// restored later. An empty function removes the current one.
DialogResponder SetDialogResponder(DialogResponder responder) {
  Resources& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  std::swap(responder, table.responder);
  return responder;
}

INT_PTR DialogBoxTemplate(const DialogTemplate& dialog, HMODULE module, HWND owner, DLGPROC proc,
                          LPARAM init) {
  return RunDialog(dialog, module, owner, proc, init, true);
}

// Blocks until the dialog has ended. Returns the value given to EndDialog, or -1 when the dialog
// couldn't be shown or made, or its window went away without EndDialog.
INT_PTR RunDialog(const DialogTemplate& dialog, HMODULE module, HWND owner, DLGPROC proc,
                  LPARAM init, bool for_a_person) {
  RegisterSystemClasses();
  DialogResponder responder;
  // Left empty for a message box, which is therefore not blocked by a missing display and gets no
  // kAskResponder message.
  if (for_a_person) {
    Resources& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    responder = table.responder;
  }
  // Nobody could see it, let alone answer it.
  if (for_a_person && !GetWindowBackend().ShowsPixels() && !responder) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  DialogRecord record;
  if (dialog.style & DS_SETFONT) {
    LOGFONTW font{};
    // Points to pixels at 96 per inch: 8 points are (768 + 36) / 72 = 11. The minus sign asks for
    // a character height rather than a cell height.
    font.lfHeight = -Scale(dialog.point_size, 96, 72);
    font.lfWeight = FW_NORMAL;
    // At most 31 characters, leaving the last of the 32 in the zeroed array as the terminator.
    std::copy_n(dialog.face.c_str(), std::min<size_t>(dialog.face.size(), 31), font.lfFaceName);
    record.font = CreateFontIndirectW(&font);
  }
  const FontMetrics metrics = UiFontMetrics(FontPixelSize(record.font));
  if (metrics.average_width > 0 && metrics.height > 0) {
    record.base_x = metrics.average_width;
    record.base_y = metrics.height;
  }
  const int width = Scale(dialog.cx, record.base_x, 4);
  const int height = Scale(dialog.cy, record.base_y, 8);
  const RECT place = PlaceDialog(dialog, owner, width, height, record);
  // Created hidden whatever the template says, so that the controls and WM_INITDIALOG are done
  // before anything appears. WS_VISIBLE is honoured further down.
  HWND hwnd = CreateWindowExW(0, kDialogClass, dialog.caption.c_str(), dialog.style & ~WS_VISIBLE,
                              place.left, place.top, width, height, owner, nullptr, module,
                              nullptr);
  if (!hwnd) {
    if (record.font)
      DeleteObject(record.font);
    return -1;
  }
  // Has to be in place before WM_INITDIALOG, whose handler may call MapDialogRect or EndDialog;
  // without the record both return FALSE.
  SetWindowLongPtrW(hwnd, kRecordOffset, reinterpret_cast<LONG_PTR>(&record));
  HWND first_stop = nullptr;
  for (const DialogItemTemplate& item : dialog.items) {
    const DWORD style = item.style | WS_CHILD | WS_VISIBLE;
    HWND control = CreateWindowExW(
        0, item.class_name.c_str(), item.text.c_str(), style, Scale(item.x, record.base_x, 4),
        Scale(item.y, record.base_y, 8), Scale(item.cx, record.base_x, 4),
        Scale(item.cy, record.base_y, 8), hwnd,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), module, nullptr);
    // A control that can't be made is left out and the rest of the dialog goes on, so code using
    // its id must cope with GetDlgItem finding nothing.
    if (!control)
      continue;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(record.font), FALSE);
    if (!first_stop && (style & WS_TABSTOP))
      first_stop = control;
  }
  // Set after the controls exist, so the procedure can look them up from its first message, which
  // is the WM_SETFONT below and not WM_INITDIALOG.
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(record.font), FALSE);
  // A nonzero answer leaves the focus to us. A procedure that has set the focus itself returns
  // FALSE to keep it.
  if (SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first_stop), init) && first_stop)
    SetFocus(first_stop);
  // Remembered so that an owner which was already disabled, perhaps by another dialog, isn't
  // enabled at the end.
  const bool owner_enabled = owner && IsWindowEnabled(owner);
  // EndDialog may have been called during WM_INITDIALOG; the dialog is then neither shown nor
  // looped, and its result is returned straight away.
  if (!record.ended) {
    if (dialog.style & WS_VISIBLE) {
      ShowWindow(hwnd, SW_SHOWNORMAL);
      UpdateWindow(hwnd);
    }
    if (owner_enabled)
      EnableWindow(owner, FALSE);
    // Posted rather than sent, so the responder runs from inside the loop started below.
    if (responder)
      PostMessageW(hwnd, kAskResponder, 0, 0);
    // The window test ends the loop if something destroys the dialog directly, since the ended
    // flag would then stay false.
    RunModalLoop([&] { return record.ended || !IsWindow(hwnd); },
                 [hwnd](MSG* msg) { return IsDialogMessageW(hwnd, msg) != FALSE; });
  }
  // The owner is enabled again before the dialog goes, so it takes the
  // activation back.
  if (owner_enabled)
    EnableWindow(owner, TRUE);
  if (IsWindow(hwnd)) {
    // Cleared first, so messages sent during destruction don't find the record: EndDialog then
    // fails and WM_GETFONT answers null.
    SetWindowLongPtrW(hwnd, kRecordOffset, 0);
    DestroyWindow(hwnd);
  }
  // Deleted after the window, because the controls were given this font and may use it for as long
  // as they exist.
  if (record.font)
    DeleteObject(record.font);
  return record.ended ? record.result : -1;
}

}  // namespace ovp

// Finds templates by integer id. The number is carried in the pointer itself, as MAKEINTRESOURCE
// does, so |template_name| isn't dereferenced.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND owner, DLGPROC proc,
                        LPARAM init) {
  const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(template_name));
  ovp::DialogTemplate dialog;
  {
    ovp::Resources& table = ovp::Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.dialogs.find({instance, id});
    // A value above 0xFFFF is a real string pointer and is refused. Without this test the cast to
    // WORD would cut 0x10065 down to 0x65 and could find an unrelated dialog.
    if (reinterpret_cast<uintptr_t>(template_name) > 0xFFFF || it == table.dialogs.end()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return -1;
    }
    // Copied so the lock can be dropped before the dialog runs. RunDialog takes the same mutex,
    // which isn't recursive, and other threads would be held up for as long as the dialog was
    // open.
    dialog = it->second;
  }
  return ovp::DialogBoxTemplate(dialog, instance, owner, proc, init);
}

// Records the answer and returns at once; the caller's code goes on running and RunDialog does the
// destroying. If it is called twice before the loop looks, the later result stands.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  ovp::DialogRecord* record = ovp::RecordOf(dialog);
  if (!record)
    return FALSE;
  record->result = result;
  record->ended = true;
  // Hidden at once; destroyed when its loop ends.
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Taken before the dialog procedure is asked, so the procedure doesn't see this private message.
  // The responder is read afresh and called with the lock released, which lets it replace itself
  // or open another dialog.
  if (msg == ovp::kAskResponder) {
    ovp::DialogResponder responder;
    {
      ovp::Resources& table = ovp::Table();
      std::lock_guard<std::mutex> hold(table.lock);
      responder = table.responder;
    }
    if (responder)
      responder(dialog);
    return 0;
  }
  if (DLGPROC proc = ovp::ProcOf(dialog)) {
    // Reset so that an earlier message's result can't leak into this one. A procedure that returns
    // nonzero without setting DWLP_MSGRESULT answers 0.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(dialog, msg, wParam, lParam);
    // These answer with the procedure's own result.
    if (msg == WM_INITDIALOG)
      return handled;
    if (handled)
      return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
  }
  switch (msg) {
    // Reached with no procedure or one that returned 0; but the latter has already been answered
    // above, so this TRUE serves a dialog without a procedure and lets RunDialog set the focus.
    case WM_INITDIALOG:
      return TRUE;
    case WM_SETFONT:
      return 0;
    case WM_GETFONT: {
      ovp::DialogRecord* record = ovp::RecordOf(dialog);
      return reinterpret_cast<LRESULT>(record ? record->font : nullptr);
    }
    case WM_PAINT:
      ovp::PaintWindow(dialog, ovp::kDialogFace);
      return 0;
    // Reports the background as dealt with; the face colour is given to PaintWindow in WM_PAINT.
    case WM_ERASEBKGND:
      return 1;
    // Closing is only a request here: it becomes IDCANCEL, and the dialog stays up unless its
    // procedure answers that with EndDialog.
    case WM_CLOSE:
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return 0;
    // With lParam set, wParam is the control to focus; otherwise a nonzero wParam means backwards.
    // Windows outside the dialog are ignored.
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : ovp::NextTabStop(dialog, GetFocus(), wParam != 0);
      if (target && IsChild(dialog, target))
        SetFocus(target);
      return 0;
    }
    // The id goes in the low word and DC_HASDEFID in the high one, so id 1 gives 0x534B0001. Zero
    // means there is no default button.
    case DM_GETDEFID: {
      HWND button = ovp::DefaultButton(dialog);
      return button ? MAKELPARAM(static_cast<WORD>(GetDlgCtrlID(button)), DC_HASDEFID) : 0;
    }
  }
  return DefWindowProcW(dialog, msg, wParam, lParam);
}

// FALSE means the message belongs to some other window and was left alone. TRUE means it has been
// dealt with, dispatching included, so the caller must not dispatch it again.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
    return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
      // These keys are taken before the focused control can see them. Other keys fall through to
      // be translated and dispatched as usual.
      switch (msg->wParam) {
        case VK_ESCAPE:
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
          return TRUE;
        case VK_RETURN:
          ovp::PressDefault(dialog);
          return TRUE;
        case VK_TAB:
          // The high bit of GetKeyState says Shift is down, which turns the step backwards. The
          // FALSE in lParam makes wParam a direction and not a window.
          SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, FALSE);
          return TRUE;
      }
      break;
    case WM_CHAR:
      // The characters of the keys above are theirs too.
      if (msg->wParam == u'\x1b' || msg->wParam == u'\r' || msg->wParam == u'\t')
        return TRUE;
      break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  if (!control || !SetWindowTextW(control, text))
    return FALSE;
  // Asks for a repaint so the new text shows; a failed change returns before this.
  InvalidateRect(control, nullptr, TRUE);
  return TRUE;
}

// The id is the one RunDialog passed in the menu argument of CreateWindowExW, which for a child
// window holds its id.
int GetDlgCtrlID(HWND control) {
  return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID));
}

// Works while RunDialog's record is attached, and returns FALSE with |rect| untouched otherwise.
// Each edge is rounded by itself: with the fallback units, a left of 7 becomes (42 + 2) / 4 = 11.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  ovp::DialogRecord* record = ovp::RecordOf(dialog);
  if (!record || !rect)
    return FALSE;
  rect->left = ovp::Scale(rect->left, record->base_x, 4);
  rect->right = ovp::Scale(rect->right, record->base_x, 4);
  rect->top = ovp::Scale(rect->top, record->base_y, 8);
  rect->bottom = ovp::Scale(rect->bottom, record->base_y, 8);
  return TRUE;
}
