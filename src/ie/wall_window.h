#pragma once

// The wall in front of a person without a launch page: the entries behind
// orvella-browser's wall window and its --screenshot. The browser finds the
// active page's feed as "--list-items" does, and the plug-in's one UI
// controller opens the wall on it inside a top-level window of the browser
// (as in a tab: the wall is that window's child). Off screen, the browser's
// window is never shown, and the wall's frames are drawn with the frame
// clock stepped, not read from the system clock, so the picture does not
// depend on the machine's speed.
//
// Threading: any thread but the application thread; every entry does its
// work there and waits for it, with a time-out.

#include "platform/win32/win_types.h"
#include "src/ie/dll_module.h"

enum OrvellaWallState : int {
  kOrvellaWallClosed = 0,
  kOrvellaWallOpening = 1,
  kOrvellaWallOpen = 2,
  // No window could be made (no renderer can draw here).
  kOrvellaWallFailed = 3,
};

extern "C" {
// Finds the active page's feed (the answer and lines of
// OrvellaListActivePageItems) and, when it has items, opens the wall on it
// filling |host|'s client area. The opening itself runs later on the
// application thread: OrvellaGetWallState follows it. |off_screen| holds
// the frame clock from the opening on: only OrvellaRenderWallFrames moves
// it, so what is drawn does not depend on how long the loads took.
__attribute__((visibility("default"))) int OrvellaOpenActivePageWall(
    HWND host, int off_screen, void (*emit)(const char* line, void* context), void* context);
__attribute__((visibility("default"))) int OrvellaGetWallState();
// Makes the wall fill |width| x |height| of its host; it does not wait.
__attribute__((visibility("default"))) void OrvellaResizeWall(int width, int height);
// 1 once the wall has settled: every cell in view has its thumbnail and its
// layout (or they failed) and the camera and the cells are at rest; 0
// before. |waiting| (when not null) gets how many cells in view still wait
// for their thumbnail or layout, so that a caller can tell a slow wall from
// a stuck one. Off screen, while everything in view is there but still
// moving, each call moves the held frame clock on by one long frame, so the
// wall comes to rest before the stepped frames of a screenshot.
__attribute__((visibility("default"))) int OrvellaIsWallSettled(int* waiting);
// Draws |frames| frames (at least 1), the frame clock stepped by
// |step_seconds| before each (from where it was held, or from now), and reads the last one into |rgba| (opaque
// RGBA, rows from the top), which holds |width| x |height| pixels: the
// window's size. 0 when done; -1 when the wall is not open (or the
// application thread did not answer in time), -2 when its size is not
// |width| x |height|, -3 when its pixels cannot be read.
__attribute__((visibility("default"))) int OrvellaRenderWallFrames(int frames, double step_seconds,
                                                                   unsigned char* rgba, int width,
                                                                   int height);
// Closes the wall window, if open.
__attribute__((visibility("default"))) void OrvellaCloseWall();
}
