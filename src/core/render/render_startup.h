#pragma once

// The rendering services that process start-up brings up and shutdown
// trims: the default font family, the fallback font list, the FreeType
// library handle and the renderer choice's result (the noise bytes are in
// noise_bytes.h).
// A first form: the renderer issues replace what is noted as a stand-in.
//
// Threading: the application thread only.

#include <cstdint>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;

namespace lumetra {

// "Lucida Sans Unicode".
std::string GetDefaultFontFamily();

// The one FreeType library of the font services; start-up initialises it and
// nothing releases it.
FT_Library& FontLibraryHandle();
// Start-up's step: initialises FontLibraryHandle once; true when it holds a
// library.
bool InitFontLibrary();

// Appends the fallback families to the text services' list (once).
void RegisterFallbackFonts();
const std::vector<std::string>& GetFallbackFontFamilies();

// Which back end draws new windows: decided by the renderer choice of the
// platform forms (src/win/renderer_choice.h), read by the windows. The
// choice also sets whether textures are power-of-two sized
// (texture_limits.h).
struct RendererSelection {
  // 1 to 4 once a choice was made.
  int32_t current_kind = 0;
  // The preference asked for an automatic choice.
  bool autoselected = false;
  // The preference text at the last choice.
  std::u16string last_preference;
};
RendererSelection& GetRendererSelection();

}  // namespace lumetra
