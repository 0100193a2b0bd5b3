#pragma once

// The font files the interface fonts open by path. Declared here for the
// fonts of this layer; the platform forms define it (src/win/font_files.cc),
// since finding files in the system's font folders is theirs.

#include <string>

namespace lumetra {

// The font file of |kind| (0 the interface face, 1 the fallback face for
// characters the interface face lacks) for |style| (0 regular, 1 italic,
// 2 bold, 3 bold italic); empty when there is none. Any thread.
std::u16string GetFontFilePath(int kind, int style);

}  // namespace lumetra
