/*
 * Keeps two strings in step: the base class edits a row of bullets while real_text gets the same
 * edit at the same index. Positions are read before the base call, because that call can move the
 * caret and the selection.
 */
#include "src/core/toolkit/password_text_layer.h"

#include <algorithm>

namespace lumetra {

// Each edit changes the real text before its textChanged goes out, so a
// listener that reads GetText sees the text it is told about.

const std::u16string& PasswordTextLayer::GetText() {
  return real_text;
}

void PasswordTextLayer::SetText(const std::u16string& text) {
  real_text = text;
  TextLayer::SetText(std::u16string(text.size(), bullet));
}

bool PasswordTextLayer::DeleteSelection() {
  ChangeHold hold(this);
  const int start = selection_start(), end = selection_end();
  const bool deleted = TextLayer::DeleteSelection();
  if (deleted)
    real_text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
  return deleted;
}

void PasswordTextLayer::DeleteCharacter(bool backward) {
  ChangeHold hold(this);
  // Backspace at caret 0 wraps to a huge index, so the size test skips the erase.
  const size_t p = static_cast<size_t>(backward ? caret - 1 : caret);
  if (p < real_text.size())
    real_text.erase(p, 1);
  TextLayer::DeleteCharacter(backward);
}

void PasswordTextLayer::InsertCharacter(char16_t c) {
  ChangeHold hold(this);
  const size_t p = static_cast<size_t>(std::min(anchor, caret));
  TextLayer::InsertCharacter(bullet);
  // Inserting after the base call lets a selection removed through DeleteSelection leave real_text
  // first: "abcd" with 1 to 3 selected becomes "ad", then "axd".
  real_text.insert(p, 1, c);
}

void PasswordTextLayer::InsertText(const std::u16string& text) {
  ChangeHold hold(this);
  const size_t p = static_cast<size_t>(std::min(anchor, caret));
  TextLayer::InsertText(std::u16string(text.size(), bullet));
  real_text.insert(p, text);
}

}  // namespace lumetra
