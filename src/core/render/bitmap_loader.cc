#include "src/core/render/bitmap_loader.h"

#include "src/core/app/startup_trace.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/bitmap.h"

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

void BitmapLoader::ReleaseBitmap(Bitmap* bitmap) {
  ApplicationQueue()->Post([bitmap] { delete bitmap; });
}

}  // namespace lumetra
