#pragma once

// The rendering services that process start-up brings up and shutdown
// trims: the default font family, the fallback font list, the FreeType
// library handle and the cached Direct3D probes (the noise bytes are in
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

// Decides the drawing back end for an automatic or software effects
// preference; called once by the platform start-up after COM is running.
void SelectRenderer();

// The renderer probe's cached objects and its done flag; released by
// shutdown so a later probe runs again.
bool IsDirect3DProbeDone();
void ReleaseCachedDirect3D();

}  // namespace lumetra
