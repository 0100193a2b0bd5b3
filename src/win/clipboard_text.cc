/*
 * Moves UTF-16 text between a string and the system clipboard. Both functions open the clipboard
 * for the foreground window and must close it on each path after that, since no other program can
 * open it meanwhile.
 */
#include "src/core/app/clipboard_text.h"

#include <cstring>

#include "platform/win32/clipboard.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"

namespace lumetra {

bool GetClipboardText(std::u16string* text) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(GetForegroundWindow()))
    return false;
  bool ok = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    size_t units = GlobalSize(data) / sizeof(char16_t);
    if (auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
      // Up to the terminating zero, never past the block.
      size_t n = 0;
      while (n < units && chars[n])
        ++n;
      text->assign(chars, n);
      // The block belongs to the clipboard, so it is unlocked but not freed.
      GlobalUnlock(data);
      ok = true;
    }
  }
  CloseClipboard();
  return ok;
}

// An empty string clears the clipboard and returns false.
bool SetClipboardText(const std::u16string& text) {
  if (!OpenClipboard(GetForegroundWindow()))
    return false;
  EmptyClipboard();
  bool ok = false;
  if (!text.empty()) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (auto* chars = static_cast<char16_t*>(GlobalLock(block))) {
      std::memcpy(chars, text.data(), text.size() * sizeof(char16_t));
      chars[text.size()] = 0;
      GlobalUnlock(block);
      ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    }
    // SetClipboardData takes ownership of the block when it succeeds; only a block it did not take
    // is freed here.
    if (!ok)
      GlobalFree(block);
  }
  CloseClipboard();
  return ok;
}

}  // namespace lumetra
