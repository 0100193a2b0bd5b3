#pragma once

// Text on the system clipboard. Declared here for the interface, defined
// with the platform forms (src/win/clipboard_text.cc). Application thread
// only.

#include <string>

namespace lumetra {

bool GetClipboardText(std::u16string* text);
// An empty text empties the clipboard and answers false.
bool SetClipboardText(const std::u16string& text);

}  // namespace lumetra
