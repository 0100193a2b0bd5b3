#pragma once

// The clipboard keys every text control answers alike. Application thread
// only.

#include <cstdint>

#include "src/core/render/input_event.h"

namespace lumetra {

// Cut (copy, then delete the selection when something was copied), copy
// and paste on |editor|, which has Copy, Paste and DeleteSelection. Answers
// whether |key| was one of the three.
template <typename Editor>
bool HandleClipboardKey(Editor& editor, uint16_t key) {
  switch (key) {
    case kKeyCut:
      if (editor.Copy())
        editor.DeleteSelection();
      return true;
    case kKeyCopy:
      editor.Copy();
      return true;
    case kKeyPaste:
      editor.Paste();
      return true;
    default:
      return false;
  }
}

}  // namespace lumetra
