#include "src/core/render/render_startup.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/core/app/application_thread.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

std::string GetDefaultFontFamily() {
  return "Lucida Sans Unicode";
}

FT_Library& FontLibraryHandle() {
  static FT_Library library = nullptr;
  return library;
}

bool InitFontLibrary() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("InitFontLibrary");
  FT_Library& library = FontLibraryHandle();
  if (!library && FT_Init_FreeType(&library) != 0)
    library = nullptr;
  return library != nullptr;
}

std::vector<std::string>& FallbackFamilies() {
  static std::vector<std::string> families;
  return families;
}

const std::vector<std::string>& GetFallbackFontFamilies() {
  return FallbackFamilies();
}

void RegisterFallbackFonts() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("RegisterFallbackFonts");
  std::vector<std::string>& families = FallbackFamilies();
  if (!families.empty())
    return;
  // Families that cover most scripts on a freedesktop system.
  families = {"DejaVu Sans", "Noto Sans", "Noto Sans CJK SC", "FreeSans"};
}

RendererSelection& GetRendererSelection() {
  static RendererSelection selection;
  return selection;
}

}  // namespace lumetra
