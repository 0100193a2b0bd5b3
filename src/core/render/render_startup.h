#pragma once

// The rendering services that process start-up brings up and shutdown
// trims: the FreeType library of the glyph-atlas fonts and the renderer
// choice's result. The default and fallback font families are in
// system_fonts.h, the noise bytes in noise_bytes.h.
//
// Threading: the application thread only, except FontLibraryHandle and
// InitFontLibrary, which the layout threads' fonts may call first.

#include <cstdint>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;

namespace lumetra {

// The FreeType library of the glyph-atlas fonts; start-up initialises it and
// nothing releases it. Null until then.
FT_Library FontLibraryHandle();
// Start-up's step: initialises FontLibraryHandle once; true when it holds a
// library.
bool InitFontLibrary();
// As InitFontLibrary, for the fonts that may be made before start-up ran (or
// without it, in tests), on any thread.
bool EnsureFontLibrary();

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
