#pragma once

// Small platform services that the rest of the program calls as plain
// functions. Clipboard, StartPlatform and ShowInExplorer belong on the
// application thread; the rest may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win32/win_types.h"

struct IUnknown;

namespace lumetra {

// The module handle of the plug-in library, looked up once and kept; the
// instance of every window class the library registers.
HINSTANCE GetPluginModuleHandle();

// Deletes the media libraries older releases left beside the plug-in
// library, ignoring failures.
void RemoveObsoleteMediaFiles();
// The same, in |folder|.
void RemoveObsoleteMediaFilesIn(const std::filesystem::path& folder);

// Enters the application thread's COM apartment and runs the renderer
// selection. Once, at start-up.
void StartPlatform();

// A font file for |kind| (0 or 1) and |style| (0 regular, 1 italic, 2 bold,
// 3 bold italic); empty when none exists.
std::u16string GetFontFilePath(int kind, int style);

// True when both point into one COM object (compared through IUnknown).
bool IsSameComObject(IUnknown* a, IUnknown* b);

bool GetClipboardText(std::u16string* text);
// An empty text empties the clipboard and answers false.
bool SetClipboardText(const std::u16string& text);

// The user's interface locale as 'en_US'; empty when unavailable.
std::u16string GetUserUiLocale();
// The locale form of an RFC 1766 name: 'de-de' gives 'de_DE', 'sr-latn-cs'
// gives 'sr_LATN-cs', a single part stays as it is.
std::u16string UiLocaleFromRfc1766(const std::u16string& name);

// Opens the folder of |path| in the file manager (the file itself cannot be
// selected there). False when the path does not exist or has no folder.
bool ShowInExplorer(const std::u16string& path);

// A modal error box with OK and Help; Help opens the support page and then
// closes the box as Cancel. Returns the box's answer.
int ShowErrorMessageWithHelp(HWND owner, const std::u16string& text, const std::u16string& caption);
// The maker's site whose "/support/?p=self-help" page Help opens (a setting).
void SetSupportSite(const std::u16string& site);
std::u16string GetSupportPageUrl();
// How Help opens the page: the plug-in object's OpenUrl once it exists.
void SetSupportPageOpener(std::function<void(const std::u16string& url)> opener);

// Sets alpha 0xFF on every pixel; true when some pixel's colour is not
// pure white.
bool ForceOpaqueAndTestBlank(size_t count, uint32_t* pixels);

// The size of a windowless control: floats, and for modes 0 and 1 also the
// packed size message form (height in the high 16 bits, width in the low).
struct WindowlessSize {
  int mode = 0;
  float width = 0;
  float height = 0;
  LPARAM packed = 0;
};
void SetPackedSize(float width, float height, WindowlessSize* record);

}  // namespace lumetra
