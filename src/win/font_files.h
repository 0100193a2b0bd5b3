#pragma once

// The font files of the system's font folders that the text services ask
// for by kind and style. Any thread.

#include <string>

namespace lumetra {

// A font file for |kind| (0 or 1) and |style| (0 regular, 1 italic, 2 bold,
// 3 bold italic); empty when none exists.
std::u16string GetFontFilePath(int kind, int style);

}  // namespace lumetra
