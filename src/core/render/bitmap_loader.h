#pragma once

// The process-wide image loader with its decode thread. This form starts
// with the core services and takes back bitmaps whose last reference went;
// fetching, decoding and the parking caches come with the loader itself.
//
// Threading: Start on the application thread at start-up. ReleaseBitmap
// may be called on any thread that dropped the last reference; the deletion
// always runs later, as a task on the application thread.

namespace lumetra {

class Bitmap;

class BitmapLoader {
 public:
  // Creates the loader (once) and starts it.
  static void Start();
  static bool IsStarted();

  // The last release of |bitmap|'s references. Deletion is posted, never
  // immediate: the last release may happen inside the bitmap's own signal
  // emission.
  static void ReleaseBitmap(Bitmap* bitmap);
};

}  // namespace lumetra
