#pragma once

// The error message box whose Help button opens the support page. The box
// runs on the calling thread; the support settings may be set from any.

#include <functional>
#include <string>

#include "platform/win32/win_types.h"

namespace lumetra {

// A modal error box with OK and Help; Help opens the support page and then
// closes the box as Cancel. Returns the box's answer.
int ShowErrorMessageWithHelp(HWND owner, const std::u16string& text, const std::u16string& caption);
// The maker's site whose "/support/?p=self-help" page Help opens (a setting).
void SetSupportSite(const std::u16string& site);
std::u16string GetSupportPageUrl();
// How Help opens the page: the plug-in object's OpenUrl once it exists.
void SetSupportPageOpener(std::function<void(const std::u16string& url)> opener);

}  // namespace lumetra
