#pragma once

// The installed fonts that layout text is drawn with: the default family,
// the fallback families tried for characters a family lacks, and the bytes
// of an installed family's font file for FreeType to open from memory.
// Families are found through fontconfig, which always answers with its best
// substitute; only an answer of the family asked for counts.
//
// Threading: any thread. The fallback list is made once, by start-up, before
// any reader; the layout's default family is guarded by a lock.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/render/text_style.h"

namespace lumetra {

// The family of text that names none: the pinned UI family "DejaVu Sans"
// when it is installed, else the family fontconfig gives for "sans-serif".
std::string GetDefaultFontFamily();

// The layout engine's family for text styles that name none: what start-up
// stored, or GetDefaultFontFamily before that.
std::string GetLayoutDefaultFontFamily();
void SetLayoutDefaultFontFamily(const std::string& family);

// Appends the fallback families to the list (once).
void RegisterFallbackFonts();
const std::vector<std::string>& GetFallbackFontFamilies();

// The bytes of an installed font file: a single font, or a whole collection
// with the index of the face that holds the family.
struct SystemFontBytes {
  std::vector<uint8_t> bytes;
  int face_index = 0;
};

// Family names longer than this are matched on their first this many UTF-16
// units, as font names are stored in the platform's logical fonts.
inline constexpr size_t kMaxFamilyNameLength = 31;

// The font file of the installed face that best matches |style|'s family,
// bold and italic (each only when set), outline fonts only. Empty bytes when
// the family is not installed (fontconfig's substitute of another family does
// not count) or its file cannot be read.
SystemFontBytes GetSystemFontBytes(const orvella_layout::TextStyle& style);

// Whether |family| names an installed outline family.
bool IsFontFamilyInstalled(const std::string& family);

}  // namespace lumetra
