#pragma once

// How a display back end hands the input it reads to the windows: as the
// posted messages of the platform, with the platform's own rules applied on
// the way (capture, double clicks, the focus window, pointer tracking). A
// test without a display calls the same functions. Any thread.

#include <string>

#include "platform/win32/win_types.h"

namespace ovp {

// Posts a pointer message for |hwnd| (lParam: the point in its client area;
// for wheel messages, on the screen). While a window holds the capture the
// message goes to it instead, its point moved into that client area. A
// press becomes the double-click message when the window's class has
// CS_DBLCLKS and the previous press was of the same button on the same
// window, at most GetDoubleClickTime earlier and inside the SM_CXDOUBLECLK
// by SM_CYDOUBLECLK box around it; the press after a double click starts
// over. |time_ms| is the input's own time stamp (it may wrap). WM_MOUSELEAVE
// is posted only when the window asked for it with TrackMouseEvent, and
// ends that request; asked for after it, before a pointer message for the
// window came again, it is posted at once. False when nothing was posted.
bool PostMouseInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD time_ms);

// Posts a key message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP) to
// the focus window, or to |hwnd| when no window has the focus. |text| is
// what the key types (empty for none); TranslateMessage posts it. The key
// state (keyboard.h) is the caller's to set first. False when nothing was
// posted.
bool PostKeyInput(HWND hwnd, UINT msg, WPARAM vk, LPARAM lParam, const std::u16string& text);

// Forgets the previous press, so the next one is never a double click.
void ResetDoubleClick();

}  // namespace ovp
