#pragma once

// A text layer for secrets: it shows one bullet per character and keeps
// what was typed apart, in the same positions. Copying copies the bullets,
// so the secret never reaches the clipboard. Application thread only.

#include <string>

#include "src/core/toolkit/text_layer.h"

namespace lumetra {

class PasswordTextLayer : public TextLayer {
 public:
  static constexpr char16_t kBullet = u'\u25CF';

  // The typed text.
  const std::u16string& GetText() override;
  void SetText(const std::u16string& text) override;
  bool DeleteSelection() override;
  void DeleteCharacter(bool backward) override;
  void InsertCharacter(char16_t c) override;
  void InsertText(const std::u16string& text) override;

  char16_t bullet = kBullet;
  std::u16string real_text;
};

}  // namespace lumetra
