#pragma once

// Waiting for a private X server's screen to show a golden. The screen
// sends no event a test could wait on (and the wall redraws every frame
// anyway), so a rectangle of it is read again until it shows the golden,
// compared as a wall at rest is (MatchesWallGolden), or the deadline
// passes.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/wait_deadline.h"
#include "tests/support/x_server.h"

namespace ovtest {

// A rectangle of the screen, in root-window pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Waits until |rect| shows the golden |name|; on the deadline it fails as
// MatchesWallGolden does for the last picture read. While goldens are
// written (OV_UPDATE_GOLDENS=1) the picture becomes the golden once it has
// stayed the same for a few seconds: what the test waits for has come, not
// the moment before it.
::testing::AssertionResult ShowsGolden(XClient& client, const ScreenRect& rect,
                                       const std::string& name,
                                       std::chrono::seconds deadline = kWaitDeadline);

}  // namespace ovtest
