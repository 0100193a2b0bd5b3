#pragma once

// The process's platform start: the application thread's COM apartment and
// the renderer selection. Once, at start-up, on the application thread.

namespace lumetra {

void StartPlatform();

}  // namespace lumetra
