#include "src/core/render/render_startup.h"

#include <atomic>
#include <memory>
#include <mutex>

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

// The glyph-atlas fonts' library, made once; the layout threads' fonts may
// make it before start-up does.
struct AtlasFontLibrary {
  std::once_flag once;
  std::atomic<FT_Library> library{nullptr};
};

AtlasFontLibrary& AtlasLibrary() {
  static AtlasFontLibrary library;
  return library;
}

}  // namespace

FT_Library FontLibraryHandle() {
  return AtlasLibrary().library.load(std::memory_order_acquire);
}

bool EnsureFontLibrary() {
  AtlasFontLibrary& atlas = AtlasLibrary();
  std::call_once(atlas.once, [&] {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
      library = nullptr;
    atlas.library.store(library, std::memory_order_release);
  });
  return FontLibraryHandle() != nullptr;
}

bool InitFontLibrary() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("InitFontLibrary");
  return EnsureFontLibrary();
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

RendererSelection& GetRendererSelection() {
  static RendererSelection selection;
  return selection;
}

}  // namespace lumetra
