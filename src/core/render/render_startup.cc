/*
 * Makes the FreeType library at most once, whichever thread asks first, and holds the process's
 * renderer selection. EnsureFontLibrary does the work under a once flag and publishes the handle
 * atomically, so FontLibraryHandle reads it without a lock. InitFontLibrary is the same step with
 * a thread check and a start-up note.
 */
#include "src/core/render/render_startup.h"

#include <atomic>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "src/core/app/application_thread.h"
#include "src/core/app/startup_trace.h"

namespace lumetra {

namespace {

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
    // A failure uses up the once flag too: null stays stored and later calls return false without
    // retrying.
    atlas.library.store(library, std::memory_order_release);
  });
  return FontLibraryHandle() != nullptr;
}

bool InitFontLibrary() {
  DCHECK_ON_APPLICATION_THREAD();
  NoteStartupCall("InitFontLibrary");
  return EnsureFontLibrary();
}

RendererSelection& GetRendererSelection() {
  static RendererSelection selection;
  return selection;
}

}  // namespace lumetra
