#pragma once

// Inside the platform layer: the system's control classes of dialog.h and
// what the dialog manager shares with them.

#include <cstdint>
#include <string>

#include "platform/win32/dialog.h"
#include "platform/win32/win_types.h"

namespace ovp {

// The face of dialogs and of the statics on them (0xRRGGBB).
inline constexpr uint32_t kDialogFace = 0xF0F0F0;

// "Button" and "Static"; made once, by the first window asked of either.
void RegisterControlClasses();
// Those and the dialog class "#32770".
void RegisterSystemClasses();
// Whether |name| is one of them.
bool IsSystemClassName(const std::u16string& name);
// The dialog manager's modal run of |dialog|. |for_a_person|: it waits for
// someone to answer, so without a display (and no responder) it fails; a
// message box answers itself and is run without that.
INT_PTR RunDialog(const DialogTemplate& dialog, HMODULE module, HWND owner, DLGPROC proc,
                  LPARAM init, bool for_a_person);
// The file of the icon resource |name| of |module|; empty when none.
std::u16string IconResourceFile(HINSTANCE module, const std::u16string& name);

}  // namespace ovp
