#include "src/core/render/render_startup.h"

#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/core/app/application_thread.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

namespace {

std::unique_ptr<uint8_t[]>& DitherTable() {
  static std::unique_ptr<uint8_t[]> table;
  return table;
}

}  // namespace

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

const uint8_t* GetDitherNoise() {
  std::unique_ptr<uint8_t[]>& table = DitherTable();
  if (!table) {
    const size_t size = size_t{kDitherNoiseSize} * kDitherNoiseSize;
    table = std::make_unique<uint8_t[]>(size);
    // A fixed linear congruential sequence: the same noise every time.
    uint32_t state = 0x12345678u;
    for (size_t i = 0; i < size; ++i) {
      state = state * 1664525u + 1013904223u;
      table[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return table.get();
}

void FreeDitherNoise() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("FreeDitherNoise");
  DitherTable().reset();
}

bool HasDitherNoise() {
  return DitherTable() != nullptr;
}

void FillNoiseArgb(int pixels_per_row, void* destination, int rows, int pitch) {
  const uint8_t* noise = GetDitherNoise();
  const size_t length = size_t{kDitherNoiseSize} * kDitherNoiseSize;
  if (pixels_per_row <= 0 || rows <= 0 || !destination)
    return;
  const size_t per_row = static_cast<size_t>(pixels_per_row);
  size_t offset = 0;
  auto* row = static_cast<unsigned char*>(destination);
  for (int y = 0; y < rows; ++y, row += pitch) {
    if (offset + per_row >= length)
      offset = 0;
    auto* pixels = reinterpret_cast<uint32_t*>(row);
    for (size_t x = 0; x < per_row; ++x) {
      // A row longer than the whole table goes round it.
      const uint32_t b = noise[(offset + x) % length];
      pixels[x] = 0xFF000000u | b << 16 | b << 8 | b;
    }
    offset += per_row;
  }
}

RendererSelection& GetRendererSelection() {
  static RendererSelection selection;
  return selection;
}

}  // namespace lumetra
