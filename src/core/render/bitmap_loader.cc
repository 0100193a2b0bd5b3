#include "src/core/render/bitmap_loader.h"

#include "src/core/app/startup_trace.h"

namespace lumetra {

namespace {
bool g_started = false;
}  // namespace

void BitmapLoader::Start() {
  NoteStartupCall("BitmapLoader::Start");
  g_started = true;
}

bool BitmapLoader::IsStarted() {
  return g_started;
}

}  // namespace lumetra
