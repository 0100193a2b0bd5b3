#pragma once

// The process-wide image loader with its decode thread. A first form: start-up
// can start it; loading comes with the imaging issue.

namespace lumetra {

class BitmapLoader {
 public:
  // Creates the loader (once) and starts it.
  static void Start();
  static bool IsStarted();
};

}  // namespace lumetra
